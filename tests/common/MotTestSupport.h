// Helpers for tests that drive the exported functions: the one builder of a
// MotObject (Detection), frames built from detections and a handle that is
// released at the end of the test.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "ZwMotV2.h"

namespace zwtest {

struct Box {
    int32_t xmin, ymin, xmax, ymax;
};

inline MotObject Detection(int32_t label, Box box, float conf = 0.9f, int32_t userData = 0) {
    MotObject obj;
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
        param_.ibuf = &image_;
        param_.objects = list_.get();
    }
    // The record keeps pointing at this frame's own image, not at the one
    // moved from; the object list is on the heap and moves along.
    Frame(Frame&& other) noexcept : list_(std::move(other.list_)), image_(other.image_), param_(other.param_) {
        if (param_.ibuf == &other.image_) param_.ibuf = &image_;
    }
    Frame& operator=(Frame&&) = delete;

    Frame& Add(const MotObject& obj) {
        list_->objs[list_->count++] = obj;
        return *this;
    }
    Frame& Add(int32_t label, Box box, float conf = 0.9f, int32_t userData = 0) {
        return Add(Detection(label, box, conf, userData));
    }

    MotProcessParam* Param() { return &param_; }
    MotObjectList& List() { return *list_; }
    MotImageInfo& Image() { return image_; }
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
    MotHandle handle_ = nullptr;
    MotResult result_ = RC_Error;
};

}  // namespace zwtest
