/*
 * Measures the steady-clock time between Start and Stop, converts it to the timer's unit, and
 * either logs it at once or, when accumulating, keeps a record for the destructor to print. With
 * the time switch off, Start and Stop return without measuring; printing also needs debug logging
 * on. There is one slot for the section name and start time, so sections cannot nest: a second
 * Start replaces the first.
 */
#include "diagnostics/Timer.h"

#include <algorithm>
#include <chrono>

#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Log.h"

namespace QLX {

namespace {

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TimeEnabled() {
    return GetDebugSwitches().timeEnable;
}

}  // namespace

// Integer division drops the remainder: 1999999 ns gives 1999 us, 1 ms or 0 s.
int64_t NanosecondsToUnit(int64_t ns, TimeUnit unit) {
    switch (unit) {
        case Nanoseconds: return ns;
        case Microseconds: return ns / 1000;
        case Milliseconds: return ns / 1000000;
        default: return ns / 1000000000;
    }
}

const char* TimeUnitText(TimeUnit unit) {
    switch (unit) {
        case Nanoseconds: return "ns";
        case Microseconds: return "us";
        case Milliseconds: return "ms";
        default: return "s";
    }
}

Timer::Timer(const char* name, TimeUnit unit, bool accumulate)
    : name_(name != nullptr ? name : ""), unit_(unit), accumulate_(accumulate) {}

Timer::~Timer() {
    if (!accumulate_ || !TimeEnabled()) return;
    for (const auto& record : records_) PrintLine(record.first, record.second);
}

void Timer::Start(const std::string& section) {
    Start(section.c_str());
}

void Timer::Start(const char* section) {
    if (!TimeEnabled()) return;
    try {
        section_ = section != nullptr ? section : "";
    } catch (...) {
        section_.clear();  // out of memory: time the section without its name
    }
    // Taken last, so that copying the name is not counted in the section.
    startTime_ = SteadyNowNs();
}

void Timer::Stop() {
    if (!TimeEnabled()) return;
    // Taken before converting, storing or printing, which would otherwise add to the measured
    // time.
    stopTime_ = SteadyNowNs();
    const int64_t value = NanosecondsToUnit(stopTime_ - startTime_, unit_);
    if (!accumulate_) {
        PrintLine(section_, value);
        return;
    }
    try {
        records_.emplace_back(section_, value);
    } catch (...) {
        // Out of memory: this record is lost, timing must not fail the caller.
    }
}

void Timer::SortRecords() {
    // Shortest first; std::sort may reorder records with equal values.
    std::sort(records_.begin(), records_.end(),
              [](const std::pair<std::string, int64_t>& a, const std::pair<std::string, int64_t>& b) {
                  return a.second < b.second;
              });
}

void Timer::KeepRecords(size_t n) {
    // Keeps the front of the list, so after SortRecords the n shortest remain. With 5 records, n =
    // 3 drops the last two and n = 5 or more changes nothing.
    if (n < records_.size()) records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(n), records_.end());
}

std::string Timer::GetUnitString() const {
    return TimeUnitText(unit_);
}

void Timer::PrintLine(const std::string& section, int64_t value) const {
    // The tag is only worth building when the line will be written.
    if (!DebugLogEnabled()) return;
    try {
        const std::string tag = std::string(name_) + ".Timer";
        LogDebug(tag.c_str(), "[Time] %-40s: %lld %s", section.c_str(), static_cast<long long>(value),
                 TimeUnitText(unit_));
    } catch (...) {
        // Out of memory for the tag: skip the line.
    }
}

}  // namespace QLX
