/*
 * Turns the object list of each frame into text rows, MOT result rows and JSON lines, and holds
 * the files they go to until the run's outcome is known. Open or OpenClassFile creates the files,
 * WriteFrame appends to those that have a stream, and Commit or Discard ends them. A null stream
 * marks an output that was not asked for, so the same code serves each choice of outputs. Errors
 * come back as false with a message; open files are then left to the caller's Discard, except in
 * Commit, which discards by itself.
 */
#include "TrackOutputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "TrackRowWriter.h"

namespace zwtools {

namespace {

// Writes no comma, so the caller places the separators; name goes out unescaped and must need no
// JSON escaping.
void JsonFloat(std::FILE* out, const char* name, float value) {
    // JSON has no NaN or infinity; 9 digits give the float back exactly.
    if (std::isfinite(value)) {
        std::fprintf(out, "\"%s\":%.9g", name, static_cast<double>(value));
    } else {
        std::fprintf(out, "\"%s\":null", name);
    }
}

void JsonPoint(std::FILE* out, const char* name, const MotPoint& p) {
    std::fprintf(out, "\"%s\":{\"x\":%d,\"y\":%d,", name, p.x, p.y);
    JsonFloat(out, "conf", p.conf);
    std::fputc('}', out);
}

}  // namespace

// Slot 0 is empty because label 0 gets no file; the range check keeps 7 or -1 from reading outside
// the table.
const char* ClassFileName(int32_t label) {
    static const char* const kNames[MOT_CLASS_NUM] = {"", "human", "cat", "dog", "cat_face", "dog_face", "moving"};
    return label >= 1 && label < MOT_CLASS_NUM ? kNames[label] : "";
}

std::string MotResultsFile(const std::string& dir, int32_t label) {
    return dir + "/" + ClassFileName(label) + ".txt";
}

bool WriteMotResultRows(std::FILE* out, int32_t frame, const MotObjectList& list, int32_t label) {
    const int count = ReturnedCount(list);
    for (int i = 0; i < count; ++i) {
        const MotObject& o = list.objs[i];
        if (o.label != label) continue;
        // Widened before subtracting: xmax 2147483647 with xmin -1 gives 2147483648, which an
        // int32 cannot hold.
        const long long width = static_cast<long long>(o.xmax) - o.xmin;
        const long long height = static_cast<long long>(o.ymax) - o.ymin;
        std::fprintf(out, "%d,%d,%d,%d,%lld,%lld,%.6f,-1,-1,-1\n", frame, o.id, o.xmin, o.ymin, width, height,
                     static_cast<double>(o.conf));
    }
    // The stream's error flag stays set once a write has failed, so an earlier failure also shows
    // here.
    return std::ferror(out) == 0;
}

// A frame without tracks still gives a line, such as {"frame":5,"tracks":[]}, so lines and frames
// match one to one.
bool WriteJsonFrame(std::FILE* out, int32_t frame, const MotObjectList& list) {
    std::fprintf(out, "{\"frame\":%d,\"tracks\":[", frame);
    const int count = ReturnedCount(list);
    for (int i = 0; i < count; ++i) {
        const MotObject& o = list.objs[i];
        std::fprintf(out, "%s{\"label\":%d,\"id\":%d,\"xmin\":%d,\"ymin\":%d,\"xmax\":%d,\"ymax\":%d,",
                     i == 0 ? "" : ",", o.label, o.id, o.xmin, o.ymin, o.xmax, o.ymax);
        JsonFloat(out, "conf", o.conf);
        std::fprintf(out, ",\"userData\":%d,\"userFlag\":%u,", o.userData, static_cast<unsigned>(o.userFlag));
        JsonPoint(out, "mass", o.mass);
        std::fputc(',', out);
        JsonPoint(out, "headcenter", o.headcenter);
        std::fputs(",\"velocity\":{", out);
        JsonFloat(out, "vx", o.velocity.vx);
        std::fputc(',', out);
        JsonFloat(out, "vy", o.velocity.vy);
        std::fputc(',', out);
        JsonFloat(out, "norm", o.velocity.norm);
        std::fputc(',', out);
        JsonFloat(out, "anglurV", o.velocity.anglurV);
        std::fputs("},\"humanKypts\":\"", out);
        // Two hex digits per byte in array order: bytes 0x0a 0xff become "0aff".
        for (uint8_t byte : o.humanKypts) std::fprintf(out, "%02x", static_cast<unsigned>(byte));
        std::fputs("\"}", out);
    }
    std::fputs("]}\n", out);
    return std::ferror(out) == 0;
}

bool TrackOutputs::OpenOne(Output* output, const std::string& path, const std::string& inputPath, std::string* error) {
    output->path = path;
    return output->file.Open(path, {inputPath}, error);
}

bool TrackOutputs::Open(const std::string& rowsPath, const std::string& motResultsDir, const std::string& jsonPath,
                        const std::string& inputPath, std::string* error) {
    if (!rowsPath.empty() && !OpenOne(&rows_, rowsPath, inputPath, error)) return false;
    if (!jsonPath.empty() && !OpenOne(&json_, jsonPath, inputPath, error)) return false;
    if (!motResultsDir.empty()) {
        // An existing directory is reported as EEXIST and used as it is, so a second run can write
        // into the same place.
        if (::mkdir(motResultsDir.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot create the directory '" + motResultsDir + "': " + std::strerror(errno);
            return false;
        }
        for (int32_t label = 1; label < MOT_CLASS_NUM; ++label) {
            const std::string path = MotResultsFile(motResultsDir, label);
            if (!OpenOne(&classes_[label], path, inputPath, error)) return false;
        }
    }
    return true;
}

bool TrackOutputs::OpenClassFile(int32_t label, const std::string& path, const std::string& inputPath,
                                 std::string* error) {
    if (label < 1 || label >= MOT_CLASS_NUM) {
        *error = "class " + std::to_string(label) + " is never tracked";
        return false;
    }
    // Label 3 sets the bit of value 8, and Commit then keeps the file even when classesPresent
    // lacks that class.
    alwaysCommit_ |= 1u << label;
    return OpenOne(&classes_[label], path, inputPath, error);
}

bool TrackOutputs::WriteFailed(const Output& output, std::string* error) {
    // ferror can report a failure while errno is 0; EIO then stands in, so the message does not
    // name success as the cause.
    const int err = errno != 0 ? errno : EIO;
    *error = "cannot write the output '" + output.path + "': " + std::strerror(err);
    return false;
}

bool TrackOutputs::WriteFrame(int32_t frame, const MotObjectList& list, std::string* error) {
    // Cleared so that WriteFailed does not blame a stale code from an earlier call.
    errno = 0;
    if (std::FILE* out = rows_.file.Stream()) {
        if (!WriteTrackRows(out, frame, list)) return WriteFailed(rows_, error);
    }
    if (std::FILE* out = json_.file.Stream()) {
        if (!WriteJsonFrame(out, frame, list)) return WriteFailed(json_, error);
    }
    for (int32_t label = 1; label < MOT_CLASS_NUM; ++label) {
        std::FILE* out = classes_[label].file.Stream();
        if (out != nullptr && !WriteMotResultRows(out, frame, list, label)) return WriteFailed(classes_[label], error);
    }
    return true;
}

bool TrackOutputs::Commit(unsigned classesPresent, std::string* error) {
    for (int32_t label = 1; label < MOT_CLASS_NUM; ++label) {
        if (classes_[label].file.Stream() == nullptr) continue;
        // With classesPresent 2 (label 1 only) and no class in alwaysCommit_, the files of labels
        // 2 to 6 are discarded and just human.txt is committed.
        if (((classesPresent | alwaysCommit_) & (1u << label)) == 0) {
            classes_[label].file.Discard();
        } else if (!classes_[label].file.Commit(error)) {
            Discard();
            return false;
        }
    }
    for (Output* output : {&rows_, &json_}) {
        if (output->file.Stream() != nullptr && !output->file.Commit(error)) {
            Discard();
            return false;
        }
    }
    return true;
}

void TrackOutputs::Discard() {
    rows_.file.Discard();
    json_.file.Discard();
    // Slot 0 is never opened, yet goes through here too, as do outputs that were not asked for.
    for (Output& output : classes_) output.file.Discard();
}

}  // namespace zwtools
