// Where the frames come from: a video file, a camera, or a folder of images
// read in name order (a MOT Challenge img1/ folder, say). Every frame has
// the size of the first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace zwtools {

class VideoSource {
public:
    // A video file, or a folder of images. Fails, naming the path, when it is
    // missing, unreadable, holds no frame or a folder holds no image.
    bool OpenPath(const std::string& path, std::string* error);
    // Camera number index (/dev/video<index> on Linux).
    bool OpenCamera(int index, std::string* error);

    // The next frame, 8-bit BGR; false at the end and, with error set, when a
    // frame cannot be read or has another size than the first.
    bool Next(cv::Mat* frame, std::string* error);

    int Width() const { return first_.cols; }
    int Height() const { return first_.rows; }
    // Frames per second the source declares; 0 when it declares none.
    double Fps() const { return fps_; }
    // Frames in the source; -1 when unknown (a camera).
    int64_t FrameCount() const { return frameCount_; }
    const std::string& Name() const { return name_; }

private:
    bool ReadFirst(std::string* error);
    bool ReadImage(size_t index, cv::Mat* frame, std::string* error);

    std::string name_;
    cv::VideoCapture capture_;
    std::vector<std::string> images_;  // folder input, in name order
    size_t nextImage_ = 0;
    cv::Mat first_;
    bool firstPending_ = false;
    double fps_ = 0.0;
    int64_t frameCount_ = -1;
    int64_t read_ = 0;
};

// The image files directly inside folder, by extension (jpg, jpeg, png, bmp,
// ppm, pgm, pnm, tif, tiff, webp, any case), sorted by name.
bool ListImages(const std::string& folder, std::vector<std::string>* images, std::string* error);

}  // namespace zwtools
