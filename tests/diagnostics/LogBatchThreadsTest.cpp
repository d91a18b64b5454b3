// Threads logging at once, each inside its own calls: every line arrives
// whole and exactly once, and each thread's lines keep their order.
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/LogCapture.h"
#include "diagnostics/Log.h"
#include "diagnostics/LogBatchScope.h"

namespace zwtest {
namespace {

constexpr int kThreads = 6;
constexpr int kCalls = 40;
constexpr int kLinesPerCall = 25;  // some calls overflow the host's buffer: long lines below

TEST(LogBatchThreads, LinesStayWholeOnceAndInOrderPerThread) {
    const std::string padding(300, 'p');
    const std::string out = StderrOf([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &padding] {
                for (int call = 0; call < kCalls; ++call) {
                    const zw::LogBatchScope scope;
                    for (int i = 0; i < kLinesPerCall; ++i) {
                        QLX::LogError("Threads", ZW_LOG_PREFIX "thread %d line %d %s", "Worker", 1, t,
                                      call * kLinesPerCall + i, padding.c_str());
                    }
                }
                QLX::LogError("Threads", ZW_LOG_PREFIX "thread %d line %d %s", "Worker", 1, t, kCalls * kLinesPerCall,
                              padding.c_str());  // outside any call
            });
        }
        for (std::thread& thread : threads) thread.join();
    });

    std::map<int, int> next;  // thread -> next line number expected
    for (const std::string& text : LogTexts(out, 'E', "Threads", "Worker")) {
        int thread = -1;
        int line = -1;
        char rest[400] = {};
        ASSERT_EQ(std::sscanf(text.c_str(), "thread %d line %d %399s", &thread, &line, rest), 3) << text;
        ASSERT_EQ(rest, padding) << text;
        EXPECT_EQ(line, next[thread]) << "thread " << thread;
        next[thread] = line + 1;
    }
    ASSERT_EQ(next.size(), static_cast<size_t>(kThreads));
    for (const auto& entry : next) EXPECT_EQ(entry.second, kCalls * kLinesPerCall + 1) << "thread " << entry.first;
    EXPECT_EQ(SplitLines(out).size(), static_cast<size_t>(kThreads * (kCalls * kLinesPerCall + 1)));
}

}  // namespace
}  // namespace zwtest
