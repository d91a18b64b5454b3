// zwmot-scene's output as a process sees it: standard output for "-", and a
// run ended by a signal that leaves the previous file whole and no
// temporary file behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ToolProcess.h"

extern char** environ;

namespace zwtest {
namespace {

class SceneOutput : public testing::Test {
protected:
    void SetUp() override {
        scene_ = ToolPath("ZWMOT_SCENE_TOOL");
        ASSERT_FALSE(scene_.empty()) << "ZWMOT_SCENE_TOOL is not set";
    }
    std::string scene_;
    TempDir dir_;
};

TEST_F(SceneOutput, DashWritesToStandardOutput) {
    const ToolRun toFile = RunTool(scene_, {"--output", dir_.File("scene.txt"), "--frames", "40"});
    const ToolRun toStdout = RunTool(scene_, {"--output", "-", "--frames", "40"});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, ReadText(dir_.File("scene.txt")));
    EXPECT_EQ(dir_.List(), std::vector<std::string>{"scene.txt"});
}

// The scene of a million frames takes long enough to be stopped while its
// temporary file is being written.
TEST_F(SceneOutput, SignalLeavesTheOldFileAndNoTemporary) {
    if (!ToolPath("ZWMOT_EMULATOR").empty()) GTEST_SKIP() << "signals would reach the emulator";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string path = dir_.File("scene.txt");
        WriteText(path, "old\n");
        std::string output = path;
        std::vector<char*> argv = {scene_.data(),
                                   const_cast<char*>("--output"),
                                   output.data(),
                                   const_cast<char*>("--frames"),
                                   const_cast<char*>("1000000"),
                                   nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The child starts with default dispositions, whatever the test runner set.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);

        // Wait until the temporary file has data in it.
        bool writing = false;
        for (int i = 0; i < 2000 && !writing; ++i) {
            for (const std::string& name : dir_.List()) {
                struct stat st {};
                writing =
                    writing || (name != "scene.txt" && ::stat(dir_.File(name).c_str(), &st) == 0 && st.st_size > 0);
            }
            if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(writing) << "no temporary file appeared";
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": the run ended before the signal";
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(dir_.List(), std::vector<std::string>{"scene.txt"});
        EXPECT_EQ(ReadText(path), "old\n");
    }
}

}  // namespace
}  // namespace zwtest
