/*
 * A thread-local depth counter tracks nesting, so another thread's open scopes do not affect this
 * thread.
 */
#include "diagnostics/LogBatchScope.h"

#include "PlatformApi.h"

namespace zw {

namespace {
thread_local int t_depth = 0;
}  // namespace

LogBatchScope::LogBatchScope() {
    ++t_depth;
}

LogBatchScope::~LogBatchScope() {
    if (--t_depth == 0) FlushPlatformLog();
}

bool InsideLogBatch() {
    return t_depth > 0;
}

}  // namespace zw
