// The tracker's debug lines, with the debug-log switch on for this process.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/LogCapture.h"
#include "common/MotTestSupport.h"
#include "diagnostics/Log.h"
#include "tracker/MotTracker.h"
#include "tracker/TrackerTestUtil.h"

namespace zwtest {
namespace {

using ZWCF::MotTracker;

// Runs short scripted scenes through one tracker and checks the debug text it writes to stderr.
// SetUp demands the debug switch and initialises the tracker, Run makes one Update and hands back
// what it printed, and the tests then look for expected lines in order or pull track ids out of
// them. The tracker is the shared state: each Run in a test is the next frame for it, so the order
// of the calls decides frame numbers, track ids and which tracks are lost. gtest builds a new
// fixture for each test, so those numbers start afresh every time.
class TrackerLog : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a process without the
        // switch reports this condition and not a long list of missing log lines.
        ASSERT_TRUE(QLX::DebugLogEnabled());
        ASSERT_EQ(tracker.Init(), 0);
    }
    void TearDown() override { tracker.Deinit(); }

    std::string Run(const std::vector<MotObject>& objects) {
        // The tracker's own counter serves as the caller's id source, so ids run on from call to
        // call. The returned tracks are dropped because these tests judge the text alone.
        return StderrOf([&] { tracker.Update(objects, 0, &tracker.idCounter); });
    }

    // Every line must be present, in this order.
    static void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
        size_t from = 0;
        for (const std::string& line : lines) {
            // The search resumes behind the previous hit, so other lines may stand in between but
            // a swapped pair fails. An expected text that is listed twice must also occur twice.
            // Matching is by substring, so the beginning of a line is enough.
            const size_t at = log.find(line, from);
            // The assertion returns from this helper only; the calling test carries on with its
            // next statement.
            ASSERT_NE(at, std::string::npos) << "missing after offset " << from << ": " << line << "\n" << log;
            from = at + line.size();
        }
    }

    MotTracker tracker{30, 15};
};

const MotObject kA = Detection(0, {100, 100, 150, 200}, 0.9f);

TEST_F(TrackerLog, FirstCallReportsInputsSkipsAndResult) {
    const std::string log =
        Run({kA, Detection(0, {400, 100, 450, 200}, 0.3f), Detection(0, {700, 300, 750, 400}, 0.42f)});
    ExpectInOrder(
        log, {
                 "[Update       ,  74] objects.size() of MOT input: 3",
                 "[Update       ,  86] det: 100, 100, 150, 200",
                 "[Update       , 129] detection score: 0.900000",
                 "[Update       , 145] highScore_objectInfo_input: 0.900000, 100.000000, 100.000000, 150.000000, "
                 "200.000000, id: 0",
                 "[Update       , 148] lowScore_objectInfo_input: 0.300000, 400.000000, 100.000000, 450.000000, "
                 "200.000000, id: 0",
                 "[Update       , 153] tracked_stracks_num_input: 0",
                 "[Update       , 184] =========First association using high score dets=========",
                 "[Update       , 277] =========Second association using low score dets=========",
                 "[Update       , 369] =========Final association using low score dets=========",
                 "[Update       , 444] id: 0, track: 100.000000, 100.000000, 150.000000, 200.000000, conf: 0.900000",
                 "[Update       , 446] detection->score < this->highThresh",
                 "[Update       , 453] activatedStracks_num_after_InitNewStracks: 1",
                 "[Update       , 460] ====================Update state start===================",
                 "[Update       , 492] this->trackedStracks_num: 1",
                 "[Update       , 557] =====================Update state end====================",
                 "[Update       , 558] output_stracks_num: 1",
                 "[Update       , 561] output_stracks[i]: [frameId: 1], [trackId: 1], [state: 1], [is_activated: 1], "
                 "[conf: 0.900000], [index: 100.000000, 100.000000, 150.000000, 200.000000]",
                 "[Update       , 569] 11 head 0, 0, 0.000000, mass: 0, 0, 0.000000",
             });
}

TEST_F(TrackerLog, MatchAndLossAreTraced) {
    Run({kA});
    std::string log = Run({kA});
    ExpectInOrder(
        log, {
                 "[Update       , 199] dists[0][0]: 0.000000",
                 "[LinearAssignm, 688] 1, 1",
                 "[LinearAssignm, 689] 1, 1",
                 "[LinearAssignm, 700] 1, 1",
                 "[LinearAssignm, 703] matchRes_size: 1",
                 "[LinearAssignm, 706] matchRes[0]: 0",
                 "[Update       , 236] detectInfo_of_matches: [frameId: 2], [conf: 0.900000], [index: 100.000000, "
                 "100.000000, 150.000000, 200.000000]",
                 "[Update       , 237] trackInfo_of_matches: [frameId: 2], [trackId: 1],  [conf: 0.900000], [index: "
                 "100.000000, 100.000000, 150.000000, 200.000000]",
                 "[Update       , 250] matches_num_after_firstAssosication: 1",
                 "[Update       , 264] activatedStracks_num_after_firstAssosication: 1",
             });

    // The only detection is weak and lies far from the track (x from 400 against 100 to 150). The
    // solver still pairs the two, as matchRes[0] shows, but the pair is not accepted: track 0 is
    // listed as unmatched, turns to state 2 and drops out of the output.
    log = Run({Detection(0, {400, 100, 450, 200}, 0.2f)});
    ExpectInOrder(
        log, {
                 "[Update       , 290] rTrackedStracks[i]: [frameId: 3], [trackId: 1], [state: 1], [is_activated: 1]",
                 "[LinearAssignm, 706] matchRes[0]: 0",
                 "[LinearAssignm, 710] unmatched_b_track: 0",
                 "[Update       , 362] lost_stracks_num_after_secondAssosication: 1",
                 "[Update       , 365] lostStracks[i]: [frameId: 3], [trackId: 1], [state: 2], [is_activated: 1]",
                 "[Update       , 500] this->lostStracks[i]: [frameId: 3], [trackId: 1], [state: 2]",
                 "[Update       , 502] this->lostStracks_num: 1",
                 "[Update       , 558] output_stracks_num: 0",
             });
}

// A given-up track stays in the lost pool until the next call, whose expiry
// check reports it again; a younger lost track is reported only when its own
// time comes, whichever lost records join or leave meanwhile.
TEST_F(TrackerLog, GivenUpTracksAreReportedInTheCallThatGivesThemUpAndTheNext) {
    const MotObject kB = Detection(0, {400, 100, 450, 200}, 0.9f);
    const MotObject kC = Detection(0, {700, 300, 750, 400}, 0.9f);
    // Ids 1, 2, 3 start in call 1; id 1 is last seen in call 1, id 2 in call 5,
    // id 3 is lost in call 2 and re-found in call 8, then lost for good.
    std::vector<std::vector<int32_t>> reported;  // per call, the ids reported as given up
    for (int call = 1; call <= 26; ++call) {
        std::vector<MotObject> objects;
        if (call == 1) objects.push_back(kA);
        if (call <= 5) objects.push_back(kB);
        if (call == 1 || call == 8) objects.push_back(kC);
        std::istringstream log(Run(objects));
        std::vector<int32_t> ids;
        for (std::string line; std::getline(log, line);) {
            // The given-up lines are picked by their number and text together, because other lines
            // print a trackId as well.
            if (line.find(", 467] removedStracks[i]: ") == std::string::npos) continue;
            const size_t at = line.find("[trackId: ");
            ASSERT_NE(at, std::string::npos) << line;
            // The offset 10 is the length of "[trackId: ", and stoi stops at the closing bracket.
            ids.push_back(std::stoi(line.substr(at + 10)));
        }
        // Calls without a report add an empty list, which keeps call n at index n - 1.
        reported.push_back(ids);
    }
    // Calls not set below must report nothing, so the comparison also catches reports that come
    // too early or too often. For id 1, call 16 is 15 calls after the last sighting and still
    // within the limit, while call 17 is 16 after it. Id 3 would be due in call 17 too, had call 8
    // not renewed it.
    std::vector<std::vector<int32_t>> expected(26);
    expected[17 - 1] = {1};  // more than 15 calls after call 1
    expected[18 - 1] = {1};
    expected[21 - 1] = {2};  // after call 5
    expected[22 - 1] = {2};
    expected[24 - 1] = {3};  // after call 8
    expected[25 - 1] = {3};
    EXPECT_EQ(reported, expected);
}

}  // namespace
}  // namespace zwtest
