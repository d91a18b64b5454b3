#include <vector>

#include "config/AlgoOption.h"
#include "Sibling.h"
#include "ZwMotV2.h"
