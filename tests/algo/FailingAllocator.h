// Replaces the global operator new of the test executable that links
// FailingAllocator.cpp so that a test can make one allocation fail.
#pragma once

#include <cstddef>

namespace mottest {

// The next operator new asking for exactly `size` bytes (any size when 0)
// fails: the throwing forms throw std::bad_alloc, the nothrow forms return
// null. Only one allocation fails.
void FailNextAllocation(size_t size);

// True while the armed failure has not been used up; disarms it.
bool CancelAllocationFailure();

}  // namespace mottest
