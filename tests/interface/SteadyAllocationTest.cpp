// A frame in steady state takes no memory from the heap: once the tracker's
// lists have grown to what the scene needs, every call reuses them. The
// program counts every call of the C allocator (operator new ends there
// too) by standing in for it, so the count also sees the solver's buffers.
// glibc only (the stand-ins forward to its __libc_ functions); under a
// sanitizer, which owns the allocator itself, the test is skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ZwMotV2.h"
#include "common/MotTestSupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZWTEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZWTEST_SANITIZED 1
#endif
#if defined(__GLIBC__) && !defined(ZWTEST_SANITIZED)
#define ZWTEST_COUNTS_ALLOCATIONS 1
#endif

namespace {
std::atomic<size_t> gAllocations{0};
}  // namespace

#if defined(ZWTEST_COUNTS_ALLOCATIONS)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return 12;  // ENOMEM
    *block = p;
    return 0;
}
void free(void* block) noexcept {
    __libc_free(block);
}
}
#endif

namespace zwtest {
namespace {

using FrameObjects = std::vector<MotObject>;

int32_t Triangle(int64_t t, int32_t span) {
    const int64_t phase = t % (2 * int64_t{span});
    return static_cast<int32_t>(phase <= span ? phase : 2 * span - phase);
}

// 30 moving objects for each of the classes 1..6, one in seven weak, so
// both associations run; the motion repeats after 240 frames.
std::vector<FrameObjects> SteadyFrames() {
    std::vector<FrameObjects> frames;
    for (int64_t f = 0; f < 240; ++f) {
        FrameObjects objs;
        for (int32_t label = MOT_CLASS_HUMAN; label <= MOT_CLASS_MOVING; ++label) {
            for (int32_t k = 0; k < MOT_MAX_CLASS_OBJECT_NUM; ++k) {
                const int32_t x = 40 + (k % 6) * 300 + Triangle(f + 11 * k + label, 60);
                const int32_t y = 30 + (k / 6) * 200 + Triangle(2 * f + 7 * k, 20);
                const float conf = (f + k + label) % 7 == 0 ? 0.3f : 0.8f;
                objs.push_back(Detection(label, {x, y, x + 110 + 3 * label, y + 140}, conf));
            }
        }
        frames.push_back(objs);
    }
    return frames;
}

// Constant churn: every object lives two frames, then the next group
// appears elsewhere, so the lost pools stay full and tracks are given up
// every frame; places come back after 18 frames.
std::vector<FrameObjects> ChurnFrames() {
    std::vector<FrameObjects> frames;
    for (int64_t f = 0; f < 360; ++f) {
        FrameObjects objs;
        const int32_t group = static_cast<int32_t>((f / 2) % 9);
        for (int32_t label = MOT_CLASS_HUMAN; label <= MOT_CLASS_MOVING; ++label) {
            for (int32_t k = 0; k < 35; ++k) {
                const int32_t cell = group * 35 + k;
                const int32_t x = 8 + (cell % 39) * 48;
                const int32_t y = 8 + (cell / 39) * 48;
                objs.push_back(Detection(label, {x, y, x + 40, y + 40}, 0.9f));
            }
        }
        frames.push_back(objs);
    }
    return frames;
}

// Allocations during `measured` frames after `warmup` frames of the sequence.
size_t AllocationsOfFrames(const std::vector<FrameObjects>& frames, size_t warmup, size_t measured) {
    Handle handle;
    EXPECT_EQ(handle.InitResult(), RC_OK);
    Frame frame;
    size_t allocations = 0;
    for (size_t k = 0; k < warmup + measured; ++k) {
        const FrameObjects& objs = frames[k % frames.size()];
        frame.List().count = 0;
        for (const MotObject& o : objs) frame.Add(o);
        frame.Param()->frameNumber = k + 1;
        const size_t before = gAllocations.load();
        EXPECT_EQ(handle.Process(frame), RC_OK) << "frame " << k;
        if (k >= warmup) allocations += gAllocations.load() - before;
    }
    return allocations;
}

class SteadyAllocation : public ::testing::Test {
protected:
    void SetUp() override {
#if !defined(ZWTEST_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "allocations are counted on glibc without a sanitizer only";
#endif
    }
};

TEST_F(SteadyAllocation, TheCounterSeesTheLibrarysAllocations) {
    // The first frames grow every list: the count must see them.
    EXPECT_GT(AllocationsOfFrames(SteadyFrames(), 0, 3), 0u);
}

TEST_F(SteadyAllocation, SteadyFramesAllocateNothing) {
    EXPECT_EQ(AllocationsOfFrames(SteadyFrames(), 480, 480), 0u);
}

TEST_F(SteadyAllocation, FramesOfConstantChurnAllocateNothing) {
    EXPECT_EQ(AllocationsOfFrames(ChurnFrames(), 360, 720), 0u);
}

}  // namespace
}  // namespace zwtest
