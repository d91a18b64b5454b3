// Runs with the debug-log switch on. The first test must be the process's
// first use of the switches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/LogCapture.h"
#include "diagnostics/DebugSwitches.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogManager.h"

namespace zwtest {
namespace {
// Checks that logging and the debug switches hold up when eight threads use them at once. A shared
// helper parks its threads behind one flag, so that they enter the code under test as close
// together as possible, then joins them before any result is read. The first test races for the
// switch record; the second races loggers against a thread that swaps the printer, then parses
// each captured line back into its thread and message numbers.
constexpr int kThreads = 8;

template <class F>
void RunTogether(int count, F work) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
        // The thread number is copied because the loop goes on changing t; the flag and work can
        // stay references since the joins below end before this call returns.
        threads.emplace_back([&, t] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            work(t);
        });
    }
    go.store(true, std::memory_order_release);
    for (auto& thread : threads) thread.join();
}
}  // namespace

TEST(ConcurrentSwitches, FirstFetchFromManyThreadsSeesOneFilledRecord) {
    std::vector<const QLX::DebugSwitches*> seen(kThreads, nullptr);
    // Bytes rather than vector<bool>, which packs elements into shared words, so writes to
    // neighbouring slots would race.
    std::vector<char> debugOn(kThreads, 0);
    RunTogether(kThreads, [&](int t) {
        seen[t] = &QLX::GetDebugSwitches();
        debugOn[t] = seen[t]->debugLogEnable;
    });
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_TRUE(debugOn[t]) << t;
    }
}

TEST(ConcurrentLogging, EveryLineWholeWhilePrintersAreSwapped) {
    constexpr int kMessages = 200;
    const zwtest::Lines lines = zwtest::StderrLinesOf([] {
        std::atomic<bool> logging{true};
        // Replaces the printer again and again under the loggers' feet.
        std::thread swapper([&] {
            QLX::LogManager& manager = QLX::LogManager::Instance();
            while (logging.load()) {
                manager.ReleaseLogPrinter();
                manager.UseAndroidSystemLogPrinter();
            }
        });
        RunTogether(kThreads, [](int t) {
            for (int i = 0; i < kMessages; ++i) {
                QLX::LogInfo("Worker", ZW_LOG_PREFIX "thread %d message %d", "Run", 10, t, i);
                QLX::LogDebug("Worker", "debug %d %d", t, i);
            }
        });
        // RunTogether has joined the loggers by now, so swapping covers the whole run. The flag
        // must drop before the join, or the swapper would loop for ever.
        logging = false;
        swapper.join();
    });

    const std::string infoHead = "I/QLX.ZwMotV2.Worker: [Run          ,  10] thread ";
    const std::string debugHead = "D/QLX.ZwMotV2.Worker: debug ";
    std::set<std::pair<int, int>> infoSeen, debugSeen;
    for (const std::string& line : lines) {
        // %n stores how many characters were read and does not count towards the 2. Comparing it
        // with the line's length rejects a line with text from another message stuck to its end.
        int t = -1, i = -1, used = 0;
        if (line.compare(0, infoHead.size(), infoHead) == 0 &&
            std::sscanf(line.c_str() + infoHead.size(), "%d message %d%n", &t, &i, &used) == 2 &&
            infoHead.size() + static_cast<size_t>(used) == line.size()) {
            infoSeen.emplace(t, i);
        } else if (line.compare(0, debugHead.size(), debugHead) == 0 &&
                   std::sscanf(line.c_str() + debugHead.size(), "%d %d%n", &t, &i, &used) == 2 &&
                   debugHead.size() + static_cast<size_t>(used) == line.size()) {
            debugSeen.emplace(t, i);
        } else {
            ADD_FAILURE() << "broken line: " << line;
        }
    }
    // 8 threads times 200 messages in two kinds makes 3200 lines. The sets drop duplicates, so
    // 1600 in each shows that no message was lost and another repeated in its place.
    EXPECT_EQ(lines.size(), 2u * kThreads * kMessages);
    EXPECT_EQ(infoSeen.size(), static_cast<size_t>(kThreads * kMessages));
    EXPECT_EQ(debugSeen.size(), static_cast<size_t>(kThreads * kMessages));
}

}  // namespace zwtest
