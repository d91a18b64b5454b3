/*
 * Counts the program's operator new calls and can make one chosen call fail, so that a test can
 * reach an out-of-memory path. A test arms the failure, the replaced operators consult that state
 * on each allocation, and the call that uses it up disarms it again. The state is shared by all
 * threads: the mutex guards the size and the skip count, while the atomics let unarmed calls pass
 * without locking.
 */
#include "common/FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<size_t> g_count{0};
std::mutex g_mutex;
size_t g_size = 0;
size_t g_skip = 0;

// Armed with size 64 and skip 2, two 64-byte calls pass and the third fails; other sizes leave the
// skip count alone.
bool TakeFailure(size_t size) {
    g_count.fetch_add(1, std::memory_order_relaxed);
    if (!g_armed.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Checked again under the lock, since another thread may have used up the failure meanwhile.
    if (!g_armed.load(std::memory_order_relaxed) || (g_size != 0 && g_size != size)) return false;
    if (g_skip > 0) {
        --g_skip;
        return false;
    }
    g_armed.store(false, std::memory_order_release);
    return true;
}

void* Allocate(size_t size) {
    // malloc(0) may return null, which would look like a failed allocation.
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

namespace zwtest {

void FailAllocation(size_t size, size_t skip) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_size = size;
    g_skip = skip;
    g_armed.store(true, std::memory_order_release);
}

bool CancelAllocationFailure() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_armed.exchange(false);
}

size_t AllocationCount() {
    return g_count.load(std::memory_order_relaxed);
}

}  // namespace zwtest

void* operator new(size_t size) {
    if (!TakeFailure(size)) {
        if (void* p = Allocate(size)) return p;
    }
    throw std::bad_alloc();
}

void* operator new[](size_t size) {
    // Forwarding counts an array allocation once.
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return TakeFailure(size) ? nullptr : Allocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return TakeFailure(size) ? nullptr : Allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
