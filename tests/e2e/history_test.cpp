// history_test.cpp - the history file where it is shared, attacked, turned off or cannot be
// written: two sessions at once at the limit, a full file system, files and links that
// another user put in place, paths that hold no regular file, a missing HOME and a file
// that can only be read.
//
// Every case runs the shell on a pseudo-terminal with everything it writes inside its
// sandbox. The cases that need another user's files give them to uid 65534 and run only as
// root; the cases that need a small or read-only file system mount it in a user and mount
// namespace of their own (unshare -rm) and are skipped, saying why, where that is refused.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "at_terminal.h"
#include "driver.h"

using tansy_test::count;
using tansy_test::Options;
using tansy_test::Result;
using tansy_test::Sandbox;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;
// For chown: the group stays as it is.
constexpr gid_t kSameGroup = static_cast<gid_t>(-1);

// A run on a dumb terminal, whose history file stays in the sandbox unless the case moves it.
Options at_terminal(const Sandbox &s) {
    Options o = tansy_test::at_terminal(s, "", "dumb");
    o.timeout_ms = 10000;
    return o;
}

// Sets the variable key of the shell's environment to value, or takes it out for none.
void set_env(Options &o, const std::string &key, const char *value) {
    std::erase_if(o.env, [&](const std::string &e) { return e.starts_with(key + "="); });
    if (value != nullptr)
        o.env.push_back(key + "=" + value);
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::string numbered(const std::string &prefix, int from, int to) {
    std::string text;
    for (int i = from; i <= to; i++)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

// The exit status of argv run to its end, with nothing on the terminal; 127 when it cannot
// start.
int run_command(const std::vector<std::string> &argv) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Whether this system lets a test mount file systems of its own in a private namespace.
bool private_mounts_work(const Sandbox &s) {
    fs::create_directories(s.path("probe"));
    return run_command({"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$0\"",
                        s.path("probe")}) == 0;
}

// The warning for the file at path, as the terminal shows it.
std::string warning(const std::string &path, const std::string &why) {
    return "tansy: history file " + path + ": " + why + "\r\n";
}

// A path that holds no regular file is the user's way to keep no history: no word, no
// wait, and nothing made.
struct quiet_case {
    const char *what;
    const char *named;   // TANSY_HISTFILE, under the sandbox unless absolute; null for none
    const char *fifo;    // a FIFO made at this path under the sandbox first, or null
    const char *link_to; // TANSY_HISTFILE is the user's own link to this, or null
};

void PrintTo(const quiet_case &c, std::ostream *os) {
    *os << c.what;
}

class QuietlyOff : public testing::TestWithParam<quiet_case> {};

TEST_P(QuietlyOff, NoWordAndNoWait) {
    const quiet_case &c = GetParam();
    Sandbox s;
    Options o = at_terminal(s);
    o.timeout_ms = 5000;
    if (c.fifo != nullptr) {
        fs::create_directories(s.path(c.fifo).substr(0, s.path(c.fifo).rfind('/')));
        ASSERT_EQ(mkfifo(s.path(c.fifo).c_str(), 0600), 0) << std::strerror(errno);
    }
    if (c.link_to != nullptr) {
        fs::create_symlink(c.link_to, s.path("link"));
        o.env.push_back("TANSY_HISTFILE=" + s.path("link"));
    } else if (c.named != nullptr)
        o.env.push_back(std::string("TANSY_HISTFILE=") +
                        (c.named[0] == '/' ? c.named : s.path(c.named)));
    Result r = s.run("echo ran\n\x04", o);
    EXPECT_FALSE(r.timed_out) << c.what << "\n" << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("ran \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("tansy:"), std::string::npos) << c.what << "\n" << r.out;
    if (c.fifo != nullptr) {
        EXPECT_TRUE(fs::is_fifo(s.path(c.fifo))) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    History, QuietlyOff,
    testing::Values(quiet_case{"TANSY_HISTFILE=/dev/null", "/dev/null", nullptr, nullptr},
                    quiet_case{"a FIFO named in TANSY_HISTFILE", "fifo", "fifo", nullptr},
                    quiet_case{"a FIFO at the usual place", nullptr, "state/tansy/history",
                               nullptr},
                    quiet_case{"the user's link to /dev/null", nullptr, nullptr, "/dev/null"}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

// What the shell finds at the file's place and refuses, with one warning, writing nothing
// anywhere and running every line.
struct refused_case {
    const char *what;
    bool needs_root; // another user's file or link must be made
    void (*lay_out)(const Sandbox &s, Options &o);
    const char *shown; // the path in the warning, under the sandbox
    const char *why;
};

void PrintTo(const refused_case &c, std::ostream *os) {
    *os << c.what;
}

// The file the attacker wants written or read: it must stay as it is.
void lay_out_victim(const Sandbox &s) {
    s.write("victim", "the victim's own file\n", 0600);
}

// XDG_STATE_HOME in a directory that everyone may write, as /tmp.
void lay_out_shared(const Sandbox &s, Options &o) {
    fs::create_directories(s.path("shared"));
    chmod(s.path("shared").c_str(), 01777);
    set_env(o, "XDG_STATE_HOME", s.path("shared").c_str());
    lay_out_victim(s);
}

// The shared place with a tansy directory of the given owner and mode already in it.
void lay_out_tansy_dir(const Sandbox &s, Options &o, uid_t owner, mode_t mode) {
    lay_out_shared(s, o);
    fs::create_directories(s.path("shared/tansy"));
    chmod(s.path("shared/tansy").c_str(), mode);
    ASSERT_EQ(chown(s.path("shared/tansy").c_str(), owner, kSameGroup), 0) << std::strerror(errno);
}

const refused_case kRefused[] = {
    {"a directory of another user's, open to all", true,
     [](const Sandbox &s, Options &o) { lay_out_tansy_dir(s, o, kOtherUser, 0777); },
     "shared/tansy/history", "its directory belongs to another user"},
    {"the user's own directory, open to all", false,
     [](const Sandbox &s, Options &o) { lay_out_tansy_dir(s, o, geteuid(), 0777); },
     "shared/tansy/history", "its directory can be written by others"},
    {"a file of another user's, open to all", true,
     [](const Sandbox &s, Options &o) {
         lay_out_tansy_dir(s, o, geteuid(), 0700);
         s.write("shared/tansy/history", "", 0666);
         ASSERT_EQ(chown(s.path("shared/tansy/history").c_str(), kOtherUser, kSameGroup), 0);
     },
     "shared/tansy/history", "belongs to another user"},
    {"the user's own file, readable by all", false,
     [](const Sandbox &s, Options &o) {
         lay_out_tansy_dir(s, o, geteuid(), 0700);
         s.write("shared/tansy/history", "", 0644);
     },
     "shared/tansy/history", "readable or writable by others"},
    {"a link of another user's at the usual place", true,
     [](const Sandbox &s, Options &o) {
         lay_out_tansy_dir(s, o, geteuid(), 0700);
         fs::create_symlink(s.path("victim"), s.path("shared/tansy/history"));
         ASSERT_EQ(lchown(s.path("shared/tansy/history").c_str(), kOtherUser, kSameGroup), 0);
     },
     "shared/tansy/history", "a link, which is not followed here"},
    {"a link of another user's named in TANSY_HISTFILE", true,
     [](const Sandbox &s, Options &o) {
         lay_out_shared(s, o);
         fs::create_symlink(s.path("victim"), s.path("shared/hist"));
         ASSERT_EQ(lchown(s.path("shared/hist").c_str(), kOtherUser, kSameGroup), 0);
         o.env.push_back("TANSY_HISTFILE=" + s.path("shared/hist"));
     },
     "shared/hist", "a link that belongs to another user"},
};

class Refused : public testing::TestWithParam<refused_case> {};

TEST_P(Refused, OneWarningAndNoHistoryFile) {
    const refused_case &c = GetParam();
    if (c.needs_root && geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    Sandbox s;
    Options o = at_terminal(s);
    c.lay_out(s, o);
    if (HasFatalFailure())
        return;
    Result r = s.run("echo one\necho two\n\x04", o);
    EXPECT_EQ(count(r.out, "tansy: history file "), 1u) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(warning(s.path(c.shown), c.why)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("two \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(s.read("victim"), "the victim's own file\n") << c.what;
    if (!fs::is_symlink(s.path(c.shown))) {
        EXPECT_EQ(s.read(c.shown), "") << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(History, Refused, testing::ValuesIn(kRefused),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(History, TheUsersOwnLinkIsFollowedAndStaysALinkThroughACut) {
    Sandbox s;
    fs::create_directories(s.path("real"));
    chmod(s.path("real").c_str(), 0700);
    s.write("real/hist", numbered("echo ", 1, 10000), 0600);
    fs::create_symlink(s.path("real/hist"), s.path("link"));
    Options o = at_terminal(s);
    o.env.push_back("TANSY_HISTFILE=" + s.path("link"));
    Result r = s.run("echo through the link\n\x04", o);
    EXPECT_EQ(r.out.find("tansy:"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_symlink(s.path("link")));
    std::string kept = s.read("real/hist");
    EXPECT_EQ(count(kept, "\n"), 9000u);
    EXPECT_TRUE(kept.starts_with("echo 1002\n")) << kept.substr(0, 40);
    EXPECT_TRUE(kept.ends_with("\necho 10000\necho through the link\n"));
}

TEST(History, AMissingHomeIsNotMade) {
    Sandbox s;
    Options o = at_terminal(s);
    set_env(o, "XDG_STATE_HOME", nullptr);
    set_env(o, "HOME", s.path("gone").c_str());
    Result r = s.run("echo ran\n\x04", o);
    std::string line =
        "tansy: no history file: HOME " + s.path("gone") + ": No such file or directory\r\n";
    EXPECT_EQ(count(r.out, "tansy:"), 1u) << r.out;
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ran \r\n"), std::string::npos) << r.out;
    EXPECT_FALSE(s.exists("gone"));
}

TEST(History, AFileThatCannotBeWrittenIsStillRead) {
    Sandbox s;
    std::string file = s.path("kept");
    s.write("kept", "echo from before\n", 0600);
    Options o = at_terminal(s);
    o.env.push_back("TANSY_HISTFILE=" + file);
    std::string why;
    if (private_mounts_work(s)) {
        // Root may write a file whatever its mode, so the file is mounted read-only.
        o.launcher = {
            "unshare",
            "-rm",
            "sh",
            "-c",
            "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$1\"",
            file};
        why = "Read-only file system";
    } else if (geteuid() != 0) {
        chmod(file.c_str(), 0400);
        why = "Permission denied";
    } else
        GTEST_SKIP() << "root writes any file, and no read-only mount can be made here";
    // Up recalls the line of the file, which runs again.
    Result r = s.run("\x1b[A\necho new\n\x04", o);
    EXPECT_EQ(count(r.out, "tansy:"), 1u) << r.out;
    EXPECT_NE(r.out.find(warning(file, why + "; new lines will not be kept")), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("from before \r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("new \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(s.read("kept"), "echo from before\n");
}

// A cut on a file system too full to hold it leaves the file as it was, says so once, and
// the session goes on with the history it read.
struct full_case {
    const char *what;
    int old_lines;
};

void PrintTo(const full_case &c, std::ostream *os) {
    *os << c.what;
}

class FullFileSystem : public testing::TestWithParam<full_case> {};

TEST_P(FullFileSystem, TheCutLeavesTheFileAsItWas) {
    const full_case &c = GetParam();
    Sandbox s;
    if (!private_mounts_work(s))
        GTEST_SKIP() << "no file system can be mounted in a private namespace here";
    fs::create_directories(s.path("small"));
    std::string old = numbered("echo a line of the history from before, number ", 1, c.old_lines);
    s.write("old", old, 0600);
    // A small file system holding the file, then filled but for 100 KiB, which a cut to
    // 9 000 lines overruns; the shell runs inside, and the file and what else the
    // directory holds are copied out once it ends.
    std::string script = "mount -t tmpfs -o size=2m,mode=0700 tmpfs \"$0\" || exit 99\n"
                         "cp \"$1\" \"$0/history\" && chmod 600 \"$0/history\" || exit 99\n"
                         "cat /dev/zero > \"$0/fill\" 2>/dev/null\n"
                         "truncate -s -100K \"$0/fill\" || exit 99\n"
                         "\"$3\"\n"
                         "status=$?\n"
                         "cp \"$0/history\" \"$2\"\n"
                         "ls -A \"$0\" > \"$2.list\"\n"
                         "exit $status\n";
    Options o = at_terminal(s);
    o.env.push_back("TANSY_HISTFILE=" + s.path("small/history"));
    o.launcher = {"unshare", "-rm",           "sh",          "-c",
                  script,    s.path("small"), s.path("old"), s.path("after")};
    Result r = s.run("\x1b[A\necho still running\n\x04", o);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(count(r.out, "tansy:"), 1u) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(warning(s.path("small/history"),
                                 "cannot cut it to its newest lines: No space left on device; "
                                 "left as it was")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("number " + std::to_string(c.old_lines) + " \r\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("still running \r\n"), std::string::npos) << r.out;
    EXPECT_TRUE(s.read("after") == old) << c.what << ": the file changed";
    EXPECT_EQ(s.read("after.list"), "fill\nhistory\n");
}

INSTANTIATE_TEST_SUITE_P(History, FullFileSystem,
                         testing::Values(full_case{"a file past its limit, cut at the start",
                                                   20000},
                                         full_case{"a full file, cut at the first line", 10000}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(History, TwoSessionsAtTheLimitLoseNoLine) {
    // Both sessions paste their lines at once into a file just short of its limit, so that
    // each appends while the other cuts. Every line of either session that the file still
    // holds comes with every later line of that session, in order, and the old lines left
    // are the newest ones; the file holds at most its limit, and at least what a cut keeps.
    constexpr int kOld = 9990, kEach = 2500;
    Sandbox s;
    fs::create_directories(s.path("state/tansy"));
    chmod(s.path("state").c_str(), 0700);
    chmod(s.path("state/tansy").c_str(), 0700);
    s.write("state/tansy/history", numbered("echo old ", 1, kOld), 0600);
    // Both runs are laid out before either starts, since laying one out writes the sandbox.
    Options runs[2];
    for (int i = 0; i < 2; i++) {
        runs[i] = tansy_test::pasting(s, numbered(i == 0 ? "echo a " : "echo b ", 1, kEach), "");
        runs[i].timeout_ms = 60000;
    }
    Result results[2];
    std::vector<std::thread> sessions;
    for (int i = 0; i < 2; i++)
        sessions.emplace_back([&, i] { results[i] = s.run("\nexit\n", runs[i]); });
    for (auto &t : sessions)
        t.join();
    for (const Result &r : results) {
        EXPECT_FALSE(r.timed_out) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("tansy:"), std::string::npos);
    }
    std::vector<std::string> kept = lines_of(s.read("state/tansy/history"));
    EXPECT_LE(kept.size(), 10000u);
    EXPECT_GE(kept.size(), 9000u);
    // The next line expected from each source, once its first kept line is seen.
    struct source {
        std::string prefix;
        int last;
        int next = 0;
    };
    source sources[] = {{"echo old ", kOld}, {"echo a ", kEach}, {"echo b ", kEach}};
    for (const std::string &line : kept) {
        if (line == "exit")
            continue;
        source *from = nullptr;
        for (source &src : sources)
            if (line.starts_with(src.prefix))
                from = &src;
        ASSERT_NE(from, nullptr) << "a line no session typed: " << line;
        int n = std::stoi(line.substr(from->prefix.size()));
        if (from->next != 0) {
            ASSERT_EQ(n, from->next) << "lines lost before " << line;
        }
        from->next = n + 1;
    }
    for (const source &src : sources)
        if (src.next != 0) {
            EXPECT_EQ(src.next, src.last + 1) << "the newest lines of " << src.prefix;
        }
    EXPECT_EQ(sources[1].next, kEach + 1);
    EXPECT_EQ(sources[2].next, kEach + 1);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "exit"), 2);
}

} // namespace
