// One tracking handle of the library for the length of a replay, released
// however the replay ends; and the text of a result code for the tools'
// messages.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "ZwMotV2.h"

namespace zwtools {

class TrackingHandle {
public:
    TrackingHandle() = default;
    TrackingHandle(const TrackingHandle&) = delete;
    TrackingHandle& operator=(const TrackingHandle&) = delete;
    ~TrackingHandle() { MotAlgoDeinit(&handle_); }

    MotResult Init() {
        MotInitParam param;
        std::memset(&param, 0, sizeof param);
        return MotAlgoInit(&handle_, &param, sizeof param);
    }
    MotHandle Get() const { return handle_; }

private:
    MotHandle handle_ = nullptr;
};

// "0x80000003" for RC_InvalidArgument: the codes are negative as int32.
inline std::string ResultCodeText(MotResult code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<uint32_t>(code));
    return text;
}

}  // namespace zwtools
