#include "PlatformApi.h"
#include "diagnostics/Log.h"
