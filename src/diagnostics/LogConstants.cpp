#include "diagnostics/LogConstants.h"

#include "PlatformApi.h"
#include "diagnostics/Log.h"
#include "diagnostics/NeverDestroyed.h"

namespace QLX {

const std::unordered_map<int32_t, int32_t>& LevelToAndroidPriority() {
    static NeverDestroyed<const std::unordered_map<int32_t, int32_t>> table(std::unordered_map<int32_t, int32_t>{
        {Debug, ANDROID_LOG_DEBUG},
        {Info, ANDROID_LOG_INFO},
        {Warning, ANDROID_LOG_WARN},
        {Error, ANDROID_LOG_ERROR},
    });
    return table.Get();
}

int32_t AndroidPriorityForLevel(int32_t level) {
    // The table's four entries without a hash lookup per line; the tests
    // hold the two to the same values.
    switch (level) {
        case Debug: return ANDROID_LOG_DEBUG;
        case Info: return ANDROID_LOG_INFO;
        case Warning: return ANDROID_LOG_WARN;
        case Error: return ANDROID_LOG_ERROR;
        default: return ANDROID_LOG_INFO;
    }
}

namespace {
// Build the table while the library loads, not inside the first print.
[[maybe_unused]] const auto& g_levelTableAtLoad = LevelToAndroidPriority();
}  // namespace

}  // namespace QLX
