#include "AtomicOutputFile.h"

#include <gtest/gtest.h>

#include "ToolProcess.h"

namespace {

TEST(AtomicOutputFile, AppearsOnlyOnCommit) {
    zwtest::TempDir dir;
    const std::string path = dir.File("out.txt");
    zwtools::AtomicOutputFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    std::fputs("rows\n", file.Stream());
    EXPECT_FALSE(zwtest::Exists(path));
    EXPECT_EQ(dir.List().size(), 1u);  // the hidden temporary
    ASSERT_TRUE(file.Commit(&error)) << error;
    EXPECT_EQ(zwtest::ReadText(path), "rows\n");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.txt"});
}

TEST(AtomicOutputFile, DiscardKeepsThePreviousFile) {
    zwtest::TempDir dir;
    const std::string path = dir.File("out.txt");
    zwtest::WriteText(path, "old\n");
    {
        zwtools::AtomicOutputFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, &error)) << error;
        std::fputs("half", file.Stream());
    }  // destroyed without commit
    EXPECT_EQ(zwtest::ReadText(path), "old\n");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.txt"});
}

TEST(AtomicOutputFile, FailsForAMissingDirectoryOrNoName) {
    zwtest::TempDir dir;
    zwtools::AtomicOutputFile file;
    std::string error;
    EXPECT_FALSE(file.Open(dir.File("no/such/out.txt"), &error));
    EXPECT_NE(error.find("no/such/out.txt"), std::string::npos) << error;
    EXPECT_FALSE(file.Open(dir.Path() + "/", &error));
    EXPECT_EQ(file.Stream(), nullptr);
    EXPECT_FALSE(file.Commit(&error));
}

}  // namespace
