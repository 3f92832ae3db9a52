// history_file_test.cpp - the lock and the cut of the history file, called directly.
//
// The races between sessions are shown at a terminal (tests/e2e/history_test.cpp); here the
// same steps are taken one after another, so that each case is the same on every run: a
// file replaced under a session that held it, a cut that cannot be written, what a lock
// refuses to take.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fd_helpers.h"
#include "terminal/history_cut.h"
#include "terminal/history_lock.h"

namespace {

namespace fs = std::filesystem;
using tansy_test::content_of;
using tansy_test::put;
using tansy_test::scratch_dir;

class HistoryFile : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_) << std::strerror(errno); }

    // The working directory while the case runs, made before it is opened below.
    scratch_dir scratch_{"tansy-history"};
    ox::unique_fd dir_{open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};

    static ino_t ino_of(const char *name) {
        struct stat st {};
        return stat(name, &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(HistoryFile, ALockTakenAgainFollowsAFileReplacedSinceToTheNewOne) {
    put("history", "old\n", 0600);
    ox::locked_history held = ox::lock_history(dir_.get(), "history", true);
    ASSERT_EQ(held.fault, ox::history_fault::none);
    ox::unlock_history(held);
    // Another session's cut puts a new file in its place while this one holds the old.
    put("history.new", "old\ncut\n", 0600);
    ASSERT_EQ(rename("history.new", "history"), 0);
    ox::locked_history again = ox::lock_history(dir_.get(), "history", true, std::move(held));
    ASSERT_EQ(again.fault, ox::history_fault::none);
    EXPECT_EQ(again.st.st_ino, ino_of("history"));
    ASSERT_EQ(write(again.fd.get(), "mine\n", 5), 5);
    EXPECT_EQ(content_of("history"), "old\ncut\nmine\n");
}

// What the lock refuses, without waiting and without following anything.
struct refusal_case {
    const char *what;
    void (*lay_out)();
    ox::history_fault fault;
    int err;
};

void PrintTo(const refusal_case &c, std::ostream *os) {
    *os << c.what;
}

class LockRefuses : public HistoryFile, public testing::WithParamInterface<refusal_case> {};

TEST_P(LockRefuses, WhatIsNotAPrivateRegularFile) {
    const refusal_case &c = GetParam();
    c.lay_out();
    ox::locked_history got = ox::lock_history(dir_.get(), "history", true);
    EXPECT_EQ(got.fault, c.fault) << c.what;
    EXPECT_EQ(got.err, c.err) << c.what << ": " << std::strerror(got.err);
    EXPECT_FALSE(got.fd) << c.what;
    EXPECT_EQ(content_of("victim"), "<missing>") << c.what << ": a file was written";
}

INSTANTIATE_TEST_SUITE_P(
    History, LockRefuses,
    testing::Values(refusal_case{"a FIFO", [] { mkfifo("history", 0600); },
                                 ox::history_fault::not_regular, 0},
                    refusal_case{"a file others may read", [] { put("history", "", 0640); },
                                 ox::history_fault::open_to_others, 0},
                    refusal_case{"a file others may write", [] { put("history", "", 0602); },
                                 ox::history_fault::open_to_others, 0},
                    refusal_case{"a link", [] { symlink("victim", "history"); },
                                 ox::history_fault::error, ELOOP}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(HistoryFile, ACutKeepsTheNewestLinesAndTheAddedOnes) {
    put("history", "1\n2\n3\n4\n", 0600);
    // A cut left behind by a session killed in the middle of one is no obstacle.
    put("history.cut", "stale\n", 0600);
    struct stat st {};
    std::string old = content_of("history");
    ASSERT_EQ(ox::cut_history(dir_.get(), "history", old, "5\n", 2, st), 0);
    EXPECT_EQ(content_of("history"), "3\n4\n5\n");
    EXPECT_EQ(st.st_ino, ino_of("history"));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists("history.cut"));
}

TEST_F(HistoryFile, ACutThatCannotReplaceTheFileLeavesItAndNothingElse) {
    // A directory in the file's place refuses the rename at the very end.
    fs::create_directories("history/inside");
    struct stat st {};
    EXPECT_NE(ox::cut_history(dir_.get(), "history", "1\n2\n", "3\n", 1, st), 0);
    EXPECT_TRUE(fs::is_directory("history/inside"));
    EXPECT_FALSE(fs::exists("history.cut"));
}

// The newest lines of a text, as the cut and the reading of the file count them.
struct newest_case {
    const char *text;
    size_t keep;
    const char *newest;
};

class NewestLines : public testing::TestWithParam<newest_case> {};

TEST_P(NewestLines, CountFromTheEnd) {
    const newest_case &c = GetParam();
    EXPECT_EQ(ox::newest_lines(c.text, c.keep), c.newest) << c.text << " keeping " << c.keep;
}

INSTANTIATE_TEST_SUITE_P(
    History, NewestLines,
    testing::Values(newest_case{"a\nb\nc\n", 2, "b\nc\n"}, newest_case{"a\nb\nc\n", 3, "a\nb\nc\n"},
                    newest_case{"a\nb\nc\n", 9, "a\nb\nc\n"}, newest_case{"a\nb\nc\n", 0, ""},
                    newest_case{"a\n\n\nb\n", 2, "\nb\n"},
                    newest_case{"a\nb\nno newline", 1, "no newline"},
                    newest_case{"a\nb\nno newline", 2, "b\nno newline"}, newest_case{"", 5, ""}));

} // namespace
