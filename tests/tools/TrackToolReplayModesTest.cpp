// zwmot-track run as a process: streaming and out-of-order input, the
// per-class MOT result files and JSON Lines, the dataset mode, the format
// guard, progress, the bounded line length, the library log file and write
// errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include "ToolProcess.h"

// Drives the tracking tool as a child process and judges it by its exit code, its standard error
// and the files it leaves behind. Most tests write an input into the fixture's temporary folder,
// start the tool through the fixture and compare its output with rows worked out by hand or taken
// from a second run. Two launchers stand beside the plain one: one feeds standard input through a
// named pipe, the other puts standard error on a pseudo-terminal. Inputs come mostly from one row
// generator, so the row and frame counts in the expected messages follow from the frame count
// passed to it.
extern char** environ;

namespace zwtest {

namespace {

// Two walkers and a cat in MOT rows (one class) or zwmot rows (several).
std::string Walkers(int frames, bool zwmot) {
    // Both formats describe the same two walkers: zwmot rows give the right and bottom edges, MOT
    // rows give width and height. Frame 1 has x = 13, so the first walker is 13,100 to 53,200 in
    // one format and 13,100 with size 40 x 100 in the other.
    std::ostringstream text;
    for (int f = 1; f <= frames; ++f) {
        // The remainder keeps x between 10 and 757 however long the recording is. At frame 250 the
        // first walker jumps back to 10 and the second, which mirrors it, to 890.
        const int x = 10 + 3 * (f % 250);
        if (zwmot) {
            text << f << ",1," << x << ",100," << x + 40 << ",200,0.9\n";
            text << f << ",1," << 900 - x << ",120," << 940 - x << ",230,0.8\n";
            // Only zwmot rows carry a label, so the cat appears only there: n frames give 3n rows
            // in zwmot and 2n in MOT. The summaries checked below rely on these counts.
            text << f << ",2," << 300 + f << ",400," << 360 + f << ",450,0.7\n";
        } else {
            text << f << ",-1," << x << ",100,40,100,0.9\n";
            text << f << ",-1," << 900 - x << ",120,40,110,0.8\n";
        }
    }
    return text.str();
}

// Writes a file piece by piece, so that this process never holds it whole:
// a child's peak memory as reported includes the peak of the process that
// started it.
class PieceWriter {
public:
    // Binary mode keeps the bytes exactly as given, which matters where a test counts the length
    // of a line. The file is complete only once the writer is destroyed, so callers close its
    // scope before they start the tool.
    explicit PieceWriter(const std::string& path) : out_(path, std::ios::binary) {}
    void Add(std::string_view piece) { out_.write(piece.data(), static_cast<std::streamsize>(piece.size())); }
    // Writes whole chunks of 64 KiB and then the remainder, so memory use stays at one chunk
    // whatever the count. A count below 65536 skips the loop, and a count of zero writes nothing.
    void Repeat(char c, size_t count) {
        const std::string chunk(size_t{1} << 16, c);
        for (; count >= chunk.size(); count -= chunk.size()) out_ << chunk;
        out_ << chunk.substr(0, count);
    }

private:
    std::ofstream out_;
};

// Runs the tool with its standard error on a pseudo-terminal and returns
// what it wrote there.
std::string RunOnTerminal(const std::string& tool, std::vector<std::string> args) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    // Without a pseudo-terminal the function returns a short text instead of failing, and the
    // caller's searches then fail with that text as their message.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
    const std::string slave = ::ptsname(master);
    std::vector<std::string> command;
    // The emulator variable may hold a command with arguments, so it is split at white space and
    // put before the tool. A path containing spaces cannot be given this way.
    if (const char* emulator = std::getenv("ZWMOT_EMULATOR")) {
        std::istringstream words(emulator);
        for (std::string w; words >> w;) command.push_back(w);
    }
    command.push_back(tool);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The argument array points into the strings of command, so command must not grow or change
    // from here until the spawn. The list has to end with a null pointer, as does the environment
    // list below.
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string env = "vendor.camera.qlx.mot.logi.disable=1";
    std::vector<char*> envp;
    // The child gets the whole environment of this process plus one setting that does not have the
    // form of a shell variable name. The pointers are borrowed, so env has to outlive the spawn
    // call.
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(env.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Only descriptor 2 is the terminal; standard output goes to /dev/null. The child opens the
    // slave side itself, so this process holds no slave descriptor that would keep the terminal
    // open after the child has ended.
    posix_spawn_file_actions_addopen(&actions, 2, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    pid_t pid = -1;
    // The p variant searches PATH, which an emulator given by its bare name needs. On failure pid
    // stays unset, so reading and waiting are both skipped and the returned text is empty.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    std::string text;
    if (rc == 0) {
        // The terminal's output stays readable until the child has closed it.
        char buffer[4096];
        // Reading comes before waiting because a child that fills the terminal's buffer would
        // block while this process waited for it to exit. Once the slave side is closed, read
        // returns zero or an error, and both end the loop.
        for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(got));
        // Collects the child so that no zombie remains. The exit status is not passed on: callers
        // of this function judge the text alone.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    return text;
}

// Fixture that gives each test its own temporary folder and the tool's path. Tests that must see
// the library's own log lines, or that try to show that it never started, call RunTool directly,
// because Run adds kQuiet to the environment.
class TrackModes : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test tries
        // to start an empty path.
        tool = zwtest::ToolPath("ZWMOT_TRACK_TOOL");
        ASSERT_FALSE(tool.empty()) << "ZWMOT_TRACK_TOOL is not set";
    }
    // The argument in names a file to use as standard input, not the text itself; RunPiped passes
    // a named pipe here. The environment list is taken by value so that kQuiet can be appended
    // without touching the caller's list.
    ToolRun Run(std::vector<std::string> args, std::vector<std::string> env = {}, const std::string& in = "") {
        env.push_back(kQuiet);
        return zwtest::RunTool(tool, args, env, in);
    }
    // --output rows of a run on text (written to name).
    std::string Rows(const std::string& name, const std::string& text, const std::string& format) {
        // The input stays in the folder under the given name after the call, and the rows go to
        // the same name with .out added. One test reuses such an input for a second run. A failed
        // run is recorded but does not end the test, since a function that returns a value cannot
        // use the ASSERT macros.
        zwtest::WriteText(dir.File(name), text);
        const ToolRun run = Run({"--input", dir.File(name), "--format", format, "--output", dir.File(name + ".out")});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return zwtest::ReadText(dir.File(name + ".out"));
    }
    // A run whose standard input is a pipe fed with text.
    ToolRun RunPiped(const std::vector<std::string>& args, const std::string& text) {
        const std::string fifo = dir.File("pipe");
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opening a named pipe for writing blocks until someone opens it for reading, so the
        // writer needs its own thread while this one starts the tool. The temporary stream closes
        // the pipe when the statement ends, which gives the tool its end of input.
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
        ToolRun run = Run(args, {}, fifo);
        // The thread refers to fifo and text, so it must have finished before this function
        // returns and before the pipe is removed.
        writer.join();
        ::unlink(fifo.c_str());
        return run;
    }
    std::string tool;
    zwtest::TempDir dir;
};

// Tracking depends on the order of frames, so equal output shows that the tool has put the
// shuffled rows back in frame order. The message about the order must appear as well.
TEST_F(TrackModes, OutOfOrderFileGivesTheTracksOfTheSortedFile) {
    const std::string sorted = Walkers(60, true);
    // Frames in reverse blocks of 7, and one frame split in two runs.
    std::vector<std::string> lines = zwtest::SplitLines(sorted);
    std::vector<std::string> shuffled;
    for (size_t end = lines.size(); end > 0;) {
        // Walkers writes three rows per frame here, so 21 lines are seven whole frames. The 180
        // lines are taken from the end: first frames 54 to 60, last the remaining 12 lines, frames
        // 1 to 4. Rows inside a block keep their order.
        const size_t begin = end >= 21 ? end - 21 : 0;
        shuffled.insert(shuffled.end(), lines.begin() + static_cast<long>(begin),
                        lines.begin() + static_cast<long>(end));
        end = begin;
    }
    std::string text = "# comment first\n";
    for (const std::string& l : shuffled) text += l + "\n";
    const std::string expected = Rows("sorted.txt", sorted, "zwmot");
    ASSERT_FALSE(expected.empty());
    zwtest::WriteText(dir.File("shuffled.txt"), text);
    const ToolRun run = Run({"--input", dir.File("shuffled.txt"), "--format", "zwmot", "--output", dir.File("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(zwtest::ReadText(dir.File("out")), expected);
    EXPECT_NE(run.err.find("out of order"), std::string::npos) << run.err;
}

TEST_F(TrackModes, RowsOfAFrameSplitOverTheFileKeepFileOrder) {
    zwtest::WriteText(dir.File("in"), "1,1,1,1,5,5,0.1\n2,1,2,2,6,6,0.2\n1,1,3,3,7,7,0.3\n");
    const ToolRun run = Run({"--input", dir.File("in"), "--format", "zwmot", "--output", dir.File("out")}, {kBypass});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(zwtest::ReadText(dir.File("out")),
              "1,-1,1,1,4,4,0.100000,1,-1,-1\n1,-1,3,3,4,4,0.300000,1,-1,-1\n2,-1,2,2,4,4,0.200000,1,-1,-1\n");
    EXPECT_EQ(ToolLines(run.err).front(),
              "zwmot-track: note: vendor.camera.qlx.MotAlgo.bypass is on: the library returns every frame as it was "
              "passed, so the output holds the input rows, not tracks");
}

TEST_F(TrackModes, UnwritableOutputsFailBeforeTheReplay) {
    zwtest::WriteText(dir.File("in"), Walkers(5, false));
    const std::string missing = dir.File("missing/sub");
    // Each option is tried with a target below a folder that does not exist. RunTool is called
    // without kQuiet because the check searches standard error for a message of the library;
    // finding none shows that the output was tested first.
    for (const char* option : {"--output", "--mot-results", "--jsonl"}) {
        const ToolRun run = zwtest::RunTool(tool, {"--input", dir.File("in"), option, missing + "/x"});
        EXPECT_EQ(run.exitCode, 1) << option;
        EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("MotAlgoInit"), std::string::npos) << option << ": the library was started";
    }
    // The tool must not create missing parent folders on its way to the error.
    EXPECT_FALSE(zwtest::Exists(dir.File("missing")));
}

TEST_F(TrackModes, AnOutputThatIsTheInputIsRefusedUntouched) {
    const std::string input = Walkers(5, false);
    zwtest::WriteText(dir.File("in"), input);
    // Under another name too: a link to the input is the same file.
    ASSERT_EQ(::symlink(dir.File("in").c_str(), dir.File("link").c_str()), 0);
    // Both options name a single file that would replace the recording. The final comparison
    // covers all four runs together, so a change made by any of them fails the test.
    for (const char* option : {"--output", "--jsonl"}) {
        for (const char* name : {"in", "link"}) {
            const ToolRun run = zwtest::RunTool(tool, {"--input", dir.File("in"), option, dir.File(name)});
            EXPECT_EQ(run.exitCode, 1) << option << " " << name;
            EXPECT_NE(run.err.find("is the input"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("MotAlgoInit"), std::string::npos) << option << ": the library was started";
        }
    }
    EXPECT_EQ(zwtest::ReadText(dir.File("in")), input);
}

TEST_F(TrackModes, StandardInputStreamsAscendingFramesAndRefusesOthers) {
    const std::string text = Walkers(40, false);
    const std::string expected = Rows("det.txt", text, "mot");
    // No --format is given, yet the rows must equal those of the run with mot, so this also pins
    // the default format.
    ToolRun run = RunPiped({"--input", "-", "--output", dir.File("stdin.out")}, text);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(zwtest::ReadText(dir.File("stdin.out")), expected);

    run = RunPiped({"--input", "-", "--output", dir.File("bad.out")},
                   "2,-1,1,1,5,5,0.9\n\n3,-1,1,1,5,5,0.9\n1,-1,1,1,5,5,0.9\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("standard input:4: frame 1 comes after frame 3"), std::string::npos) << run.err;
    EXPECT_FALSE(zwtest::Exists(dir.File("bad.out")));
}

TEST_F(TrackModes, StreamingKeepsMemoryFlatOverLongRecordings) {
    // Under the bypass switch the library does nothing, so the figures are
    // the tool's own: with every row held they would differ by ~25 MB.
    std::map<int, long> peakKb;
    // The longer recording has a hundred times the rows of the shorter one, 400000 against 4000.
    // Comparing two runs cancels the tool's fixed memory, which leaves only growth with length,
    // limited to 2 MiB.
    for (int frames : {2000, 200000}) {
        {
            // No allocation per row: under AddressSanitizer freed blocks stay
            // resident here, and would count as the child's peak.
            PieceWriter out(dir.File("long.txt"));
            // At frame 200000 the two rows take 52 characters, well within the buffer, so the
            // length returned by snprintf is the number of characters really stored.
            char rows[96];
            for (int f = 1; f <= frames; ++f) {
                const int n = std::snprintf(rows, sizeof rows, "%d,-1,10,10,20,20,0.9\n%d,-1,50,50,20,20,0.8\n", f, f);
                out.Add(std::string_view(rows, static_cast<size_t>(n)));
            }
        }
        const ToolRun run = Run({"--input", dir.File("long.txt"), "--output", dir.File("long.out")}, {kBypass});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        peakKb[frames] = run.maxRssKb;
    }
    EXPECT_LT(peakKb[200000] - peakKb[2000], 2048) << peakKb[2000] << " kB vs " << peakKb[200000] << " kB";
}

TEST_F(TrackModes, MotResultFilesHoldOneClassEachWithUniqueIds) {
    const std::string text = Walkers(80, true);
    // This first run gives the reference rows, and it leaves det.txt in place for the second run.
    // Comparing the two runs requires the tracker to give the same ids each time.
    const std::string rows = Rows("det.txt", text, "zwmot");
    const std::string results = dir.File("results");
    const ToolRun run = Run({"--input", dir.File("det.txt"), "--format", "zwmot", "--mot-results", results, "--jsonl",
                             dir.File("out.jsonl")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(zwtest::ReadText(results + "/human.txt").empty(), false);
    EXPECT_FALSE(zwtest::Exists(results + "/dog.txt"));  // no dog in the input
    // The reference rows are turned into the per-class form: field 7, the label, selects the file
    // and is then replaced by -1. The row 1,1,13,100,40,100,0.900000,1,-1,-1 would go to human.txt
    // with its label field as -1 and the rest unchanged.
    std::map<std::string, std::string> expected;         // --output rows as MOT results, by class
    size_t total = 0;
    for (const std::string& line : zwtest::SplitLines(rows)) {
        std::vector<std::string> f = zwtest::SplitFields(line);
        const std::string name = f[7] == "1" ? "human" : f[7] == "2" ? "cat" : "?";
        f[7] = "-1";
        std::string joined;
        for (size_t i = 0; i < f.size(); ++i) joined += (i ? "," : "") + f[i];
        expected[name] += joined + "\n";
        ++total;
    }
    ASSERT_EQ(expected.size(), 2u);
    for (const auto& [name, want] : expected) {
        const std::string got = zwtest::ReadText(results + "/" + name + ".txt");
        EXPECT_EQ(got, want) << name;
        // Within one class file a pair of frame and id may occur only once. The set refuses a
        // second insertion of the same pair, which fails the check and names the row.
        std::set<std::pair<std::string, std::string>> frameIds;
        for (const std::string& line : zwtest::SplitLines(got)) {
            const std::vector<std::string> f = zwtest::SplitFields(line);
            EXPECT_TRUE(frameIds.insert({f[0], f[1]}).second) << name << ": " << line;
        }
    }
    // JSON Lines: one object per frame, one entry per tracked object.
    const std::vector<std::string> json = zwtest::SplitLines(zwtest::ReadText(dir.File("out.jsonl")));
    // Frames without a reported track need an object too, so the count is the 80 input frames and
    // object i carries frame i + 1.
    ASSERT_EQ(json.size(), 80u);
    size_t ids = 0;
    for (size_t i = 0; i < json.size(); ++i) {
        EXPECT_EQ(json[i].rfind("{\"frame\":" + std::to_string(i + 1) + ",\"tracks\":[", 0), 0u) << json[i];
        EXPECT_EQ(json[i].back(), '}');
        // Counts how often the id key occurs, which is one per track entry. The sum over the lines
        // must equal the number of --output rows.
        for (size_t at = json[i].find("\"id\":"); at != std::string::npos; at = json[i].find("\"id\":", at + 1)) ++ids;
    }
    EXPECT_EQ(ids, total);
    // The summary tells per class what went in and came out.
    const std::vector<std::string> lines = ToolLines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("human    160 rows read, 160 passed, 0 dropped as invalid") != std::string::npos;
    })) << run.err;
}

TEST_F(TrackModes, SummaryCountsWhatTheLibraryDrops) {
    std::ostringstream text;
    // Builds 33 valid dog boxes, three more than the cap. The rows added next are a dog with equal
    // left and right edges, counted as invalid, and a row with label 9, counted apart from the
    // classes. That explains 34 read, 34 passed, 1 invalid and 3 over the cap.
    for (int i = 0; i < 33; ++i) text << "1,3," << 10 * i << ",0," << 10 * i + 8 << ",8,0.9\n";
    text << "1,3,5,5,5,9,0.9\n1,9,0,0,5,5,0.9\n";
    zwtest::WriteText(dir.File("in"), text.str());
    const ToolRun run = Run({"--input", dir.File("in"), "--format", "zwmot", "--output", dir.File("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("dog      34 rows read, 34 passed, 1 dropped as invalid, 3 dropped by the 30-per-class cap"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("1 rows with a label outside 0..6"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("in list order, not the most confident"), std::string::npos) << run.err;
}

TEST_F(TrackModes, DatasetResultsEqualSingleRuns) {
    // Covers both folder layouts, with det.txt directly in the sequence and in its det folder. The
    // folder without detections must produce no result file, which the comparison of file names
    // checks.
    const std::string data = dir.File("data");
    std::filesystem::create_directories(data + "/B-seq/det");
    std::filesystem::create_directories(data + "/A-seq");
    std::filesystem::create_directories(data + "/no-detections");
    zwtest::WriteText(data + "/A-seq/det.txt", Walkers(50, false));
    // Cuts the text after the newline that ends frame 2, so this recording begins at frame 3 and
    // the test covers a sequence that does not start at 1.
    zwtest::WriteText(data + "/B-seq/det/det.txt", Walkers(70, false).substr(Walkers(70, false).find("\n3,") + 1));
    zwtest::WriteText(data + "/B-seq/seqinfo.ini", "[Sequence]\nname=B\nimWidth=640\nimHeight=480\n");
    std::vector<std::string> sequences = {"A-seq", "B-seq"};
    // Real recordings too, when the shared data is there.
    const char* shared = std::getenv("ZWMOT_SHARED_DATA");
    // Without the variable, or without a given recording, the loop passes on and the test runs
    // with the two generated sequences alone. Those found are linked, not copied.
    for (const char* name : {"TUD-Campus", "ETH-Sunnyday", "KITTI-17"}) {
        const std::string det = std::string(shared != nullptr ? shared : "") + "/" + name + "/det.txt";
        if (shared == nullptr || !zwtest::Exists(det)) continue;
        std::filesystem::create_directories(data + "/" + name);
        std::filesystem::create_symlink(det, data + "/" + name + "/det.txt");
        sequences.push_back(name);
    }
    const std::string results = dir.File("results");
    // Three jobs for at least two sequences let them run side by side; their results must not
    // depend on that.
    const ToolRun run = Run({"--dataset", data, "--results", results, "--jobs", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(results)) {
        written.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, so both lists are sorted before they are compared.
    std::sort(written.begin(), written.end());
    std::vector<std::string> expectedNames;
    for (const std::string& s : sequences) expectedNames.push_back(s + ".txt");
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(written, expectedNames);
    for (const std::string& name : sequences) {
        const std::string det = zwtest::Exists(data + "/" + name + "/det.txt") ? data + "/" + name + "/det.txt"
                                                                               : data + "/" + name + "/det/det.txt";
        const std::string single = dir.File("single-" + name);
        // The single run is given no image size, although B-seq states 640 x 480 in its
        // seqinfo.ini. Equal results therefore also show that the size does not change the tracks.
        // Rows without a label land in human.txt.
        const ToolRun one = Run({"--input", det, "--mot-results", single});
        ASSERT_EQ(one.exitCode, 0) << one.err;
        const std::string want = zwtest::ReadText(single + "/human.txt");
        EXPECT_FALSE(want.empty()) << name;
        EXPECT_EQ(zwtest::ReadText(results + "/" + name + ".txt"), want) << name;
    }
}

TEST_F(TrackModes, DatasetRefusesABadImageSize) {
    const std::string data = dir.File("data");
    std::filesystem::create_directories(data + "/S");
    zwtest::WriteText(data + "/S/det.txt", Walkers(5, false));
    zwtest::WriteText(data + "/S/seqinfo.ini", "[Sequence]\nimWidth=641\n");
    const ToolRun run = Run({"--dataset", data, "--results", dir.File("r")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(data + "/S/seqinfo.ini:2: imWidth must be an even integer"), std::string::npos) << run.err;
}

TEST_F(TrackModes, FormatMarkerMustMatchTheFormatOption) {
    struct Case {
        const char* header;
        const char* format;
        const char* message;  // empty: accepted
    };
    // The cases cover a scene header that counts as a zwmot marker, a marker on the second comment
    // line, one without a space after the hash sign, and a file without a marker. The row appended
    // to each is valid in both formats, so only the header can decide the result.
    const Case cases[] = {
        {"# zwmot-scene seed=1 frames=2 image=1920x1080\n", "mot",
         ":1: the file is marked as zwmot format; replay it with --format zwmot"},
        {"# zwmot-scene seed=1 frames=2 image=1920x1080\n", "zwmot", ""},
        {"# written by a detector\n# format=mot\n", "zwmot",
         ":2: the file is marked as mot format; replay it with --format mot"},
        {"#format=zwmot\n", "zwmot", ""},
        {"# no marker\n", "mot", ""},
    };
    for (const Case& c : cases) {
        zwtest::WriteText(dir.File("in"), std::string(c.header) + "1,1,1,1,5,5,0.9\n");
        const ToolRun run = Run({"--input", dir.File("in"), "--format", c.format, "--output", dir.File("out")});
        if (c.message[0] == '\0') {
            EXPECT_EQ(run.exitCode, 0) << c.header << run.err;
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.header;
            EXPECT_NE(run.err.find(dir.File("in") + c.message), std::string::npos) << run.err;
        }
        // Each case starts without an output file; removing one that is not there is no error.
        std::filesystem::remove(dir.File("out"));
    }
}

TEST_F(TrackModes, ProgressOnlyOnATerminalUnlessAsked) {
    zwtest::WriteText(dir.File("in"), Walkers(200, false));
    const std::vector<std::string> base = {"--input", dir.File("in"), "--output", dir.File("out")};
    const auto progressLines = [](const ToolRun& run) {
        size_t n = 0;
        // Adds one for each line that contains the frame rate text, since the comparison yields 0
        // or 1.
        for (const std::string& l : ToolLines(run.err)) n += l.find(" frames/s") != std::string::npos;
        return n;
    };
    ToolRun run = Run(base);  // standard error is a file here
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(progressLines(run), 0u) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos);

    std::vector<std::string> asked = base;
    asked.push_back("--progress");
    run = Run(asked);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GE(progressLines(run), 1u) << run.err;
    EXPECT_NE(run.err.find("zwmot-track: frame 200 of 200 (100%)"), std::string::npos) << run.err;
    EXPECT_NE(ToolLines(run.err).back().find("200 frames, 400 detections"), std::string::npos);

    // Replaces the --progress added above. The same list is used again for the second terminal
    // run, where the switch has to win over the terminal.
    asked.back() = "--no-progress";
    run = Run(asked);
    EXPECT_EQ(progressLines(run), 0u) << run.err;

    // On a terminal the line is redrawn in place, unless switched off.
    const std::string shown = RunOnTerminal(tool, base);
    // The carriage return moves back to the start of the line, and the escape sequence searched
    // for next clears what a longer earlier text would leave behind.
    EXPECT_NE(shown.find("\rzwmot-track: frame 200 of 200 (100%)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\033[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("200 frames, 400 detections"), std::string::npos) << shown;
    const std::string quiet = RunOnTerminal(tool, asked);
    EXPECT_NE(quiet.find("200 frames, 400 detections"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find(" frames/s"), std::string::npos) << quiet;
}

TEST_F(TrackModes, AnOverLongLineIsAnErrorFoundInBoundedMemory) {
    zwtest::WriteText(dir.File("short"), "1,-1,1,1,5,5,0.9\n");
    const ToolRun small = Run({"--input", dir.File("short"), "--output", dir.File("out")});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    // The longest accepted line, then a 48 MiB line without a newline.
    {
        PieceWriter out(dir.File("long"));
        out.Add("1,-1,1,1,5,5,0.9,");
        out.Repeat('7', (size_t{1} << 20) - 17);
        out.Add("\n2,-1,1,1,5,5,0.9,");
        out.Repeat('x', size_t{48} << 20);
    }
    const ToolRun run = Run({"--input", dir.File("long"), "--output", dir.File("out")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(dir.File("long") + ":2: line longer than 1048576 bytes"), std::string::npos) << run.err;
    // The small run is the baseline. Holding the 48 MiB line would exceed the allowed growth of 8
    // MiB many times over, so the tool has to give up while reading.
    EXPECT_LT(run.maxRssKb - small.maxRssKb, 8 * 1024) << "peak RSS in kB";
    // Standard input the same.
    const ToolRun piped = Run({"--input", "-", "--output", dir.File("out")}, {}, dir.File("long"));
    EXPECT_EQ(piped.exitCode, 1);
    EXPECT_NE(piped.err.find("standard input:2: line longer than 1048576 bytes"), std::string::npos) << piped.err;
}

TEST_F(TrackModes, LibraryLogLinesGoToTheLogFile) {
    zwtest::WriteText(dir.File("in"), Walkers(5, false));
    const std::string log = dir.File("library.log");
    zwtest::WriteText(log, "earlier line\n");
    // Unwritable log: reported before anything is replayed.
    ToolRun run = zwtest::RunTool(
        tool, {"--input", dir.File("in"), "--output", dir.File("out"), "--log", dir.File("missing/library.log")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot append to the log file"), std::string::npos) << run.err;
    EXPECT_FALSE(zwtest::Exists(dir.File("out")));

    // Runs without kQuiet because an information line of the library is expected in the log. The
    // earlier line must still come first, and standard error must be free of library lines.
    run = zwtest::RunTool(tool, {"--input", dir.File("in"), "--output", dir.File("out"), "--log", log});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ToolLines(run.err).back().find("5 frames, 10 detections"), std::string::npos) << run.err;
#if ZWMOT_HOST_LOG_FILE
    const std::string logged = zwtest::ReadText(log);
    EXPECT_EQ(logged.rfind("earlier line\n", 0), 0u) << "appended, not replaced";
    EXPECT_NE(logged.find("I/QLX.ZwMotV2.MOTInterface: "), std::string::npos) << logged;
    EXPECT_EQ(run.err.find("/QLX.ZwMotV2."), std::string::npos) << run.err;
#else
    GTEST_SKIP() << "only the host log reads ZWMOT_LOG_FILE; the tool's side was checked";
#endif
}

// Without --log or --verbose the library's lines are counted by message in
// the summary, each shown once with its first line; --verbose gives them
// all as they come.
TEST_F(TrackModes, LibraryLogIsGatheredByMessageUnlessVerbose) {
#if ZWMOT_HOST_LOG_FILE
    std::ostringstream text;  // 33 dogs in frame 1, 32 in frame 2: 5 over the cap
    for (int i = 0; i < 33; ++i) text << "1,3," << 10 * i << ",0," << 10 * i + 8 << ",8,0.9\n";
    for (int i = 0; i < 32; ++i) text << "2,3," << 10 * i << ",0," << 10 * i + 8 << ",8,0.9\n";
    zwtest::WriteText(dir.File("in"), text.str());
    const std::vector<std::string> args = {"--input", dir.File("in"), "--format", "zwmot", "--output", dir.File("out")};
    const ToolRun gathered = Run(args);
    ASSERT_EQ(gathered.exitCode, 0) << gathered.err;
    // The prefix stops right after the function name, so the test does not depend on what the
    // library prints next.
    const std::string cap = "E/QLX.ZwMotV2.CMotAlgo: [FillInputInfo, ";
    std::vector<std::string> raw, counted;
    for (const std::string& line : zwtest::SplitLines(gathered.err)) {
        // A line that begins with the prefix came straight from the library; one that has it after
        // a count belongs to the summary. Gathering must give none of the first kind and one of
        // the second, with the count 3 + 2 = 5.
        if (line.rfind(cap, 0) == 0) raw.push_back(line);
        if (line.find(" x " + cap) != std::string::npos) counted.push_back(line);
    }
    EXPECT_TRUE(raw.empty()) << gathered.err;
    ASSERT_EQ(counted.size(), 1u) << gathered.err;
    EXPECT_EQ(counted[0].rfind("zwmot-track:        5 x " + cap, 0), 0u) << counted[0];
    EXPECT_EQ(counted[0].substr(counted[0].size() - 23), "mot class:3 count >= 30") << counted[0];
    EXPECT_NE(gathered.err.find("zwmot-track: library log: 5 lines, 1 distinct messages"), std::string::npos)
        << gathered.err;
    EXPECT_NE(ToolLines(gathered.err).back().find("2 frames, 65 detections"), std::string::npos) << gathered.err;

    std::vector<std::string> verboseArgs = args;
    verboseArgs.push_back("--verbose");
    const ToolRun verbose = Run(verboseArgs);
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    int verboseRaw = 0;
    for (const std::string& line : zwtest::SplitLines(verbose.err)) verboseRaw += line.rfind(cap, 0) == 0 ? 1 : 0;
    EXPECT_EQ(verboseRaw, 5) << verbose.err;
    EXPECT_EQ(verbose.err.find("library log:"), std::string::npos) << verbose.err;

    verboseArgs.insert(verboseArgs.end(), {"--log", dir.File("library.log")});
    // Asking for both --verbose and --log is a usage error, hence exit code 2 and not 1.
    EXPECT_EQ(Run(verboseArgs).exitCode, 2);
#else
    GTEST_SKIP() << "only the host log reads ZWMOT_LOG_FILE, which the gathering uses";
#endif
}

TEST_F(TrackModes, AWriteErrorNamesItsCause) {
    // A file size limit makes every write beyond it fail with EFBIG.
    zwtest::WriteText(dir.File("in"), Walkers(3000, false));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limit = old;
    // Only the soft limit is lowered, so the process may raise it again afterwards. Child
    // processes inherit it, and the output of 3000 frames with two walkers is well above it.
    limit.rlim_cur = 64 * 1024;
    // By default this signal ends a process that writes beyond the limit. An ignored signal stays
    // ignored in a started program, so the tool's write returns EFBIG and can be reported.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const ToolRun run = Run({"--input", dir.File("in"), "--output", dir.File("out")});
    // Both settings belong to the whole test process, so they are put back before any check can
    // end the test.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot write the output '" + dir.File("out") + "': " + std::strerror(EFBIG)),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(zwtest::Exists(dir.File("out")));
}

}  // namespace

}  // namespace zwtest
