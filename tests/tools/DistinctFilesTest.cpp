/*
 * Builds small sets of output and input names in a fresh directory and checks whether
 * DistinctFiles finds two that mean one file. Each FilesCase pairs a set-up function with the
 * clash it must cause, and a single parameterised test runs them all. The set-up both makes the
 * files on disk and registers the names, so it has to run before Check. The test lists the
 * directory between those two steps and again at the end, which shows that checking leaves the
 * disk as it was.
 */
#include "DistinctFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "ToolProcess.h"

namespace zwtest {
namespace {

// One row of the table below. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores and must not repeat.
struct FilesCase {
    const char* name;
    // Makes the files in dir and names the outputs and inputs of one run.
    std::function<void(const TempDir& dir, zwtools::DistinctFiles* files)> setUp;
    const char* clash;  // both names, as the message gives them; "" when the run may go on
};

class DistinctFilesCases : public testing::TestWithParam<FilesCase> {};

TEST_P(DistinctFilesCases, RefusesTwoNamesOfOneFile) {
    TempDir dir;
    zwtools::DistinctFiles files;
    GetParam().setUp(dir, &files);
    // Taken after the set-up, so a difference at the end can only come from Check.
    const std::vector<std::string> before = dir.List();
    std::string error;
    const bool ok = files.Check(&error);
    const std::string clash = GetParam().clash;
    if (clash.empty()) {
        EXPECT_TRUE(ok) << error;
    } else {
        ASSERT_FALSE(ok);
        std::string expected = clash;
        // The real directory is known only at run time, so the table writes DIR for it. A message
        // holds it twice, once for each name, hence the loop.
        for (size_t at; (at = expected.find("DIR")) != std::string::npos;) expected.replace(at, 3, dir.Path());
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
    EXPECT_EQ(dir.List(), before) << "checking creates nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DistinctFilesCases,
    testing::Values(FilesCase{"SameMissingName",
                              [](const TempDir& d, zwtools::DistinctFiles* f) {
                                  f->AddOutput("--output", d.File("o.txt"));
                                  f->AddOutput("--jsonl", d.File("o.txt"));
                              },
                              "--output 'DIR/o.txt' and --jsonl 'DIR/o.txt' are the same file"},
                    FilesCase{
                        "MissingNamesSpelledApart",
                        [](const TempDir& d, zwtools::DistinctFiles* f) {
                            // The directory sub has to exist for "sub/.." to lead back to DIR,
                            // while r stays missing. Both names then come to DIR/r/human.txt, a
                            // file that cannot be compared by inode.
                            std::filesystem::create_directory(d.File("sub"));
                            f->AddOutput("--output", d.File("sub/../r/human.txt"));
                            f->AddOutput("--mot-results", d.File("./r/human.txt"));
                        },
                        "--output 'DIR/sub/../r/human.txt' and --mot-results 'DIR/./r/human.txt' are the same file"},
                    FilesCase{"DanglingSymlinkAndItsTarget",
                              [](const TempDir& d, zwtools::DistinctFiles* f) {
                                  // The link's text is relative to the directory it lies in, and
                                  // target.txt is never made. The clash can be found only by
                                  // following the link to a name with no file behind it.
                                  std::filesystem::create_symlink("target.txt", d.File("link.txt"));
                                  f->AddOutput("--output", d.File("target.txt"));
                                  f->AddOutput("--jsonl", d.File("link.txt"));
                              },
                              "--output 'DIR/target.txt' and --jsonl 'DIR/link.txt' are the same file"},
                    FilesCase{"HardLinksOfAnExistingFile",
                              [](const TempDir& d, zwtools::DistinctFiles* f) {
                                  WriteText(d.File("a"), "old\n");
                                  // A failed ASSERT leaves only this function, not the test that
                                  // called it. After the link, a and b are two names of one inode,
                                  // with no symlink to resolve.
                                  ASSERT_EQ(::link(d.File("a").c_str(), d.File("b").c_str()), 0);
                                  f->AddOutput("--output", d.File("a"));
                                  f->AddOutput("--log", d.File("b"));
                              },
                              "--output 'DIR/a' and --log 'DIR/b' are the same file"},
                    FilesCase{"OutputThroughASymlinkedDirectoryIsTheInput",
                              [](const TempDir& d, zwtools::DistinctFiles* f) {
                                  std::filesystem::create_directory(d.File("real"));
                                  WriteText(d.File("real/det.txt"), "1,-1,1,1,1,1,1\n");
                                  // The link names a directory, so the last part of the output's
                                  // path is an ordinary name and the alias sits in the middle.
                                  std::filesystem::create_directory_symlink("real", d.File("alias"));
                                  f->AddInput("--input", d.File("real/det.txt"));
                                  // The input is registered first, yet the message starts with the
                                  // output. A clash with an input has its own wording, unlike that
                                  // of two outputs.
                                  f->AddOutput("--log", d.File("alias/det.txt"));
                              },
                              "the output --log 'DIR/alias/det.txt' is the input --input 'DIR/real/det.txt'"},
                    FilesCase{"DistinctFilesGoOn",
                              [](const TempDir& d, zwtools::DistinctFiles* f) {
                                  WriteText(d.File("in"), "1,-1,1,1,1,1,1\n");
                                  WriteText(d.File("o.txt"), "old\n");
                                  f->AddInput("--input", d.File("in"));
                                  f->AddOutput("--output", d.File("o.txt"));
                                  f->AddOutput("--jsonl", d.File("o.jsonl"));
                                  // One option may give several outputs as long as the files
                                  // differ. The directory r does not exist, and the unchanged
                                  // listing shows that Check does not make it.
                                  f->AddOutput("--mot-results", d.File("r/human.txt"));
                                  f->AddOutput("--mot-results", d.File("r/cat.txt"));
                              },
                              ""},
                    FilesCase{"CharacterDevicesTakeManyWriters",
                              [](const TempDir&, zwtools::DistinctFiles* f) {
                                  // All three names are the same device, so a plain comparison of
                                  // files would refuse them. Writers to a character device do not
                                  // replace each other's file, and the run may go on.
                                  f->AddOutput("--output", "/dev/null");
                                  f->AddOutput("--jsonl", "/dev/null");
                                  f->AddOutput("--log", "/dev/null");
                              },
                              ""}),
    [](const testing::TestParamInfo<FilesCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace zwtest
