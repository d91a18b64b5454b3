// Encodes the annotated video on a thread of its own, so that compressing
// frame k overlaps detecting frame k + 1 instead of adding to it. Frames are
// handed over by value through a short queue; a full queue makes the caller
// wait, so memory stays bounded however slow the encoder.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace zwtools {

class BackgroundVideoWriter {
public:
    BackgroundVideoWriter() = default;
    ~BackgroundVideoWriter() { Close(); }
    BackgroundVideoWriter(const BackgroundVideoWriter&) = delete;
    BackgroundVideoWriter& operator=(const BackgroundVideoWriter&) = delete;

    // Motion JPEG in AVI, by OpenCV's own writer (no codec library needed;
    // it keeps its JPEG quality of 95 whatever it is told, about 150 kB a
    // frame at 768 x 576).
    bool Open(const std::string& path, double fps, cv::Size size);
    // Queues a copy of frame; frame may be reused at once.
    void Write(const cv::Mat& frame);
    // Writes what is queued and closes the file; safe to call twice.
    void Close();

private:
    void Run();

    static constexpr size_t kQueueFrames = 4;
    cv::VideoWriter writer_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<cv::Mat> queue_;
    std::deque<cv::Mat> spare_;  // buffers to copy into, reused
    bool closing_ = false;
};

}  // namespace zwtools
