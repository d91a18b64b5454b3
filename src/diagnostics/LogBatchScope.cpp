#include "diagnostics/LogBatchScope.h"

#include "PlatformApi.h"

namespace zw {

// The depth of nested calls is the platform log's: it decides per line
// whether to hold the line back, with no second thread-local look-up here.
LogBatchScope::LogBatchScope() {
    BeginPlatformLogBatch();
}

LogBatchScope::~LogBatchScope() {
    EndPlatformLogBatch();
}

}  // namespace zw
