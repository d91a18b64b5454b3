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

    // False with the tools' message in *error when the library refuses.
    bool Init(std::string* error);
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

inline bool TrackingHandle::Init(std::string* error) {
    MotInitParam param;
    std::memset(&param, 0, sizeof param);
    const MotResult result = MotAlgoInit(&handle_, &param, sizeof param);
    if (result == RC_OK) return true;
    *error = "the tracker failed to initialise (code " + ResultCodeText(result) + ")";
    return false;
}

}  // namespace zwtools
