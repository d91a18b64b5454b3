/*
 * Runs the output writer against real files, links, devices, FIFOs and processes inside temporary
 * directories. The first tests call Open, Stream and Commit directly; most later ones use a helper
 * that performs all three and returns an outcome, so that a test only prepares a path and inspects
 * what is left behind. Directory listings are compared along with contents, because a leftover
 * temporary counts as a failure even when the data is right. Tests that need another user, a
 * signal or a file lock fork children, which report through exit statuses or pipes.
 */
#include "AtomicOutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include "ToolProcess.h"

namespace {

// Before Commit the listing has one entry although the output name does not exist, so the data is
// being collected in the output's own directory.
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

// The inner scope is what triggers the discard: the checks must follow its closing brace, when the
// destructor has run.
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

// Uses one object for both attempts, so a failed Open has to leave it fit for another. The
// trailing slash gives an existing directory with no file name after it. Afterwards Stream is null
// and Commit reports failure.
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

namespace zwtest {
namespace {

// Result of one write attempt; error is empty when ok is true.
struct Outcome {
    bool ok;
    std::string error;
};

// Opens, writes and commits in one go, returning the message of the first step that fails. The
// result of fputs is not examined, so a failed write has to surface in Commit. The file object is
// local, so its destructor has run before a caller looks at the directory. The inputs are paths
// the output must not coincide with.
Outcome WriteNew(const std::string& path, const std::vector<std::string>& inputs = {}) {
    zwtools::AtomicOutputFile file;
    std::string error;
    if (!file.Open(path, inputs, &error)) return {false, error};
    std::fputs("new\n", file.Stream());
    if (!file.Commit(&error)) return {false, error};
    return {true, ""};
}

// Follows symlinks, so it describes the final target. A failure is recorded without stopping the
// test, and the zeroed struct is returned.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Does not follow a final symlink, which lets a test tell a surviving link from a regular file put
// in its place.
struct stat LstatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Reads a FIFO on a thread of its own while the writer runs.
class FifoReader {
public:
    explicit FifoReader(std::string path) : path_(std::move(path)), thread_([this] { text_ = ReadText(path_); }) {}
    // Joins before touching text_, because the thread writes it. Call it exactly once: a second
    // join throws, and destroying a thread that is still joinable terminates the process.
    std::string Finish() {
        thread_.join();
        return text_;
    }

private:
    std::string path_;
    std::string text_;
    // Declared last so that path_ and text_ are constructed before the thread starts using them.
    std::thread thread_;
};

// Takes the effective user id, the one that counts for operations such as chown and mknod.
bool IsRoot() {
    return ::geteuid() == 0;
}

// Every kind of target the tools may be pointed at, with what writing "new\n"
// to it must give. "old\n" marks data that must survive.
TEST(AtomicOutputFileTargets, EachKindOfPathGetsItsOwnTreatment) {
    // One row of the table: setUp prepares the directory, the write runs, then check inspects the
    // same directory. A failing ASSERT inside a check returns from that lambda only, so the
    // remaining rows still run.
    struct Case {
        const char* name;
        bool rootOnly;
        std::function<std::string(TempDir&)> setUp;  // returns the output path
        std::function<void(TempDir&, const Outcome&)> check;
    };
    const std::vector<Case> cases = {
        {"missing file is created with the umask's mode", false, [](TempDir& d) { return d.File("out"); },
         [](TempDir& d, const Outcome& r) {
             ASSERT_TRUE(r.ok) << r.error;
             EXPECT_EQ(ReadText(d.File("out")), "new\n");
             // The umask can only be read by setting it, so it is cleared and put back at once.
             // With a umask of 022 the expected mode is 0666 & ~022 = 0644.
             const mode_t mask = ::umask(0);
             ::umask(mask);
             EXPECT_EQ(StatOf(d.File("out")).st_mode & 07777, 0666 & ~mask);
         }},
        {"regular file is replaced keeping its mode", false,
         [](TempDir& d) {
             WriteText(d.File("out"), "old\n");
             ::chmod(d.File("out").c_str(), 0640);
             return d.File("out");
         },
         [](TempDir& d, const Outcome& r) {
             ASSERT_TRUE(r.ok) << r.error;
             EXPECT_EQ(ReadText(d.File("out")), "new\n");
             // Under the common umask 022 a newly created file would have 0644, so 0640 shows that
             // the mode was carried over from the old file.
             EXPECT_EQ(StatOf(d.File("out")).st_mode & 07777, 0640u);
             EXPECT_EQ(d.List(), std::vector<std::string>{"out"});
         }},
        {"private file of another owner stays private and theirs", true,
         [](TempDir& d) {
             WriteText(d.File("out"), "old\n");
             // Different numbers for user and group, so that swapping the two would be noticed.
             // Giving a file away needs root, hence the rootOnly flag.
             EXPECT_EQ(::chown(d.File("out").c_str(), 1234, 2345), 0);
             ::chmod(d.File("out").c_str(), 0600);
             return d.File("out");
         },
         [](TempDir& d, const Outcome& r) {
             ASSERT_TRUE(r.ok) << r.error;
             const struct stat st = StatOf(d.File("out"));
             EXPECT_EQ(st.st_mode & 07777, 0600u);
             EXPECT_EQ(st.st_uid, 1234u);
             EXPECT_EQ(st.st_gid, 2345u);
             EXPECT_EQ(ReadText(d.File("out")), "new\n");
         }},
        {"symlink to a regular file: target replaced, link kept", false,
         [](TempDir& d) {
             ::mkdir(d.File("real").c_str(), 0755);
             WriteText(d.File("real/target"), "old\n");
             // The link text is relative, so it resolves against the directory holding the link.
             // The target sits in another directory, which separates replacing the target from
             // replacing the link.
             EXPECT_EQ(::symlink("real/target", d.File("link").c_str()), 0);
             return d.File("link");
         },
         [](TempDir& d, const Outcome& r) {
             ASSERT_TRUE(r.ok) << r.error;
             EXPECT_TRUE(S_ISLNK(LstatOf(d.File("link")).st_mode));
             EXPECT_EQ(ReadText(d.File("real/target")), "new\n");
             // Only top-level names are listed, so this shows that no temporary stayed beside the
             // link.
             EXPECT_EQ(d.List(), (std::vector<std::string>{"link", "real"}));
         }},
        {"dangling symlink: its target is created", false,
         [](TempDir& d) {
             // Nothing called "made" exists yet, so the name to create can only come from the text
             // of the link.
             EXPECT_EQ(::symlink("made", d.File("link").c_str()), 0);
             return d.File("link");
         },
         [](TempDir& d, const Outcome& r) {
             ASSERT_TRUE(r.ok) << r.error;
             EXPECT_TRUE(S_ISLNK(LstatOf(d.File("link")).st_mode));
             EXPECT_EQ(ReadText(d.File("made")), "new\n");
         }},
        {"same file as an input is refused untouched", false,
         [](TempDir& d) {
             // The loop below passes this very path as an input, which makes this the row where
             // output and input coincide.
             WriteText(d.File("in"), "old\n");
             return d.File("in");
         },
         [](TempDir& d, const Outcome& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_NE(r.error.find("is the input"), std::string::npos) << r.error;
             EXPECT_EQ(ReadText(d.File("in")), "old\n");
             EXPECT_EQ(d.List(), std::vector<std::string>{"in"});
         }},
        {"hard-linked file is refused, both names keep the data", false,
         [](TempDir& d) {
             WriteText(d.File("out"), "old\n");
             // Gives the same inode a second name. Replacing "out" would leave "other" with the
             // old data and split the pair, so the write must be refused.
             EXPECT_EQ(::link(d.File("out").c_str(), d.File("other").c_str()), 0);
             return d.File("out");
         },
         [](TempDir& d, const Outcome& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_NE(r.error.find("hard links"), std::string::npos) << r.error;
             EXPECT_EQ(ReadText(d.File("out")), "old\n");
             EXPECT_EQ(d.List(), (std::vector<std::string>{"other", "out"}));
         }},
        {"directory is refused", false,
         [](TempDir& d) {
             ::mkdir(d.File("sub").c_str(), 0755);
             return d.File("sub");
         },
         [](TempDir& d, const Outcome& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_NE(r.error.find("is a directory"), std::string::npos) << r.error;
             EXPECT_EQ(d.List(), std::vector<std::string>{"sub"});
         }},
        {"missing parent names the cause", false, [](TempDir& d) { return d.File("no/such/out"); },
         [](TempDir& d, const Outcome& r) {
             EXPECT_FALSE(r.ok);
             // Compares with strerror rather than a fixed text, so the check follows the C
             // library's own wording.
             EXPECT_NE(r.error.find(std::strerror(ENOENT)), std::string::npos) << r.error;
             EXPECT_TRUE(d.List().empty());
         }},
        {"character device is written in place, not replaced", true,
         [](TempDir& d) {
             // Creates a null device node in the temporary directory, so a wrong replacement would
             // hit this node and not the one in /dev.
             EXPECT_EQ(::mknod(d.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             return d.File("null");
         },
         [](TempDir& d, const Outcome& r) {
             ASSERT_TRUE(r.ok) << r.error;
             const struct stat st = LstatOf(d.File("null"));
             EXPECT_TRUE(S_ISCHR(st.st_mode));
             // The node must still be a device with the same numbers; a rename over it would have
             // left a regular file.
             EXPECT_EQ(st.st_rdev, makedev(1, 3));
             EXPECT_EQ(d.List(), std::vector<std::string>{"null"});
         }},
        {"full device: the write error names its cause", true,
         [](TempDir& d) {
             // A full device fails writes with ENOSPC. The few bytes written fit in the stdio
             // buffer, so the error appears only when the stream is flushed, after fputs has
             // returned.
             EXPECT_EQ(::mknod(d.File("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
             return d.File("full");
         },
         [](TempDir& d, const Outcome& r) {
             EXPECT_FALSE(r.ok);
             EXPECT_NE(r.error.find(std::strerror(ENOSPC)), std::string::npos) << r.error;
             EXPECT_TRUE(S_ISCHR(LstatOf(d.File("full")).st_mode));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && !IsRoot()) continue;
        TempDir dir;
        const std::string path = c.setUp(dir);
        // "in" exists in just one row, so the others also show that a missing input and "-" do not
        // cause a refusal by themselves.
        const std::vector<std::string> inputs = {dir.File("in"), "-"};
        c.check(dir, WriteNew(path, inputs));
    }
}

TEST(AtomicOutputFileTargets, FifoAndSymlinkToFifoAreWrittenInPlace) {
    for (const bool viaLink : {false, true}) {
        SCOPED_TRACE(viaLink ? "symlink to FIFO" : "FIFO");
        TempDir dir;
        ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
        std::string path = dir.File("fifo");
        if (viaLink) {
            ASSERT_EQ(::symlink("fifo", dir.File("link").c_str()), 0);
            path = dir.File("link");
        }
        // Opening a FIFO for writing normally waits for a reader, so the reading thread has to be
        // started before the write.
        FifoReader reader(dir.File("fifo"));
        const Outcome r = WriteNew(path);
        // Finish comes before the ASSERT on purpose: leaving the test early with the thread
        // unjoined would terminate the whole process.
        EXPECT_EQ(reader.Finish(), "new\n");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(S_ISFIFO(LstatOf(dir.File("fifo")).st_mode));
        if (viaLink) {
            EXPECT_TRUE(S_ISLNK(LstatOf(path).st_mode));
        }
    }
}

TEST(AtomicOutputFileTargets, DashIsStandardOutput) {
    TempDir dir;
    const std::string capture = dir.File("stdout");
    // Empties the stdio buffer first, or earlier test output would end up in the capture file
    // after the descriptor is switched.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    const Outcome written = WriteNew("-");
    // Standard output as the same file as an input is refused too.
    const Outcome refused = WriteNew("-", {capture});
    // Flushes while descriptor 1 still points at the capture file, so that nothing written above
    // slips out to the real output. The checks wait until the descriptor is restored, which keeps
    // their messages out of the capture.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ASSERT_TRUE(written.ok) << written.error;
    // Exactly one "new\n" also proves that the refused second write added nothing.
    EXPECT_EQ(ReadText(capture), "new\n");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("standard output"), std::string::npos) << refused.error;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"stdout"});
}

// /dev/stdout and the like name a descriptor: written through it, so an
// append-mode file behind it is appended to, not replaced.
TEST(AtomicOutputFileTargets, DescriptorNamesWriteThroughTheDescriptor) {
    TempDir dir;
    const std::string path = dir.File("log");
    WriteText(path, "old\n");
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // Remembered to show later that the same file was written to: a replacement would bring a new
    // inode.
    const ino_t inode = StatOf(path).st_ino;
    for (const std::string& name : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
        SCOPED_TRACE(name);
        const Outcome r = WriteNew(name);
        EXPECT_TRUE(r.ok) << r.error;
    }
    ::close(fd);
    // Each of the two names adds one "new\n" after the old line, so neither pass truncated the
    // file or wrote at its start.
    EXPECT_EQ(ReadText(path), "old\nnew\nnew\n");
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"log"});
    // The descriptor was closed above, so its number no longer names anything open and the write
    // must fail with EBADF.
    const Outcome closed = WriteNew("/dev/fd/" + std::to_string(fd));
    EXPECT_FALSE(closed.ok);
    EXPECT_NE(closed.error.find(std::strerror(EBADF)), std::string::npos) << closed.error;
}

// The directory's permissions decide; root would pass them, so a child
// process drops to an unprivileged user first when needed.
TEST(AtomicOutputFileTargets, ReadOnlyDirectoryRefusesWithTheCause) {
    TempDir dir;
    ::mkdir(dir.File("ro").c_str(), 0555);
    WriteText(dir.File("ro/out"), "old\n");  // as root this works despite the mode
    if (!IsRoot()) {
        const Outcome r = WriteNew(dir.File("ro/out"));
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(std::strerror(EACCES)), std::string::npos) << r.error;
        return;
    }
    // Lets other users pass through the temporary directory. Otherwise the child could be stopped
    // here and not by the read-only directory under test.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Status 3 marks a failure to drop privileges, apart from 0 for a write that succeeded
        // and 1 for a refusal.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const Outcome r = WriteNew(dir.File("ro/out"));
        (void)!::write(pipeFds[1], r.error.data(), r.error.size());
        ::_exit(r.ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string error;
    char buffer[256];
    // Reads until end of file, which arrives only once every write end is closed; that is why the
    // parent closes its own copy above. Draining the pipe before waitpid also means the child
    // cannot be stuck on a full pipe.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "cannot become an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(error.find(std::strerror(EACCES)), std::string::npos) << error;
    EXPECT_EQ(ReadText(dir.File("ro/out")), "old\n");
    EXPECT_EQ(dir.List(), std::vector<std::string>{"ro"});
}

// A run killed while writing leaves neither a temporary file nor a damaged
// previous output. The child is stopped while its output is open.
TEST(AtomicOutputFileSignals, InterruptedRunLeavesOnlyTheOldOutput) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const std::string path = dir.File("out");
        WriteText(path, "old\n");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The limit is set in the child alone, so the test process keeps its own.
            const struct rlimit noCore { 0, 0 };
            ::setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT would dump one
            zwtools::AtomicOutputFile file;
            std::string error;
            if (!file.Open(path, &error)) ::_exit(3);
            std::fputs("half", file.Stream());
            // Pushes the partial data out of the stdio buffer, so the signal strikes when the
            // temporary file really has content.
            std::fflush(file.Stream());
            ::raise(signal);
            ::_exit(4);  // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // If the child exited instead, the status tells why: 3 means Open failed, 4 means the
        // signal did not end the process.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        // The process must still die of the same signal, so any cleanup on the way may not turn it
        // into a normal exit.
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"out"});
        EXPECT_EQ(ReadText(path), "old\n");
    }
}

// What SIGKILL leaves: the next run writing the same output removes the
// temporary files that are provably stale and no other.
TEST(AtomicOutputFileSignals, NextRunRemovesOnlyProvablyStaleTemporaries) {
    TempDir dir;
    const std::string path = dir.File("out");
    // A pid that has certainly ended: a child that exited and was reaped.
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    // A live process holding the lock on its temporary file.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Carries the dead pid and is made old below, so the lock is the one thing that protects it.
    const std::string locked = dir.File(".out.tmp." + std::to_string(dead) + ".locked");
    WriteText(locked, "in use\n");
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(locked.c_str(), O_RDONLY);
        // The lock lasts as long as the open file does, so the child keeps the descriptor and
        // pauses until it is killed.
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        (void)::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has sent its byte, which it does only after taking the lock. Without
    // this wait the cleanup could run before the file is locked.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    // Sets access and modification time back by the given number of seconds.
    const auto age = [](const std::string& name, time_t seconds) {
        struct timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    };
    const std::string deadPid = std::to_string(dead);
    // The one file that meets every condition. The names after it each miss one: fresh is recent,
    // alive carries a running pid, other belongs to a different output, and odd has a suffix of
    // five characters where this one has six.
    const std::string stale = dir.File(".out.tmp." + deadPid + ".a1B2c3");
    const std::string fresh = dir.File(".out.tmp." + deadPid + ".fresh1");
    const std::string alive = dir.File(".out.tmp.1.live01");  // pid 1 never ends
    const std::string other = dir.File(".other.tmp." + deadPid + ".a1B2c3");
    const std::string odd = dir.File(".out.tmp." + deadPid + ".short");
    for (const std::string& name : {stale, fresh, alive, other, odd}) WriteText(name, "half");
    // Ageing follows the writes, since writing would renew the modification time. The fresh file
    // is left out deliberately.
    for (const std::string& name : {stale, alive, other, odd, locked}) age(name, 3600);

    // Six candidates are present, counting the locked one, and only one may be removed.
    EXPECT_EQ(zwtools::AtomicOutputFile::RemoveStaleTempFiles(path), 1);
    EXPECT_FALSE(Exists(stale));
    for (const std::string& kept : {fresh, alive, other, odd, locked}) EXPECT_TRUE(Exists(kept)) << kept;

    // Once its holder is gone, the locked one is stale too, and opening the
    // output cleans it up.
    ::kill(holder, SIGKILL);
    // Waiting for the killed child makes sure that its descriptor is closed and the lock released
    // before the next write looks for stale files.
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_EQ(WriteNew(path).ok, true);
    EXPECT_FALSE(Exists(locked));
    EXPECT_TRUE(Exists(fresh));
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace zwtest
