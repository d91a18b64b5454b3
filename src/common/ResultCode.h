// Name texts of the result codes, used only in log lines ("ret = %s").
#pragma once

#include <cstdint>

namespace zw {

// "RC_NG", "RC_Error", ...; 0x8000000B and every value outside the table
// (for example -1) give "unknow error code".
const char* ResultCodeName(int32_t code);

}  // namespace zw
