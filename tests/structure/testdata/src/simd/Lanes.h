// clang-format off: the test checks these lines as they stand.
#pragma once
#include "ZwMotV2.h"
#include "simd/SimdPortable.h"
#include "common/IntMath.h"
