// clang-format off: the test checks these lines as they stand.
#include <vector>

#include "config/AlgoOption.h"
#include "Sibling.h"
#include "ZwMotV2.h"
