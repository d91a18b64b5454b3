#include "config/AlgoOption.h"

#include "common/ResultCode.h"
#include "diagnostics/Log.h"

namespace QLX {

namespace {
constexpr const char kTag[] = "CAlgoOption";

// Line values of this file's log lines; fixed, so that editing the file
// leaves its log lines as they are.
constexpr int kReadConfigFailedLine = 15;
constexpr int kReadItemFailedLine = 21;
}  // namespace

int32_t CAlgoOption::Parse(CXMLParseBase& reader, XMLItem<int>& item) {
    int32_t ret = reader.ReadConfig();
    if (ret != 0) {
        LogError(kTag, ZW_LOG_PREFIX "Config::ReadConfig failed! ret = %s", "Parse", kReadConfigFailedLine,
                 zw::ResultCodeName(ret));
        return ret;
    }
    ret = GetXMLIntValue(reader.Root(), item);
    if (ret != 0) {
        LogError(kTag, ZW_LOG_PREFIX "read xml fail! ret = %s", "Parse", kReadItemFailedLine, zw::ResultCodeName(ret));
        return ret;
    }
    return 0;
}

}  // namespace QLX
