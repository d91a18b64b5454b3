// clang-format off: the test checks these lines as they stand.
#include "common/ResultCode.h"
#include "diagnostics/Log.h"
#include "interface/ResultCode.h"
const char* a[] = {"x;y", "[z]"};
#include <algo/MotAlgo.h>
