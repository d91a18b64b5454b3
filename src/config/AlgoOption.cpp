#include "config/AlgoOption.h"

#include "diagnostics/Log.h"
#include "interface/ResultCode.h"

namespace QLX {

namespace {
constexpr const char kTag[] = "CAlgoOption";
}

int32_t CAlgoOption::Parse(CXMLParseBase& reader, XMLItem<int>& item) {
    int32_t ret = reader.ReadConfig();
    if (ret != 0) {
        LogError(kTag, ZW_LOG_PREFIX "Config::ReadConfig failed! ret = %s", "Parse", __LINE__,
                 zw::ResultCodeName(ret));
        return ret;
    }
    ret = GetXMLIntValue(reader.Root(), item);
    if (ret != 0) {
        LogError(kTag, ZW_LOG_PREFIX "read xml fail! ret = %s", "Parse", __LINE__, zw::ResultCodeName(ret));
        return ret;
    }
    return 0;
}

}  // namespace QLX
