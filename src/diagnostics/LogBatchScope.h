// Marks one exported call on the calling thread. While a call is open the
// platform log may hold its lines back (on a host it writes them together);
// closing the outermost scope writes them out, and a message logged while no
// call is open is written at once. Lines therefore never wait past the end of
// the call that logged them, nor slip behind what the caller writes between
// calls.
#pragma once

namespace zw {

class LogBatchScope {
public:
    LogBatchScope();
    ~LogBatchScope();
    LogBatchScope(const LogBatchScope&) = delete;
    LogBatchScope& operator=(const LogBatchScope&) = delete;
};

}  // namespace zw
