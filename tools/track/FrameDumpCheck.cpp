/*
 * Predicts whether frame dumps can be written and confirms afterwards that one was.
 * FrameDumpFolder, DumpSizeProblem and DumpFolderProblem serve before a run, the last two
 * answering with an empty string when they find no obstacle. For each frame, DumpClock must be
 * read before the frame is passed on, and its value then given to FrameDumped.
 */
#include "FrameDumpCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "MotDumpData.h"

namespace zwtools {

namespace {

constexpr char kDeviceDumpFolder[] = "/data/vendor/camera/mot/exifData";

// Largest even sides that fit, for the advice: 640 x 480 is the usual one.
constexpr uint64_t kFittingPixels = zw::kDumpPixelCapacity * 2 / 3;

}  // namespace

std::string FrameDumpFolder() {
    std::string folder;
    const char* root = std::getenv("ZWMOT_VENDOR_ROOT");
    if (root != nullptr) folder = root;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + kDeviceDumpFolder;
}

std::string DumpSizeProblem(uint32_t width, uint32_t height) {
    // Widening width first keeps the product out of 32 bits, where 65536 x 65536 would wrap to 0.
    // A 640 x 480 frame needs 460800 bytes.
    const uint64_t bytes = static_cast<uint64_t>(width) * height * 3 / 2;
    if (bytes <= zw::kDumpPixelCapacity) return "";
    return "frames of " + std::to_string(width) + " x " + std::to_string(height) + " need " + std::to_string(bytes) +
           " bytes of NV21 pixels, more than the " + std::to_string(zw::kDumpPixelCapacity) +
           " a frame dump holds: no frame will be dumped; pass the recording's --width and --height if it has at "
           "most " +
           std::to_string(kFittingPixels) + " pixels (640 x 480 fits), or switch the dump off";
}

std::string DumpFolderProblem(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        // errno is saved first, since building the message may allocate and change it.
        const int error = errno;
        return "the frame dump folder '" + folder + "' is not there (" + std::strerror(error) +
               "): no frame will be dumped; the library does not create it (mkdir -p it, or set ZWMOT_VENDOR_ROOT)";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "the frame dump folder '" + folder + "' is not a directory: no frame will be dumped";
    }
    // Creating a file in a directory takes both write and search permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        const int error = errno;
        return "the frame dump folder '" + folder + "' is not writable (" + std::strerror(error) +
               "): no frame will be dumped";
    }
    return "";
}

timespec DumpClock() {
    // File times come from the kernel's coarse clock: a fine reading could
    // be later than the time stamped on a file written after it.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool FrameDumped(const std::string& folder, int64_t frame, const timespec& since) {
    const std::string number = std::to_string(frame);
    // Frame 7 is looked for as 00_7_7.bin, the number standing for both frame number and stamp.
    const std::string path = folder + "/00_" + number + "_" + number + ".bin";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A file of another size, such as one cut short, does not count as a dump.
    if (static_cast<uint64_t>(st.st_size) != sizeof(zw::MotDumpData)) return false;
    // Nanoseconds matter only within the same second. Equal times count as new, because the coarse
    // clock may not have advanced between the reading and the write.
    if (st.st_mtim.tv_sec != since.tv_sec) return st.st_mtim.tv_sec > since.tv_sec;
    return st.st_mtim.tv_nsec >= since.tv_nsec;
}

}  // namespace zwtools
