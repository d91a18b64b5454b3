#include "diagnostics/TimePrefix.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace QLX {

std::string FormatTimePrefix(int64_t microsSinceEpoch) {
    constexpr int64_t kMicrosPerSecond = 1000000;
    int64_t seconds = microsSinceEpoch / kMicrosPerSecond;
    int64_t micros = microsSinceEpoch % kMicrosPerSecond;
    if (micros < 0) {  // times before the epoch: keep the sub-second part positive
        micros += kMicrosPerSecond;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&whole, &local) == nullptr) return std::string();
    char date[20];
    if (std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local) == 0) return std::string();
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d ", static_cast<int>(micros / 1000));
    std::string prefix(date);
    prefix += millis;
    return prefix;
}

std::string CurrentTimePrefix() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return FormatTimePrefix(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace QLX
