// Loads a configuration file and reads one int option from it.
#pragma once

#include <cstdint>

#include "config/XMLGetters.h"
#include "config/XMLParseBase.h"

namespace QLX {

class CAlgoOption {
public:
    virtual ~CAlgoOption() = default;

    // ReadConfig on reader (a no-op once loaded), then GetXMLIntValue of
    // item from its root. Returns 0 or the first failing step's code.
    static int32_t Parse(CXMLParseBase& reader, XMLItem<int>& item);
};

}  // namespace QLX
