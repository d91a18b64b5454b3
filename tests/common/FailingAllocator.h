// Replaces the global operator new of the test executable that links
// FailingAllocator.cpp so that a test can make one allocation fail.
#pragma once

#include <cstddef>

namespace zwtest {

// Lets `skip` further allocations of `size` bytes (of any size when size is
// 0) succeed, then fails the next one: the throwing forms throw
// std::bad_alloc, the nothrow forms return null. Only one allocation fails.
void FailAllocation(size_t size, size_t skip = 0);

// True while the armed failure has not been used up; disarms it.
bool CancelAllocationFailure();

// Number of operator new calls so far.
size_t AllocationCount();

}  // namespace zwtest
