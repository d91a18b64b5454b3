/*
 * Turns a video file, a camera or a folder of images into one stream of 8-bit BGR frames of equal
 * size. Opening already reads the first frame, so that its size is known before streaming starts;
 * Next hands out that stored frame and then reads on. A non-empty image list marks folder input,
 * otherwise the capture is read. Next returns false both at the end and on failure, so a caller
 * passes an empty error text and looks at it afterwards.
 */
#include "VideoSource.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace zwtools {

namespace {

// Takes the text after the last dot, in lower case: "a.b.JPG" counts as jpg. A name without a dot,
// or with its single dot in front, has no extension.
bool HasImageExtension(const std::string& name) {
    static const char* const kExtensions[] = {"jpg", "jpeg", "png", "bmp", "ppm", "pgm", "pnm", "tif", "tiff", "webp"};
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    // tolower is undefined for negative values, which plain char can have for non-ASCII bytes;
    // hence the unsigned char parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* known : kExtensions) {
        if (ext == known) return true;
    }
    return false;
}

std::string SizeText(const cv::Mat& m) {
    return std::to_string(m.cols) + " x " + std::to_string(m.rows);
}

// OpenCV hands back grey or 4-channel images as they are stored.
void ToBgr(cv::Mat* frame) {
    // Frames with three channels match neither branch and stay as they are.
    if (frame->channels() == 1) {
        cv::cvtColor(*frame, *frame, cv::COLOR_GRAY2BGR);
    } else if (frame->channels() == 4) {
        cv::cvtColor(*frame, *frame, cv::COLOR_BGRA2BGR);
    }
}

}  // namespace

bool ListImages(const std::string& folder, std::vector<std::string>* images, std::string* error) {
    images->clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        *error = "cannot read the folder '" + folder + "': " + std::strerror(errno);
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // The leading dot rules out "." and ".." as well as hidden files.
        if (name[0] == '.' || !HasImageExtension(name)) continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        // stat follows links, so a link to an image counts; a folder named like an image does not,
        // nor does an entry that has vanished meanwhile.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) images->push_back(path);
    }
    // readdir promises no order. The sort compares bytes, so "10.png" comes before "2.png":
    // numbered frames need leading zeros to play in sequence.
    std::sort(images->begin(), images->end());
    if (images->empty()) {
        *error = "the folder '" + folder +
                 "' holds no images (.jpg, .jpeg, .png, .bmp, .ppm, .pgm, .pnm, .tif, .tiff, .webp)";
        return false;
    }
    return true;
}

bool VideoSource::OpenPath(const std::string& path, std::string* error) {
    // Set before anything can fail, because ReadFirst names the source in its messages.
    name_ = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (!ListImages(path, &images_, error)) return false;
        frameCount_ = static_cast<int64_t>(images_.size());
        return ReadFirst(error);
    }
    // OpenCV says nothing useful about a file it cannot read: check access
    // first, so that the message names the cause.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        *error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    // FFmpeg alone: letting OpenCV try every backend probes USB cameras
    // and leaks doing it.
    if (!capture_.open(path, cv::CAP_FFMPEG) || !capture_.isOpened()) {
        *error = "'" + path + "' is not a video OpenCV can read";
        return false;
    }
    fps_ = capture_.get(cv::CAP_PROP_FPS);
    const double count = capture_.get(cv::CAP_PROP_FRAME_COUNT);
    // A count that is zero, negative, NaN or absurdly large becomes -1, unknown; the upper bound
    // also keeps the cast in range.
    frameCount_ = count >= 1 && count < 1e9 ? static_cast<int64_t>(count) : -1;
    return ReadFirst(error);
}

bool VideoSource::OpenCamera(int index, std::string* error) {
    name_ = "camera " + std::to_string(index);
    if (!capture_.open(index, cv::CAP_V4L2) || !capture_.isOpened()) {
        *error = "cannot open camera " + std::to_string(index) + " (/dev/video" + std::to_string(index) + ")";
        return false;
    }
    fps_ = capture_.get(cv::CAP_PROP_FPS);
    frameCount_ = -1;
    return ReadFirst(error);
}

bool VideoSource::ReadImage(size_t index, cv::Mat* frame, std::string* error) {
    *frame = cv::imread(images_[index], cv::IMREAD_COLOR);
    // imread reports a missing or undecodable file by an empty image. The size is not compared
    // here but in Next.
    if (frame->empty()) {
        *error = "cannot read the image '" + images_[index] + "'";
        return false;
    }
    return true;
}

// Both opening methods end here. It fixes the size that Width and Height report and that Next
// holds later frames to.
bool VideoSource::ReadFirst(std::string* error) {
    if (!images_.empty()) {
        if (!ReadImage(0, &first_, error)) return false;
        nextImage_ = 1;
    } else if (!capture_.read(first_) || first_.empty()) {
        *error = "'" + name_ + "' delivers no frame";
        return false;
    }
    ToBgr(&first_);
    if (first_.depth() != CV_8U) {
        *error = "'" + name_ + "': frames of 8-bit samples only";
        return false;
    }
    // A rate that is negative, infinite or NaN is treated as not declared.
    if (!std::isfinite(fps_) || fps_ <= 0.0) fps_ = 0.0;
    firstPending_ = true;
    return true;
}

bool VideoSource::Next(cv::Mat* frame, std::string* error) {
    if (firstPending_) {
        firstPending_ = false;
        // Copied, because assigning a Mat would share the pixels and a caller drawing on its frame
        // would paint on first_ too.
        first_.copyTo(*frame);
        ++read_;
        return true;
    }
    std::string where = name_;
    if (!images_.empty()) {
        // The end of the folder: error is left untouched, which tells it from a failure.
        if (nextImage_ >= images_.size()) return false;
        where = images_[nextImage_];
        if (!ReadImage(nextImage_++, frame, error)) return false;
    } else if (!capture_.read(*frame) || frame->empty()) {
        return false;  // the end of the video
    }
    ToBgr(frame);
    // Compared after ToBgr, so a grey image among colour ones passes if its size fits. The message
    // counts from 1: after 4 frames delivered, a misfit is frame 5.
    if (frame->cols != first_.cols || frame->rows != first_.rows || frame->depth() != CV_8U) {
        *error = "'" + where + "' (frame " + std::to_string(read_ + 1) + ") is " + SizeText(*frame) +
                 ", not the first frame's " + SizeText(first_);
        return false;
    }
    ++read_;
    return true;
}

}  // namespace zwtools
