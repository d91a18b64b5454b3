// Debug-level lines of the estimation maths; runs with the debug-log switch on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LogCapture.h"
#include "estimation/CMatrix.h"
#include "estimation/HungarianAlgorithm.h"
#include "estimation/STrack.h"

namespace zwtest {
namespace {

// Captures stderr around calls into the estimation code and compares the whole text with the
// expected lines, so a missing, extra or reordered line fails. The numbers are part of that text,
// so moving a log statement in the library means updating them here.
std::string Enter(const char* step, int line) {
    return LogLine('D', "Hungarian", step, line, "enter");
}

TEST(EstimationDebugLog, SolverStepsLogTheirEntry) {
    ZWCF::HungarianAlgorithm solver;
    std::vector<int> assignment;
    StderrCapture capture;
    // Both rows have their minimum in column 0, so they compete for it. The best total gives row 0
    // column 1 and row 1 column 0: 2 + 2 = 4, against 1 + 4 = 5 the other way round.
    EXPECT_EQ(solver.Solve({{1, 2, 3}, {2, 4, 6}}, assignment), 4);
    // One reduction step is needed before the augmenting path.
    EXPECT_EQ(capture.Stop(), Enter("AssignmentOptimal", 61) + Enter("Step2b", 276) + Enter("Step3", 307) +
                                  Enter("Step5", 427) + Enter("Step3", 307) + Enter("Step4", 360) +
                                  Enter("Step2a", 248) + Enter("Step2b", 276) + Enter("BuildAssignmentVector", 215) +
                                  Enter("ComputeAssignmentCost", 234));
}

TEST(EstimationDebugLog, TrackConstructionLogsTheIntegerBox) {
    const uint8_t info[ZWCF::kObjInfoSize] = {};
    StderrCapture capture;
    // The integer box holds the corners of the first box: 10 + 30 = 40 and 20 + 60 = 80.
    const ZWCF::STrack t({10, 20, 30, 60}, info, {10, 20, 40, 80}, 0.5f);
    EXPECT_EQ(capture.Stop(), LogLine('D', "STrack", "STrack", 30, "outDet: 4") +
                                  LogLine('D', "STrack", "STrack", 31, "outDet: 10, 20, 40, 80"));
}

TEST(EstimationDebugLog, StorageFailureIsReportedByConstructor) {
    StderrCapture capture;
    // 65536 * 65536 is 2^32 elements, one more than an unsigned 32-bit count can hold.
    const ZWCF::CMatrix byKind(65536, 65536, "zero");
    const ZWCF::CMatrix byValue(65536, 65536, 0.0f);
    EXPECT_EQ(capture.Stop(), LogLine('D', "IMatrixLib", "CMatrix", 56, "calloc fail") +
                                  LogLine('D', "IMatrixLib", "CMatrix", 90, "calloc fail"));
    EXPECT_TRUE(byKind.null());
    EXPECT_TRUE(byValue.null());
}

TEST(EstimationDebugLog, DisplayListsShapeAndElements) {
    ZWCF::CMatrix m(1, 2, 0.0f);
    m.at(0, 0) = 1.5f;
    m.at(0, 1) = -2.0f;
    StderrCapture capture;
    // Elements are logged one per line with six decimals, hence the repeated 388.
    m.display("mean");
    EXPECT_EQ(capture.Stop(), LogLine('D', "IMatrixLib", "display", 383, "Matrix = mean ") +
                                  LogLine('D', "IMatrixLib", "display", 384, "Shape : 1 x = 2") +
                                  LogLine('D', "IMatrixLib", "display", 388, "1.500000") +
                                  LogLine('D', "IMatrixLib", "display", 388, "-2.000000"));
}

}  // namespace
}  // namespace zwtest
