// The public header must also be clean, pedantic C++ for C++ hosts.
#include "ZwMotV2.h"

static_assert(sizeof(MotProcessParam) == 56, "same packing as in C");
