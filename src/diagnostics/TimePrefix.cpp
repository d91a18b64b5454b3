#include "diagnostics/TimePrefix.h"

#include <chrono>
#include <ctime>
#include <limits>

namespace QLX {

namespace {

// localtime_r and strftime cost more than the rest of a stream line, and the
// date part only changes once a second: each thread keeps the last one. (A
// time zone changed while the process runs shows from the next second on.)
struct DateCache {
    int64_t second = std::numeric_limits<int64_t>::min();
    char text[20] = {};
};
thread_local DateCache t_date;

}  // namespace

std::string FormatTimePrefix(int64_t microsSinceEpoch) {
    constexpr int64_t kMicrosPerSecond = 1000000;
    int64_t seconds = microsSinceEpoch / kMicrosPerSecond;
    int64_t micros = microsSinceEpoch % kMicrosPerSecond;
    if (micros < 0) {  // times before the epoch: keep the sub-second part positive
        micros += kMicrosPerSecond;
        --seconds;
    }
    DateCache& date = t_date;
    if (date.second != seconds) {
        const std::time_t whole = static_cast<std::time_t>(seconds);
        std::tm local{};
        if (localtime_r(&whole, &local) == nullptr) return std::string();
        if (std::strftime(date.text, sizeof date.text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
            date.second = std::numeric_limits<int64_t>::min();  // the buffer may hold a partial text
            return std::string();
        }
        date.second = seconds;
    }
    const int millis = static_cast<int>(micros / 1000);
    const char tail[] = {'.', static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                         static_cast<char>('0' + millis % 10), ' '};
    std::string prefix(date.text);
    prefix.append(tail, sizeof tail);
    return prefix;
}

std::string CurrentTimePrefix() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return FormatTimePrefix(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace QLX
