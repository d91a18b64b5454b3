// Helpers for tests that drive the exported functions: frames built from
// detections, a handle that is released at the end of the test, and a
// capture of the host log (standard error).
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZwMotV2.h"

namespace mottest {

// Redirects file descriptor 2 into a temporary file until Stop().
class StderrCapture {
public:
    StderrCapture() {
        // Text already buffered belongs to the real standard error and has to leave before the
        // descriptor is switched.
        std::fflush(stderr);
        saved_ = ::dup(2);
        file_ = std::tmpfile();
        if (saved_ >= 0 && file_ != nullptr) ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() { Stop(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string Stop() {
        // Makes repeated calls harmless: the destructor's call after an explicit Stop finds no
        // file and leaves the kept text alone. It also covers a temporary file that could not be
        // created.
        if (file_ == nullptr) return text_;
        // Buffered text has to reach the temporary file before descriptor 2 points back to the old
        // target, or it would be lost to the capture.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        // Descriptor 2 was a duplicate and shared its offset with file_, which therefore stands at
        // the end of the captured text.
        std::rewind(file_);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, n);
        std::fclose(file_);
        file_ = nullptr;
        return text_;
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
    std::string text_;
};

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline, and a final newline adds no empty entry.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// True when line is "<level>/QLX.ZwMotV2.<tag>: [<function>, <line>] <text>"
// with the function cut or padded to 13 characters and any source line.
inline bool IsLogLine(const std::string& line, char level, const std::string& tag, const std::string& function,
                      const std::string& text) {
    char head[128];
    // The format %-13.13s cuts and pads at once: "MotAlgoProcess" has 14 characters and becomes
    // "MotAlgoProces", while "MotReset" gets five blanks. Functions that share their first 13
    // characters cannot be told apart.
    std::snprintf(head, sizeof head, "%c/QLX.ZwMotV2.%s: [%-13.13s, ", level, tag.c_str(), function.c_str());
    if (line.compare(0, std::strlen(head), head) != 0) return false;
    size_t pos = std::strlen(head);
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const size_t digits = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    // At least one digit is required. The short circuit also means that the next line runs only
    // after "] " was found, so pos + 2 cannot lie past the end of the line.
    if (pos == digits || line.compare(pos, 2, "] ") != 0) return false;
    // Compares the whole remainder, so extra text at the end of a line is a mismatch.
    return line.compare(pos + 2, std::string::npos, text) == 0;
}

inline int CountLogLines(const std::string& output, char level, const std::string& tag, const std::string& function,
                         const std::string& text) {
    int n = 0;
    for (const std::string& line : Lines(output)) n += IsLogLine(line, level, tag, function, text) ? 1 : 0;
    return n;
}

inline int CountLinesStartingWith(const std::string& output, const std::string& start) {
    int n = 0;
    for (const std::string& line : Lines(output)) n += line.compare(0, start.size(), start) == 0 ? 1 : 0;
    return n;
}

// Declared separately to carry the attribute, which lets the compiler check the arguments against
// the format string.
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    // Output beyond 1023 characters is cut, and the result stays null-terminated.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

struct Box {
    int32_t xmin, ymin, xmax, ymax;
};

inline MotObject Detection(int32_t label, Box box, float conf = 0.9f, int32_t userData = 0) {
    MotObject obj;
    // Clears the fields not set below, and padding too, so objects can be compared byte by byte.
    std::memset(&obj, 0, sizeof obj);
    obj.xmin = box.xmin;
    obj.ymin = box.ymin;
    obj.xmax = box.xmax;
    obj.ymax = box.ymax;
    obj.conf = conf;
    obj.label = label;
    obj.userData = userData;
    return obj;
}

// One frame's parameter record with its own object list and image.
class Frame {
public:
    explicit Frame(uint64_t frameNumber = 1) : list_(new MotObjectList()) {
        std::memset(list_.get(), 0, sizeof(MotObjectList));
        std::memset(&image_, 0, sizeof image_);
        std::memset(&param_, 0, sizeof param_);
        image_.width = 64;
        image_.height = 48;
        param_.frameNumber = frameNumber;
        param_.frameStamp = frameNumber;
        // Points to a member of this same object, so it holds only at the address where the frame
        // was built. The object list lives on the heap and keeps its address.
        param_.ibuf = &image_;
        param_.objects = list_.get();
    }

    Frame& Add(const MotObject& obj) {
        // Writes at the old count and then raises it. No limit is checked here, so callers must
        // stay within the capacity of objs.
        list_->objs[list_->count++] = obj;
        return *this;
    }
    Frame& Add(int32_t label, Box box, float conf = 0.9f, int32_t userData = 0) {
        return Add(Detection(label, box, conf, userData));
    }

    MotProcessParam* Param() { return &param_; }
    MotObjectList& List() { return *list_; }
    MotImageInfo& Image() { return image_; }
    // Reads the list that Add filled, so after a process call it shows what the library left
    // there. Valid k runs from 0 to Count() - 1.
    const MotObject& Out(int k) const { return list_->objs[k]; }
    int Count() const { return list_->count; }

private:
    std::unique_ptr<MotObjectList> list_;
    MotImageInfo image_;
    MotProcessParam param_;
};

// A handle created for one test and released at its end.
class Handle {
public:
    Handle() {
        MotInitParam init;
        std::memset(&init, 0, sizeof init);
        // A constructor cannot return the result, so it is kept for InitResult, which a test
        // should check before using the handle.
        result_ = MotAlgoInit(&handle_, &init, sizeof init);
    }
    ~Handle() { MotAlgoDeinit(&handle_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    MotResult InitResult() const { return result_; }
    MotHandle Get() const { return handle_; }
    MotResult Process(Frame& frame) { return MotAlgoProcess(handle_, frame.Param(), sizeof(MotProcessParam)); }
    MotResult Reset() { return MotAlgoReset(handle_); }

private:
    // Starts as null so that the destructor has a defined value to pass on even if MotAlgoInit
    // fails without writing it.
    MotHandle handle_ = nullptr;
    MotResult result_ = RC_Error;
};

}  // namespace mottest
