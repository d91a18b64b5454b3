/*
 * Turns the command line into a DumpOptions in two stages. One pass over the arguments collects
 * files and options in whatever order they come, a later --png or chroma option replacing an
 * earlier one. The rules about combinations follow, since they can be judged only once the whole
 * line has been seen. When parsing fails, options may already be partly filled.
 */
#include "DumpCommandLine.h"

#include <cstring>

namespace zwtools {

const char kDumpUsage[] =
    "usage: zwmot-dump [--json] [--png OUT.png [--nv21|--nv12]] FILE...\n"
    "\n"
    "Shows frame dumps written by the tracking library (946900-byte .bin files):\n"
    "frame keys (frameNumber, frameStamp, auxValue), the image description\n"
    "(width, height) and the input detections and output tracks (count, boxes,\n"
    "conf, ids). A count outside 0..15 is shown as read, with at most 15 entries.\n"
    "\n"
    "  --json        one JSON object per FILE, each on its own line\n"
    "  --png OUT.png also draw the frame into OUT.png; needs exactly one FILE.\n"
    "                The image is semi-planar YUV 4:2:0; input boxes are drawn\n"
    "                in green on their edge pixels with their id inside the top\n"
    "                left corner, output tracks in magenta just outside the box\n"
    "                with their track id above it (below at the top edge).\n"
    "                An image that does not fit the dump's pixel area is\n"
    "                replaced by grey (and said so).\n"
    "  --nv21        chroma bytes are V,U pairs (default)\n"
    "  --nv12        chroma bytes are U,V pairs\n"
    "  -h, --help    this text\n"
    "\n"
    "A FILE of '-' is read from standard input. In JSON, file-name bytes that\n"
    "are not UTF-8 are written as \\u00XX, their Latin-1 reading.\n"
    "A FILE that is missing, truncated or not a dump is reported on standard\n"
    "error by name; the other FILEs are still shown and no picture is written.\n"
    "Exit status: 0 all shown, 1 some FILE failed, 2 usage error.\n";

bool ParseDumpOptions(int argc, char** argv, DumpOptions* options, std::string* error) {
    // options->chroma starts as VU, so it cannot tell an explicit --nv21 from no option at all;
    // this flag can.
    bool chromaGiven = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is a file (standard input), and so is an empty argument. After "--"
        // everything is a file, so "-- --json" names a file called --json.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options->files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            options->help = true;
        } else if (arg == "--json") {
            options->json = true;
        } else if (arg == "--nv21" || arg == "--nv12") {
            options->chroma = arg == "--nv21" ? ChromaOrder::VU : ChromaOrder::UV;
            chromaGiven = true;
        } else if (arg == "--png" || arg.compare(0, 6, "--png=") == 0) {
            if (arg == "--png") {
                if (i + 1 >= argc) {
                    *error = "--png needs an output file name";
                    return false;
                }
                // The next argument is taken whatever it looks like: "--png --json" draws into a
                // file named --json. Advancing i keeps the loop from reading the name again as a
                // FILE.
                options->pngPath = argv[++i];
            } else {
                options->pngPath = arg.substr(6);
            }
            // Reached by "--png=" and by --png followed by an empty argument. An empty pngPath
            // means no picture, so letting it through would silently drop the request.
            if (options->pngPath.empty()) {
                *error = "--png needs an output file name";
                return false;
            }
        } else {
            *error = "unknown option '" + arg + "'";
            return false;
        }
    }
    // Help skips the checks below, so --help alone succeeds without a FILE. An unknown option has
    // already failed in the loop, even beside --help.
    if (options->help) return true;
    if (options->files.empty()) {
        *error = "no dump FILE given";
        return false;
    }
    if (!options->pngPath.empty() && options->files.size() != 1) {
        *error = "--png draws one frame: give exactly one FILE";
        return false;
    }
    if (options->pngPath == "-") {
        *error = "--png - would mix the picture with the report on standard output";
        return false;
    }
    if (chromaGiven && options->pngPath.empty()) {
        *error = "--nv21 and --nv12 only matter with --png";
        return false;
    }
    return true;
}

}  // namespace zwtools
