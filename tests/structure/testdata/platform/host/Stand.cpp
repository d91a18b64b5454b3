// clang-format off: the test checks these lines as they stand.
#include "PlatformApi.h"
#include "diagnostics/Log.h"
