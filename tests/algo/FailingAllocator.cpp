/*
 * Replaces the global operator new and delete with versions built on malloc and free, so that a
 * test can make one allocation fail. FailNextAllocation arms a single failure for a given size, or
 * for the next allocation of whatever size when given 0. TakeFailure uses it up on the way through
 * operator new, and CancelAllocationFailure withdraws it and tells whether it was still waiting.
 */
#include "algo/FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<size_t> g_size{0};

bool TakeFailure(size_t size) {
    if (!g_armed.load(std::memory_order_acquire)) return false;
    const size_t wanted = g_size.load(std::memory_order_relaxed);
    if (wanted != 0 && wanted != size) return false;
    bool expected = true;
    // If several threads get here together, the exchange lets only one of them take the failure.
    return g_armed.compare_exchange_strong(expected, false);
}

// malloc(0) may return null, which would look like a failed allocation.
void* Allocate(size_t size) { return std::malloc(size != 0 ? size : 1); }

}  // namespace

namespace mottest {

void FailNextAllocation(size_t size) {
    // Stored before the release store below, so a thread that sees the flag also sees this size.
    g_size.store(size, std::memory_order_relaxed);
    g_armed.store(true, std::memory_order_release);
}

bool CancelAllocationFailure() { return g_armed.exchange(false); }

}  // namespace mottest

void* operator new(size_t size) {
    if (!TakeFailure(size)) {
        if (void* p = Allocate(size)) return p;
    }
    // Reached both for an armed failure and when malloc itself fails.
    throw std::bad_alloc();
}

void* operator new[](size_t size) { return operator new(size); }

void* operator new(size_t size, const std::nothrow_t&) noexcept { return TakeFailure(size) ? nullptr : Allocate(size); }

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return TakeFailure(size) ? nullptr : Allocate(size);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
