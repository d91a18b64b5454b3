/*
 * Finds the sequences of a dataset directory and the image size of each. FindSequences gathers the
 * subdirectories, sorts them, looks for a detection file in each and has ReadSequenceInfo fill in
 * the size. What is merely absent is tolerated: a subdirectory without detections is skipped, and
 * a missing size keeps its default with the reason in missingSize. A file of the wrong kind, an
 * unreadable one or a bad size value ends the whole search with an error.
 */
#include "DatasetLayout.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "CommandLine.h"
#include "LineReader.h"
#include "NumberText.h"
#include "Nv21FrameImage.h"

namespace zwtools {

namespace {

// stat follows symbolic links, so a link to a directory counts as a directory. A name that cannot
// be examined counts as none and is passed over.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Whether path is there to be read: true with *present false when it does
// not exist; an existing name that is not a regular file, and a failing
// stat, are errors. Checked before opening, so that a FIFO never blocks
// the run.
bool RegularFileOrNone(const std::string& path, bool* present, std::string* error) {
    struct stat st {};
    *present = false;
    if (::stat(path.c_str(), &st) != 0) {
        // Only ENOENT means absent. Other failures, such as a denied permission, are reported, so
        // a sequence is not silently left out because of them.
        if (errno == ENOENT) return true;
        *error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = "'" + path + "' is " + KindOf(st.st_mode) + ", not a file of detections or settings";
        return false;
    }
    *present = true;
    return true;
}

}  // namespace

bool ReadSequenceInfo(const std::string& path, DatasetSequence* sequence, std::string* error) {
    bool present = false;
    if (!RegularFileOrNone(path, &present, error)) return false;
    if (!present) {
        sequence->missingSize = "no seqinfo.ini";
        return true;
    }
    LineReader reader;
    if (!reader.Open(path, error)) return false;
    // Starting from the sequence's present size lets a key that is not in the file keep its
    // default.
    int64_t values[2] = {sequence->width, sequence->height};
    bool given[2] = {false, false};
    const char* keys[2] = {"imWidth", "imHeight"};
    std::string_view text;
    while (reader.Next(&text, error)) {
        const std::string_view line = TrimBlanks(text);
        const size_t eq = line.find('=');
        // Lines without "=", such as a section heading, are skipped, and so are unknown keys
        // further down.
        if (eq == std::string_view::npos) continue;
        const std::string_view key = TrimBlanks(line.substr(0, eq));
        for (int k = 0; k < 2; ++k) {
            if (key != keys[k]) continue;
            int64_t v = 0;
            // Blanks around key and value do not matter: "imWidth = 1280" gives 1280. An odd
            // number, text or a value out of range fails the file instead of falling back to the
            // default. If a key is repeated, the last line wins.
            if (!ParseInt64(TrimBlanks(line.substr(eq + 1)), &v) || v < 2 || v > kMaxImageSide || v % 2 != 0) {
                *error = path + ":" + std::to_string(reader.LineNumber()) + ": " + keys[k] +
                         " must be an even integer from 2 to " + std::to_string(kMaxImageSide);
                return false;
            }
            values[k] = v;
            given[k] = true;
        }
    }
    // Next returns false both at the end of the file and on a read failure, and only the error
    // text tells them apart. Nothing in this function empties error beforehand, so it should come
    // in empty.
    if (!error->empty()) return false;
    // Stored only after the whole file has been read, so a failure on the way leaves the
    // sequence's size as it was.
    sequence->width = static_cast<uint32_t>(values[0]);
    sequence->height = static_cast<uint32_t>(values[1]);
    // One key alone still counts: with only imWidth=1280 the width is 1280, the height stays at
    // its default and missingSize reads "no imHeight in seqinfo.ini".
    if (!given[0] || !given[1]) {
        sequence->missingSize = std::string("no ") +
                                (given[0]   ? "imHeight"
                                 : given[1] ? "imWidth"
                                            : "imWidth or imHeight") +
                                " in seqinfo.ini";
    }
    return true;
}

bool FindSequences(const std::string& datasetDir, std::vector<DatasetSequence>* sequences, std::string* error) {
    sequences->clear();
    DIR* dir = ::opendir(datasetDir.c_str());
    if (dir == nullptr) {
        *error = "cannot read the directory '" + datasetDir + "': " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (IsDirectory(datasetDir + "/" + name)) names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes the sequence order repeatable. It compares
    // characters, not numbers: "SEQ-10" comes before "SEQ-2".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        DatasetSequence sequence;
        sequence.name = name;
        const std::string base = datasetDir + "/" + name;
        bool present = false;
        // The first match wins, so det/det.txt is preferred when both exist. Each call sets
        // present anew, and after the loop it tells whether either file was found.
        for (const char* candidate : {"/det/det.txt", "/det.txt"}) {
            if (!RegularFileOrNone(base + candidate, &present, error)) return false;
            if (present) {
                sequence.detections = base + candidate;
                break;
            }
        }
        if (!present) continue;
        if (!ReadSequenceInfo(base + "/seqinfo.ini", &sequence, error)) return false;
        sequences->push_back(sequence);
    }
    // An empty result is an error, so after a true return the list holds at least one sequence.
    if (sequences->empty()) {
        *error = "no sequence in '" + datasetDir + "' (expected <SEQ>/det/det.txt or <SEQ>/det.txt)";
        return false;
    }
    return true;
}

}  // namespace zwtools
