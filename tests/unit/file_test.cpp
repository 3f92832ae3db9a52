// file_test.cpp - unit tests of the openers behind `<`, `>` and `>>`.
//
// Each test runs in a fresh directory with a known creation mask, and checks that no
// descriptor is left open beyond the ones the test received and closed.
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fd_helpers.h"
#include "tansy.h"

namespace fs = std::filesystem;

namespace {

using tansy_test::content_of;
using tansy_test::open_fds;
using tansy_test::put;

// The mask 07777 drops the file type bits and keeps the permission, set-id and sticky bits, so a
// result compares directly with an octal literal. If stat fails, the zeroed struct makes the
// result 0.
mode_t mode_of(const std::string &name) {
    struct stat st {};
    EXPECT_EQ(::stat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

// One write call must take the whole text; a short count fails the test. The assertion returns
// from this helper only, so the calling test runs on.
void write_all(int fd, const std::string &text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
}

// The scratch directory is a member, so it is entered before SetUp and removed after TearDown, and
// relative names in the tests resolve inside it.
class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_mask_ = ::umask(022);
        // The listing also holds the descriptor used to read /proc/self/fd. It takes the lowest
        // free number in both snapshots, so the sets match when nothing was left open.
        fds_before_ = open_fds();
    }
    void TearDown() override {
        EXPECT_EQ(open_fds(), fds_before_) << "a descriptor was left open";
        ::umask(old_mask_);
    }

    tansy_test::scratch_dir scratch_{"tansy-file"};
    mode_t old_mask_ = 022;
    std::set<int> fds_before_;
};

TEST_F(FileTest, ReadableGivesAReadOnlyDescriptorAtTheStart) {
    put("in", "hello\n");
    int fd = ox_file_is_readable("in");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    // Zeroed beyond the 6 bytes read, so the buffer is a terminated string for the comparison.
    char buf[16] = {};
    EXPECT_EQ(::read(fd, buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "hello\n");
    ::close(fd);
}

// The message follows the step that failed, not the system's reason: a directory opens
// for reading and fails the probe, an output path through a missing directory fails to open.
TEST_F(FileTest, FailuresGiveMinusOneAndTheirMessage) {
    ASSERT_TRUE(fs::create_directory("sub"));
    struct Case {
        int (*open)(const char *);
        const char *path;
        const char *message;
    };
    const Case cases[] = {
        {ox_file_is_readable, "missing", "tansy: missing: No such file or directory\n"},
        {ox_file_is_readable, "nodir/x", "tansy: nodir/x: No such file or directory\n"},
        {ox_file_is_readable, "sub", "tansy: sub: Permission denied\n"},
        {ox_file_is_writable, "sub", "tansy: sub: Permission denied\n"},
        {ox_file_is_writable, "nodir/x", "tansy: nodir/x: Permission denied\n"},
        {ox_file_is_appendable, "sub", "tansy: sub: Permission denied\n"},
        {ox_file_is_appendable, "nodir/x", "tansy: nodir/x: Permission denied\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ::testing::internal::CaptureStderr();
        // A failed opener hands over nothing to close; a descriptor it kept would show up in
        // TearDown.
        EXPECT_EQ(c.open(c.path), -1);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    }
    EXPECT_FALSE(fs::exists("nodir"));
}

TEST_F(FileTest, UnreadableFileIsReportedAsMissing) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    // Mode 0200 lets the owner write but not read, so the file exists and yet opening it for
    // reading is refused.
    put("secret", "x", 0200);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ox_file_is_readable("secret"), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tansy: secret: No such file or directory\n");
}

TEST_F(FileTest, WritableCreatesWithTheMaskedModeAndEmptiesExistingFiles) {
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        // The mask counts only when a file is created. Without the removal, the second pass would
        // find the 0644 file of the first instead of getting 0644 & ~077 = 0600.
        fs::remove("new");
        int fd = ox_file_is_writable("new");
        ASSERT_GE(fd, 0);
        EXPECT_EQ(mode_of("new"), 0644 & ~mask);
        write_all(fd, "data");
        ::close(fd);
        EXPECT_EQ(content_of("new"), "data");
    }
    ::umask(022);
    // Mode 0600 differs from the 0644 a new file would get under mask 022, so a changed mode would
    // show.
    put("old", "previous content", 0600);
    int fd = ox_file_is_writable("old");
    ASSERT_GE(fd, 0);
    // Checked before anything is written: opening alone has emptied the file.
    EXPECT_EQ(content_of("old"), "");
    EXPECT_EQ(mode_of("old"), 0600);
    ::close(fd);
}

TEST_F(FileTest, AppendableKeepsContentAndModeAndCreatesMissingFiles) {
    put("log", "one\n", 0600);
    int fd = ox_file_is_appendable("log");
    ASSERT_GE(fd, 0);
    ::lseek(fd, 0, SEEK_SET); // appending ignores the offset
    write_all(fd, "two\n");
    ::close(fd);
    EXPECT_EQ(content_of("log"), "one\ntwo\n");
    EXPECT_EQ(mode_of("log"), 0600);

    ::umask(027);
    fd = ox_file_is_appendable("fresh");
    ASSERT_GE(fd, 0);
    // 0644 & ~027 = 0640. TearDown puts the mask back.
    EXPECT_EQ(mode_of("fresh"), 0640);
    ::close(fd);
}

// A redirection reaches its command through dup2 alone: the file itself is never inherited
// by a program, whichever opener made it.
TEST_F(FileTest, EveryOpenerGivesACloseOnExecDescriptor) {
    // Only the readable opener needs its file beforehand; the other two create theirs.
    put("in", "x");
    const struct {
        const char *what;
        int (*open)(const char *);
        const char *path;
    } openers[] = {{"readable", ox_file_is_readable, "in"},
                   {"writable", ox_file_is_writable, "out"},
                   {"appendable", ox_file_is_appendable, "log"}};
    for (const auto &o : openers) {
        int fd = o.open(o.path);
        ASSERT_GE(fd, 0) << o.what;
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << o.what;
        ::close(fd);
    }
}

TEST_F(FileTest, ExecutableFollowsAccess) {
    ASSERT_TRUE(fs::create_directory("sub"));
    put("script", "#!/bin/sh\n", 0755);
    put("plain", "text", 0644);
    // For a directory, execute permission means search permission, so a 1 does not prove that the
    // path can be run as a program.
    EXPECT_EQ(ox_file_is_executable("sub"), 1);
    EXPECT_EQ(ox_file_is_executable("script"), 1);
    EXPECT_EQ(ox_file_is_executable("plain"), 0);
    EXPECT_EQ(ox_file_is_executable("missing"), 0);
}

} // namespace
