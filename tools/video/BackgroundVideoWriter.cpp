/*
 * Hands frames from the caller to one encoding thread through a short queue, with one mutex and
 * one condition variable serving both directions. Write copies into a buffer from the spare list,
 * Run encodes it and gives the buffer back, and Close lets the queue drain before it releases the
 * file. Opening again needs a Close first, because a running thread cannot be assigned over.
 */
#include "BackgroundVideoWriter.h"

namespace zwtools {

bool BackgroundVideoWriter::Open(const std::string& path, double fps, cv::Size size) {
    bool opened = false;
    try {
        opened = writer_.open(path, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps, size, true);
    } catch (const cv::Exception&) {
        opened = false;
    }
    if (!opened) return false;
    closing_ = false;
    thread_ = std::thread(&BackgroundVideoWriter::Run, this);
    return true;
}

void BackgroundVideoWriter::Write(const cv::Mat& frame) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueueFrames; });
    cv::Mat copy;
    if (!spare_.empty()) {
        copy = std::move(spare_.front());
        spare_.pop_front();
    }
    frame.copyTo(copy);  // reuses the spare buffer when the size matches
    queue_.push_back(std::move(copy));
    changed_.notify_all();
}

void BackgroundVideoWriter::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
        if (queue_.empty()) return;  // closing, all written
        cv::Mat frame = std::move(queue_.front());
        queue_.pop_front();
        // Encoding happens unlocked so that Write can queue meanwhile; the frame is in neither
        // list now.
        lock.unlock();
        writer_.write(frame);
        lock.lock();
        spare_.push_back(std::move(frame));
        changed_.notify_all();
    }
}

void BackgroundVideoWriter::Close() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // The thread uses the writer until it is joined, so release comes after.
    writer_.release();
    queue_.clear();
    spare_.clear();
}

}  // namespace zwtools
