#pragma once
#include "ZwMotV2.h"
#include "bounded/SecureFunctions.h"
