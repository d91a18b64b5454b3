// Section timers (debug lines) and system-trace sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QLX {

enum TimeUnit : int32_t {
    Seconds = 0,
    Milliseconds = 1,
    Microseconds = 2,
    Nanoseconds = 3,
};

// A steady-clock difference in the unit, truncated toward zero. Units
// outside the enum count as seconds.
int64_t NanosecondsToUnit(int64_t ns, TimeUnit unit);
// "s", "ms", "us" or "ns"; "s" for units outside the enum.
const char* TimeUnitText(TimeUnit unit);

// Measures one named section on the steady clock and reports it as
// "[Time] %-40s: %lld %s" under the tag "<name>.Timer". Does nothing at all
// (no clock, no string work) while the time switch is off.
class Timer {
public:
    // name must outlive the timer (a string literal in practice).
    Timer(const char* name, TimeUnit unit, bool accumulate);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void Start(const std::string& section);
    void Start(const char* section);
    void Stop();

    void SortRecords();
    void KeepRecords(size_t n);
    std::string GetUnitString() const;

    const std::vector<std::pair<std::string, int64_t>>& Records() const { return records_; }

private:
    void PrintLine(const std::string& section, int64_t value) const;

    const char* name_;
    std::string section_;
    int64_t startTime_ = 0;
    int64_t stopTime_ = 0;
    std::vector<std::pair<std::string, int64_t>> records_;
    TimeUnit unit_;
    bool accumulate_;
};

// System-trace section under the camera tag (with the NDK's untagged trace:
// while the process is traced), only while the systrace switch is on. Every
// TraceBegin is matched by one TraceEnd on the same thread; an end is
// recorded exactly when its begin was, whatever tracing did in between.
void TraceBegin(const char* name);
void TraceEnd();

}  // namespace QLX
