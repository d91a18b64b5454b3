// On the device liblog hands every line to the log daemon itself; there is
// nothing held back to write out.
#include "PlatformApi.h"

namespace zw {

void BeginPlatformLogBatch() {}

void EndPlatformLogBatch() {}

}  // namespace zw
