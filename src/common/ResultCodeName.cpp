#include "common/ResultCode.h"

#include "ZwMotV2.h"

namespace zw {

const char* ResultCodeName(int32_t code) {
    switch (code) {
        case RC_NG: return "RC_NG";
        case RC_Error: return "RC_Error";
        case RC_NoImplementation: return "RC_NoImplementation";
        case RC_NullPointer: return "RC_NullPointer";
        case RC_OutOfMemory: return "RC_OutOfMemory";
        case RC_NoEntity: return "RC_NoEntity";
        case RC_NoInterface: return "RC_NoInterface";
        case RC_Busy: return "RC_Busy";
        case RC_InvalidArgument: return "RC_InvalidArgument";
        case RC_IndexOutOfRange: return "RC_IndexOutOfRange";
        case RC_OutOfTime: return "RC_OutOfTime";
        case RC_Retry: return "RC_Retry";
        case RC_OpenFailed: return "RC_OpenFailed";
        case RC_RWFailed: return "RC_RWFailed";
        case RC_InitFailed: return "RC_InitFailed";
        default: return "unknow error code";
    }
}

}  // namespace zw
