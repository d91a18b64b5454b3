#include "diagnostics/LogConstants.h"

#include "PlatformApi.h"
#include "diagnostics/Log.h"
#include "diagnostics/NeverDestroyed.h"

namespace QLX {

const std::unordered_map<int32_t, int32_t>& LevelToAndroidPriority() {
    static NeverDestroyed<const std::unordered_map<int32_t, int32_t>> table(
        std::unordered_map<int32_t, int32_t>{
            {Debug, ANDROID_LOG_DEBUG},
            {Info, ANDROID_LOG_INFO},
            {Warning, ANDROID_LOG_WARN},
            {Error, ANDROID_LOG_ERROR},
        });
    return table.Get();
}

int32_t AndroidPriorityForLevel(int32_t level) {
    const auto& table = LevelToAndroidPriority();
    const auto it = table.find(level);
    return it != table.end() ? it->second : static_cast<int32_t>(ANDROID_LOG_INFO);
}

namespace {
// Build the table while the library loads, not inside the first print.
[[maybe_unused]] const auto& g_levelTableAtLoad = LevelToAndroidPriority();
}  // namespace

}  // namespace QLX
