#include "common/ResultCode.h"
#include "diagnostics/Log.h"
#include "interface/ResultCode.h"
const char* a[] = {"x;y", "[z]"};
#include <algo/MotAlgo.h>
