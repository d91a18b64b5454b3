// A 1 x n matrix from a list of values, for tests that build filter inputs.
#pragma once

#include <initializer_list>

#include "estimation/CMatrix.h"

namespace zwtest {

inline ZWCF::CMatrix Row(std::initializer_list<float> values) {
    ZWCF::CMatrix m(1, static_cast<int>(values.size()), 0.0f);
    int k = 0;
    for (float v : values) m.at(0, k++) = v;
    return m;
}

}  // namespace zwtest
