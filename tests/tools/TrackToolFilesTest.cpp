// zwmot-track run as a process, about the files of a run: outputs that name
// one file, signals while writing, the log file on a full disk, and the
// files of a dataset that are not what they claim to be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ToolProcess.h"

extern char** environ;

namespace zwtest {
namespace {

// Detection rows in the MOT layout with one box of 40 by 100 in each frame. The left edge is 10 +
// f % 300, so it moves one pixel a frame up to 309 at frame 299 and starts again at 10 at frame
// 300. However many frames are asked for, the box stays in the picture.
std::string Walk(int frames) {
    std::ostringstream text;
    for (int f = 1; f <= frames; ++f) text << f << ",-1," << 10 + f % 300 << ",100,40,100,0.9\n";
    return text.str();
}

// Each test gets a fresh directory that already holds in.txt with 20 frames, so listings of the
// directory have to count that file in.
class TrackFiles : public testing::Test {
protected:
    void SetUp() override {
        tool = ToolPath("ZWMOT_TRACK_TOOL");
        ASSERT_FALSE(tool.empty()) << "ZWMOT_TRACK_TOOL is not set";
        WriteText(dir.File("in.txt"), Walk(20));
    }
    // Library info lines are switched off here. A test that needs them calls RunTool itself.
    ToolRun Run(const std::vector<std::string>& args) { return RunTool(tool, args, {kQuiet}); }
    std::string tool;
    TempDir dir;
};

struct Collision {
    const char* name;
    std::vector<std::string> args;  // "DIR/" is the test directory
    const char* message;            // with DIR/ likewise
};

// Takes the files and the tool path from TrackFiles and adds only the parameter, so the
// parameterised tests start from the same in.txt.
class TrackCollisions : public TrackFiles, public testing::WithParamInterface<Collision> {};

std::string InDir(std::string text, const std::string& dir) {
    // The search goes on behind the inserted path, whose length with its slash is dir.size() + 1.
    // A directory whose own path contains "DIR/" is thus not expanded again.
    for (size_t at = 0; (at = text.find("DIR/", at)) != std::string::npos; at += dir.size() + 1) {
        text.replace(at, 4, dir + "/");
    }
    return text;
}

// All cases run on the same files: old.txt and old-link.txt share one inode, and to-o.txt is a
// symlink to o.txt, which does not exist. The tool has to find the clash from the names and links
// alone, before it opens an output.
TEST_P(TrackCollisions, AreRefusedWithBothNamesBeforeAnythingIsWritten) {
    WriteText(dir.File("old.txt"), "old\n");
    ASSERT_EQ(::link(dir.File("old.txt").c_str(), dir.File("old-link.txt").c_str()), 0);
    std::filesystem::create_symlink("o.txt", dir.File("to-o.txt"));
    const std::vector<std::string> before = dir.List();
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) args.push_back(InDir(a, dir.Path()));
    const ToolRun run = Run(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(InDir(GetParam().message, dir.Path())), std::string::npos) << run.err;
    EXPECT_EQ(dir.List(), before) << "nothing written, no directory made";
    // The listing would not show an output that was emptied or rewritten in place, so the text is
    // compared too.
    EXPECT_EQ(ReadText(dir.File("old.txt")), "old\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, TrackCollisions,
    testing::Values(Collision{"OutputAndJsonl",
                              {"--input", "DIR/in.txt", "--output", "DIR/o.txt", "--jsonl", "DIR/o.txt"},
                              "--output 'DIR/o.txt' and --jsonl 'DIR/o.txt' are the same file"},
                    Collision{"OutputInsideMotResults",
                              {"--input", "DIR/in.txt", "--output", "DIR/r/human.txt", "--mot-results", "DIR/r"},
                              "--output 'DIR/r/human.txt' and --mot-results 'DIR/r/human.txt' are the same file"},
                    Collision{"JsonlThroughASymlink",
                              {"--input", "DIR/in.txt", "--output", "DIR/o.txt", "--jsonl", "DIR/to-o.txt"},
                              "--output 'DIR/o.txt' and --jsonl 'DIR/to-o.txt' are the same file"},
                    Collision{"HardLinkedOutputs",
                              {"--input", "DIR/in.txt", "--output", "DIR/old.txt", "--jsonl", "DIR/old-link.txt"},
                              "--output 'DIR/old.txt' and --jsonl 'DIR/old-link.txt' are the same file"},
                    Collision{"OutputWhereTheResultsDirectoryGoes",
                              {"--input", "DIR/in.txt", "--output", "DIR/r", "--mot-results", "DIR/r"},
                              "--output 'DIR/r' and --mot-results 'DIR/r' are the same file"},
                    Collision{"LogIsAnOutput",
                              {"--input", "DIR/in.txt", "--jsonl", "DIR/o.txt", "--log", "DIR/o.txt"},
                              "--jsonl 'DIR/o.txt' and --log 'DIR/o.txt' are the same file"},
                    Collision{"LogIsTheInput",
                              {"--input", "DIR/in.txt", "--output", "DIR/o.txt", "--log", "DIR/in.txt"},
                              "the output --log 'DIR/in.txt' is the input --input 'DIR/in.txt'"}),
    [](const testing::TestParamInfo<Collision>& c) { return std::string(c.param.name); });

TEST_F(TrackFiles, DatasetOutputsAreComparedWithItsInputsAndTheLog) {
    std::filesystem::create_directories(dir.File("data/S"));
    WriteText(dir.File("data/S/det.txt"), Walk(5));
    // The results of S would replace the detections of S.
    ToolRun run = Run({"--dataset", dir.File("data"), "--results", dir.File("data/S/det.txt/..")});
    EXPECT_EQ(run.exitCode, 1);
    std::filesystem::create_directories(dir.File("res"));
    // The link is read from inside res, so it leads to the detections of S. The results of a
    // sequence go to a file with its name and ".txt", here res/S.txt, and writing through the link
    // would reach the input.
    std::filesystem::create_symlink("../data/S/det.txt", dir.File("res/S.txt"));
    run = Run({"--dataset", dir.File("data"), "--results", dir.File("res")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the output --results '" + dir.File("res") + "/S.txt' is the input --dataset '" +
                           dir.File("data") + "/S/det.txt'"),
              std::string::npos)
        << run.err;
    // With the link gone, res/S.txt is a plain missing name. The next clash is between two
    // outputs, the results and the log, and no longer involves the input.
    std::filesystem::remove(dir.File("res/S.txt"));
    run = Run({"--dataset", dir.File("data"), "--results", dir.File("res"), "--log", dir.File("res/S.txt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("--results '" + dir.File("res") + "/S.txt' and --log '" + dir.File("res/S.txt") +
                           "' are the same file"),
              std::string::npos)
        << run.err;
    // None of the refused runs left a result or a temporary file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("res")));
    EXPECT_EQ(ReadText(dir.File("data/S/det.txt")), Walk(5));
}

// "| head -c 100": the reader goes away while the tool writes standard
// output; SIGPIPE ends it, and its other outputs leave no temporary file.
TEST_F(TrackFiles, AReaderThatGoesAwayLeavesNoTemporaryFile) {
    // The output has to be larger than what a pipe buffers, 64 KiB by default on Linux. Otherwise
    // the tool could finish writing before the reader goes away.
    WriteText(dir.File("big.txt"), Walk(20000));
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::vector<std::string> command;
    // The variable may hold a command with arguments, so it is split at white space into separate
    // words.
    if (const char* emulator = std::getenv("ZWMOT_EMULATOR")) {
        std::istringstream words(emulator);
        for (std::string w; words >> w;) command.push_back(w);
    }
    for (const char* a : {"--input", "big.txt", "--output", "pp.txt", "--jsonl", "-"}) command.push_back(a);
    // The tool goes in front of its own six arguments and behind the emulator's words. With three
    // emulator words the command has nine entries, and the tool is inserted at index 3.
    command.insert(command.begin() + static_cast<long>(command.size() - 6), tool);
    std::vector<char*> argv;
    // The pointers are taken only once the command is complete, since adding a word could move the
    // strings they point to.
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string quiet = kQuiet;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    // The child gets this process's environment plus the quiet switch. The pointer refers to the
    // local string, which has to live until the spawn call.
    envp.push_back(quiet.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child starts in the test directory, so the plain file names in its arguments are found
    // and created there.
    posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // If the child kept its copy of the read end, the pipe would still have a reader after the
    // test closes its own. The tool would then block on a full pipe instead of getting SIGPIPE.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The test runner may ignore SIGPIPE; the tool is started as a shell
    // would start it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The set of signals has no effect without this flag.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // The search along PATH lets the emulator be given by its bare name.
    ASSERT_EQ(::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    char head[100];
    size_t got = 0;
    // A read from a pipe may return fewer bytes than asked for, so the loop goes on until 100 are
    // there. End of file also stops it, which can be seen only because the parent has closed its
    // own write end.
    while (got < sizeof head) {
        const ssize_t n = ::read(out[0], head + got, sizeof head - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(got, sizeof head);
    // The test has closed the last read end by now, so the tool's next write to standard output
    // raises SIGPIPE. An ordinary exit would mean that it had finished or had handled the failed
    // write itself.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    // Neither pp.txt nor a temporary file for it may be there, only the two inputs.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"big.txt", "in.txt"}));
}

// Writes to /dev/full fail with ENOSPC, which stands in for a disk with no space left.
TEST_F(TrackFiles, ALogFileOnAFullDiskFailsTheRun) {
    if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
#if ZWMOT_HOST_LOG_FILE
    // An earlier result is put in place to see that a failed run does not replace it.
    WriteText(dir.File("o.txt"), "old\n");
    // Info lines on: the library logs every frame.
    const ToolRun run =
        RunTool(tool, {"--input", dir.File("in.txt"), "--output", dir.File("o.txt"), "--log", "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    // The reason is taken from strerror, so the test does not fix the wording of the C library.
    EXPECT_NE(run.err.find("cannot write the log file '/dev/full': " + std::string(std::strerror(ENOSPC))),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadText(dir.File("o.txt")), "old\n") << "outputs appear only when the whole run succeeds";
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.txt", "o.txt"}));
#else
    GTEST_SKIP() << "only the host log reads ZWMOT_LOG_FILE";
#endif
}

// One file of sequence S replaced by something that is not a regular file. The last member is the
// text that follows "is" in the error message.
struct BadSequenceFile {
    const char* name;
    const char* file;  // in DIR/data/S
    const char* kind;  // "fifo", "dir", "null" (a symlink to /dev/null)
    const char* said;
};

class DatasetFiles : public TrackFiles, public testing::WithParamInterface<BadSequenceFile> {};

TEST_P(DatasetFiles, ThatAreNotRegularFilesStopTheRunNamingThem) {
    const BadSequenceFile& p = GetParam();
    // The two sequences keep their detections in different places, S in det/det.txt and T in
    // det.txt. T is in order, so the test also shows that one bad sequence stops the whole run.
    std::filesystem::create_directories(dir.File("data/S/det"));
    std::filesystem::create_directories(dir.File("data/T"));
    WriteText(dir.File("data/T/det.txt"), Walk(5));
    // When seqinfo.ini is the file under test, S still needs good detections, or the run could
    // fail for another reason. Otherwise the path must stay free for the special file made below.
    if (std::string(p.file) != "det/det.txt") WriteText(dir.File("data/S/det/det.txt"), Walk(5));
    const std::string path = dir.File("data/S/" + std::string(p.file));
    const std::string kind = p.kind;
    if (kind == "fifo") {
        // Nobody writes to this FIFO, so a plain blocking open for reading would hang. The tool
        // has to look at the kind of the file first.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    if (kind == "dir") std::filesystem::create_directory(path);
    if (kind == "null") std::filesystem::create_symlink("/dev/null", path);
    const ToolRun run = Run({"--dataset", dir.File("data"), "--results", dir.File("res")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("'" + path + "' is " + p.said), std::string::npos) << run.err;
    // The results directory itself is missing, so the inputs are checked before any output is
    // prepared.
    EXPECT_FALSE(Exists(dir.File("res")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DatasetFiles,
                         testing::Values(BadSequenceFile{"SeqinfoFifo", "seqinfo.ini", "fifo", "a FIFO"},
                                         BadSequenceFile{"SeqinfoDirectory", "seqinfo.ini", "dir", "a directory"},
                                         BadSequenceFile{"SeqinfoDevice", "seqinfo.ini", "null", "a character device"},
                                         BadSequenceFile{"DetectionsFifo", "det/det.txt", "fifo", "a FIFO"},
                                         BadSequenceFile{"DetectionsDirectory", "det/det.txt", "dir", "a directory"}),
                         [](const testing::TestParamInfo<BadSequenceFile>& c) { return std::string(c.param.name); });

// Runs the same three sequences twice, first with short files and then with one huge line, and
// compares the memory used. A has no seqinfo.ini, B gives only the width and C gives both sizes.
TEST_F(TrackFiles, SeqinfoIsReadInBoundedMemoryAndAMissingSizeIsSaid) {
    std::filesystem::create_directories(dir.File("data/A"));
    std::filesystem::create_directories(dir.File("data/B"));
    std::filesystem::create_directories(dir.File("data/C"));
    for (const char* s : {"A", "B", "C"}) WriteText(dir.File("data/" + std::string(s) + "/det.txt"), Walk(5));
    WriteText(dir.File("data/B/seqinfo.ini"), "[Sequence]\nimWidth=640\n");
    WriteText(dir.File("data/C/seqinfo.ini"), "[Sequence]\nimWidth=640\nimHeight=480\n");
    const ToolRun small = Run({"--dataset", dir.File("data"), "--results", dir.File("res")});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    // The note counts and names A and B, each with its own reason. C has its full size and must
    // not appear.
    EXPECT_NE(small.err.find("zwmot-track: note: image size 1920 x 1080 assumed for 2 sequences, which the frame "
                             "dump alone reads: A (no seqinfo.ini), B (no imHeight in seqinfo.ini)\n"),
              std::string::npos)
        << small.err;
    // 64 MiB of one line: an error at the first MiB, not 64 MiB of memory.
    {
        // Opening the stream replaces the good file of C. The block around it closes the stream,
        // so all data is on file before the tool starts.
        std::ofstream out(dir.File("data/C/seqinfo.ini"), std::ios::binary);
        out << "[Sequence]\nname=";
        // A chunk is 2^16 bytes, and 1024 of them make 64 MiB without a line break.
        const std::string chunk(size_t{1} << 16, 'n');
        for (int i = 0; i < 1024; ++i) out << chunk;
    }
    const ToolRun big = Run({"--dataset", dir.File("data"), "--results", dir.File("res2")});
    EXPECT_EQ(big.exitCode, 1);
    // The long line is the second one, after "[Sequence]", which gives the ":2:" in the message.
    // The limit of 1048576 bytes is 1 MiB.
    EXPECT_NE(big.err.find(dir.File("data/C/seqinfo.ini") + ":2: line longer than 1048576 bytes"), std::string::npos)
        << big.err;
    // The first run serves as the baseline for what the tool and its library need anyway. The huge
    // line may add less than 8 MiB, far below the 64 MiB that holding the whole line would take.
    EXPECT_LT(big.maxRssKb - small.maxRssKb, 8 * 1024) << "peak RSS in kB";
}

}  // namespace
}  // namespace zwtest
