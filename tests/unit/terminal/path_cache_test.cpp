// path_cache_test.cpp - the programs of the PATH directories as completion finds them, kept
// between completions and read again when a directory changes.
//
// An allocation hook refuses each allocation of a completion in turn: the completion says
// so, and the next one finds every program again.
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "fd_helpers.h"
#include "terminal/path_cache.h"

namespace {

namespace fs = std::filesystem;
using tansy_test::put;
using tansy_test::scratch_dir;

// The programs of dir that begin with prefix, as a completion finds them through cache.
std::vector<std::string> programs(ox::path_cache &cache, const std::string &path) {
    ox::text_list names;
    EXPECT_TRUE(cache.find(path.c_str(), "", names));
    names.sort();
    return {names.begin(), names.end()};
}

void set_mtime(const std::string &dir, time_t when) {
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

TEST(PathCache, ADirectoryIsReadAgainWhenItChanges) {
    scratch_dir dir("tansy-path-cache");
    fs::create_directories("one");
    fs::create_directories("two");
    put("one/a", "", 0755);
    put("two/z", "", 0755);
    time_t long_ago = std::time(nullptr) - 3600;
    set_mtime("one", long_ago);
    ox::path_cache cache;
    EXPECT_EQ(programs(cache, "one"), std::vector<std::string>{"a"});

    put("one/b", "", 0755);
    set_mtime("one", long_ago + 1);
    EXPECT_EQ(programs(cache, "one"), (std::vector<std::string>{"a", "b"}));

    EXPECT_EQ(programs(cache, "two::one"), (std::vector<std::string>{"a", "b", "z"}));
    EXPECT_EQ(programs(cache, "two"), std::vector<std::string>{"z"});
}

TEST(PathCache, ADirectoryThatJustChangedIsNotTrustedToHaveStoppedChanging) {
    // Two changes within one tick of the file system's clock leave the same time: a
    // reading made right after the first must not hide the second.
    scratch_dir dir("tansy-path-cache");
    fs::create_directories("bin");
    put("bin/a", "", 0755);
    time_t now = std::time(nullptr);
    set_mtime("bin", now);
    ox::path_cache cache;
    EXPECT_EQ(programs(cache, "bin"), std::vector<std::string>{"a"});
    put("bin/b", "", 0755);
    set_mtime("bin", now);
    EXPECT_EQ(programs(cache, "bin"), (std::vector<std::string>{"a", "b"}));
}

// A directory read again keeps what it knew of its programs, but asks again of every entry
// that was no program, so a file made executable since is found.
TEST(PathCache, ADirectoryReadAgainAsksAgainOfWhatWasNoProgram) {
    scratch_dir dir("tansy-path-cache");
    fs::create_directories("bin");
    put("bin/prog", "", 0755);
    put("bin/data", "", 0644);
    time_t long_ago = std::time(nullptr) - 3600;
    set_mtime("bin", long_ago);
    ox::path_cache cache;
    EXPECT_EQ(programs(cache, "bin"), std::vector<std::string>{"prog"});

    ASSERT_EQ(chmod("bin/data", 0755), 0);
    put("bin/new", "", 0755);
    set_mtime("bin", long_ago + 1);
    EXPECT_EQ(programs(cache, "bin"), (std::vector<std::string>{"data", "new", "prog"}));
}

// A PATH directory replaced by another of the same name is another directory: what was
// known of the old one's programs says nothing of the new one's files.
TEST(PathCache, ADirectoryReplacedByAnotherIsReadAfresh) {
    scratch_dir dir("tansy-path-cache");
    fs::create_directories("bin");
    put("bin/prog", "", 0755);
    time_t long_ago = std::time(nullptr) - 3600;
    set_mtime("bin", long_ago);
    ox::path_cache cache;
    EXPECT_EQ(programs(cache, "bin"), std::vector<std::string>{"prog"});

    // The old directory stays, under another name, so that the new one cannot take its
    // inode number.
    fs::rename("bin", "old bin");
    fs::create_directories("bin");
    put("bin/prog", "", 0644);
    put("bin/other", "", 0755);
    set_mtime("bin", long_ago);
    EXPECT_EQ(programs(cache, "bin"), std::vector<std::string>{"other"});
}

TEST(PathCache, CompletionsLeaveNoDescriptorOpen) {
    // Each prefix matches one entry not yet looked at, for which the directory is opened.
    scratch_dir dir("tansy-path-cache");
    fs::create_directories("bin");
    for (int i = 0; i < 50; i++)
        put("bin/p" + std::to_string(100 + i), "", i % 2 ? 0755 : 0644);
    ox::path_cache cache;
    std::set<int> before = tansy_test::open_fds();
    size_t found = 0;
    for (int i = 0; i < 50; i++) {
        ox::text_list names;
        ASSERT_TRUE(cache.find("bin", "p" + std::to_string(100 + i), names));
        found += names.size();
    }
    EXPECT_EQ(found, 25u);
    EXPECT_EQ(tansy_test::open_fds(), before);
}

// What a completion of the whole PATH finds, or "<failed>".
std::vector<std::string> programs_or_failed(ox::path_cache &cache, const std::string &path) {
    ox::text_list names;
    if (!cache.find(path.c_str(), "", names))
        return {"<failed>"};
    names.sort();
    return {names.begin(), names.end()};
}

TEST(PathCache, AFailedAllocationIsReportedAndTheNextCompletionFindsEverything) {
    scratch_dir dir("tansy-path-cache");
    fs::create_directories("one");
    fs::create_directories("two");
    put("one/a", "", 0755);
    put("one/b", "", 0755);
    put("one/data", "", 0644);
    put("two/z", "", 0755);
    // Settled directories, so that what a completion learnt is used again by the next.
    time_t long_ago = std::time(nullptr) - 3600;
    set_mtime("one", long_ago);
    set_mtime("two", long_ago);
    const std::string path = "one::two";
    const std::vector<std::string> all = {"a", "b", "z"};

    // A cache that knew no PATH yet, and one that knew another PATH.
    for (const char *before : {"", "two"}) {
        long allocations = 0;
        {
            ox::path_cache cache;
            programs_or_failed(cache, before);
            AllocWindow counting;
            EXPECT_EQ(programs_or_failed(cache, path), all);
            allocations = counting.count();
        }
        ASSERT_GT(allocations, 0);
        for (long fail = 0; fail < allocations; fail++) {
            AllocWindow window(fail);
            {
                ox::path_cache cache;
                programs_or_failed(cache, before);
                hook.count = 0;
                EXPECT_EQ(programs_or_failed(cache, path), std::vector<std::string>{"<failed>"})
                    << "allocation " << fail << " refused, after PATH '" << before << "'";
                EXPECT_EQ(programs_or_failed(cache, path), all)
                    << "allocation " << fail << " refused, after PATH '" << before << "'";
            }
            window.close();
            EXPECT_EQ(window.live(), 0u) << "allocation " << fail << " refused";
        }
    }
}

} // namespace
