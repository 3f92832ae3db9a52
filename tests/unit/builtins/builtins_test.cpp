// builtins_test.cpp - unit tests of echo, pwd, env, export and cd.
//
// Each builtin writes into a temporary file that the test reads back; cd's failure text,
// which goes to standard output whatever the command's descriptor, is caught by pointing
// descriptor 1 at a file for the duration of the call. Tests that change the working
// directory run in a fresh temporary directory and go back when they end.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "fd_helpers.h"
#include "support/unique_fd.h"
#include "tansy.h"

namespace {

using tansy_test::read_all;
using tansy_test::temp_file;

namespace fs = std::filesystem;

// What a call wrote to the descriptor it was given and to standard output, and its result.
struct outcome {
    int result;
    std::string out;     // the descriptor handed to the builtin
    std::string std_out; // descriptor 1
};

outcome run_with(const std::function<int(int)> &call) {
    ox::unique_fd out = temp_file();
    ox::unique_fd std_out = temp_file();
    ox::unique_fd saved(dup(1));
    dup2(std_out.get(), 1);
    int result = call(out.get());
    dup2(saved.get(), 1);
    return {result, read_all(out.get()), read_all(std_out.get())};
}

// A string table as the command list hands it to echo: heap texts, null-terminated.
struct words {
    std::vector<std::string> texts;
    std::vector<char *> ptrs;

    explicit words(std::vector<std::string> w) : texts(std::move(w)) {
        for (std::string &t : texts)
            ptrs.push_back(t.data());
        ptrs.push_back(nullptr);
    }
    char **get() { return ptrs.data(); }
};

// An environment store built from process-environment strings, with the shell's own
// variables added as start-up adds them.
struct env_store {
    t_list **head = nullptr;

    explicit env_store(std::vector<std::string> vars) {
        words strs(std::move(vars));
        head = init_env(strs.get());
        if (head) {
            create_value_by_key_dup("", "$", head);
            create_value_by_key_dup("?", "0", head);
        }
    }
    ~env_store() {
        ox_lstclear(head, env_del);
        std::free(head);
    }
};

// Runs each test in a fresh temporary directory and goes back to where it started.
class InTempDir : public ::testing::Test {
  protected:
    tansy_test::scratch_dir scratch_{"tansy-builtins"};
    const fs::path &dir_ = scratch_.dir();
};

} // namespace

TEST(IsSpace, SixWhiteSpaceCharactersOnly) {
    for (int c = CHAR_MIN; c <= CHAR_MAX; c++) {
        bool white = std::strchr(" \t\n\v\f\r", c) && c != 0;
        EXPECT_EQ(is_space(static_cast<char>(c)), white ? 1 : 0) << "byte " << c;
    }
}

TEST(Conca, EveryWordFollowedByOneSpace) {
    struct row {
        std::vector<std::string> args;
        const char *joined;
    };
    const row rows[] = {
        {{}, ""},
        {{"a", "b"}, "a b "},
        {{"", "a"}, " a "},
        {{"a", "", "b"}, "a  b "},
        {{"x  y"}, "x  y "},
    };
    for (const row &r : rows) {
        words w(r.args);
        char *joined = conca(w.get());
        ASSERT_NE(joined, nullptr);
        EXPECT_STREQ(joined, r.joined);
        std::free(joined);
    }
}

TEST(CheckArgument, NeverResetsTheFlagAndStartsAtTheFirstNonFlag) {
    int check = 1;
    EXPECT_EQ(check_argument("hello -n ", &check, 0), 0);
    EXPECT_EQ(check, 1);

    check = 0;
    EXPECT_EQ(check_argument("  a ", &check, 2), 2);
    EXPECT_EQ(check, 0);

    // A flag word at the very end of the text: the scan stops at the terminator.
    check = 0;
    EXPECT_EQ(check_argument("-n", &check, 0), 0);
    EXPECT_EQ(check, 0);
}

TEST(Echo, EveryTracedCommandLine) {
    struct row {
        std::vector<std::string> args; // after the command word
        const char *printed;
    };
    const row rows[] = {
        {{}, "\n"},
        {{"a", "b"}, "a b \n"},
        {{"-n", "-nn", "a"}, "a "},
        {{"-nx", "a"}, "-nx a \n"},
        {{"-n"}, ""},
        {{"-n", "-n"}, ""},
        {{"hello", "-n"}, "hello -n \n"},
        {{"-n-n", "a"}, "a "},
        {{"-", "a"}, "a "},
        {{"--", "a"}, "-- a \n"},
        {{"-n", "--", "a"}, "-- a "},
        {{"-n", "-nx", "a"}, "-nx a "},
        {{"-n a"}, "a "},
        {{"", "a"}, "a \n"},
        {{"a", "", "b"}, "a  b \n"},
        {{"-n", "", "-n", "a"}, "-n a "},
        // White space of any kind inside an argument separates flag words.
        {{"-n\t-n", "a"}, "a "},
        {{"-n-", "x"}, "x "},
        {{"-n--n", "x"}, "-n--n x \n"},
        {{"-N", "x"}, "-N x \n"},
    };
    for (const row &r : rows) {
        words w(r.args);
        outcome o = run_with([&](int fd) { return echo(fd, w.get()); });
        std::string line;
        for (const std::string &a : r.args)
            line += " [" + a + "]";
        EXPECT_EQ(o.result, 0) << "echo" << line;
        EXPECT_EQ(o.out, r.printed) << "echo" << line;
        EXPECT_EQ(o.std_out, "") << "echo" << line;
    }
}

TEST(Echo, WholeLineLeavesInOneWrite) {
    // In a packet-mode pipe every write call arrives as a packet of its own.
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_DIRECT | O_CLOEXEC), 0);
    ox::unique_fd rd(fds[0]);
    ox::unique_fd wr(fds[1]);
    words w({"hello", "world"});
    std::vector<std::string> packets;
    std::thread reader([&] {
        char buf[PIPE_BUF];
        ssize_t n;
        while ((n = read(rd.get(), buf, sizeof buf)) > 0)
            packets.emplace_back(buf, static_cast<size_t>(n));
    });
    EXPECT_EQ(echo(wr.get(), w.get()), 0);
    wr.reset();
    reader.join();
    EXPECT_EQ(packets, std::vector<std::string>{"hello world \n"});
}

TEST(Echo, UnopenedDescriptorStillSucceeds) {
    words w({"a"});
    EXPECT_EQ(echo(-1, w.get()), 0);
}

TEST_F(InTempDir, PwdWritesThePathAndANewline) {
    outcome o = run_with(pwd);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, dir_.string() + "\n");
    EXPECT_EQ(pwd(-1), 0);
}

TEST_F(InTempDir, RemovedWorkingDirectoryIsReportedOnTheGivenDescriptor) {
    fs::create_directory("gone");
    fs::current_path("gone");
    fs::remove(dir_ / "gone");

    outcome o = run_with(pwd);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.out, "Error getcwd\n");
    EXPECT_EQ(o.std_out, "");

    outcome g = run_with([](int fd) {
        char *path = get_pwd(fd);
        std::free(path);
        return path ? 0 : 1;
    });
    EXPECT_EQ(g.result, 1);
    EXPECT_EQ(g.out, "Error getcwd\n");
}

TEST_F(InTempDir, PathOfTheWholeBufferIsTooLong) {
    // Descend until the working directory's path is exactly 4095 bytes long: with its
    // terminator it fills the 4096-byte buffer. One byte more does not fit.
    size_t len = dir_.string().size();
    const std::string component(200, 'd');
    while (4095 - len > component.size() + 1 + 2) {
        ASSERT_EQ(mkdir(component.c_str(), 0700), 0);
        ASSERT_EQ(chdir(component.c_str()), 0);
        len += component.size() + 1;
    }
    std::string last(4095 - len - 1, 'e');
    ASSERT_EQ(mkdir(last.c_str(), 0700), 0);
    ASSERT_EQ(chdir(last.c_str()), 0);

    outcome fits = run_with(pwd);
    EXPECT_EQ(fits.result, 0);
    EXPECT_EQ(fits.out.size(), 4096u) << "4095 bytes of path and the newline";
    // The prompt's query has the same limit.
    auto query = [](int fd) {
        char *path = get_pwd(fd);
        int len = path ? static_cast<int>(std::strlen(path)) : -1;
        std::free(path);
        return len;
    };
    outcome fits_query = run_with(query);
    EXPECT_EQ(fits_query.result, 4095);
    EXPECT_EQ(fits_query.out, "");

    // One byte longer: the path and its terminator need 4097 bytes.
    const std::string longer = last + "e";
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rename(last.c_str(), longer.c_str()), 0);
    ASSERT_EQ(chdir(longer.c_str()), 0);
    outcome too_long = run_with(pwd);
    EXPECT_EQ(too_long.result, 1);
    EXPECT_EQ(too_long.out, "Error getcwd\n");
    outcome too_long_query = run_with(query);
    EXPECT_EQ(too_long_query.result, -1);
    EXPECT_EQ(too_long_query.out, "Error getcwd\n");

    // Back to a path the clean-up can still name.
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rename(longer.c_str(), last.c_str()), 0);
}

TEST(EnvAndExport, EmptyEnvironmentHoldsTheShellVariablesOnly) {
    env_store env({});
    ASSERT_NE(env.head, nullptr);
    outcome e = run_with([&](int fd) { return print_env(env.head, fd); });
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.out, "=$\n?=0\n");
    outcome x = run_with([&](int fd) { return print_export(env.head, fd); });
    EXPECT_EQ(x.result, 0);
    EXPECT_EQ(x.out, "declare -x =\"$\"\ndeclare -x ?=\"0\"\n");
}

TEST(EnvAndExport, ListInStoreOrderWithNothingEscaped) {
    env_store env({"PATH=/usr/bin:/bin", "Q=say \"hi\" \\ $HOME", "EMPTY=", "A=B=C"});
    ASSERT_NE(env.head, nullptr);
    set_value_by_key("?", strdup("256"), env.head);

    outcome e = run_with([&](int fd) { return print_env(env.head, fd); });
    EXPECT_EQ(e.out, "PATH=/usr/bin:/bin\n"
                     "Q=say \"hi\" \\ $HOME\n"
                     "EMPTY=\n"
                     "A=B=C\n"
                     "=$\n"
                     "?=256\n");
    outcome x = run_with([&](int fd) { return print_export(env.head, fd); });
    EXPECT_EQ(x.out, "declare -x PATH=\"/usr/bin:/bin\"\n"
                     "declare -x Q=\"say \"hi\" \\ $HOME\"\n"
                     "declare -x EMPTY=\"\"\n"
                     "declare -x A=\"B=C\"\n"
                     "declare -x =\"$\"\n"
                     "declare -x ?=\"256\"\n");
}

TEST(EnvAndExport, LargeListingArrivesWhole) {
    // Well past what one write to a pipe or a file might take at once.
    std::vector<std::string> vars;
    std::string expected;
    for (int i = 0; i < 2000; i++) {
        std::string var = "V" + std::to_string(i) + "=" + std::string(100, 'x');
        expected += var + "\n";
        vars.push_back(var);
    }
    expected += "=$\n?=0\n";
    env_store env(vars);
    ASSERT_NE(env.head, nullptr);
    outcome e = run_with([&](int fd) { return print_env(env.head, fd); });
    EXPECT_EQ(e.out, expected);
}

TEST_F(InTempDir, CdChangesAsTheTableSays) {
    fs::create_directories("base/src");
    fs::create_directories("base/lib");
    fs::create_directories("base/src/~");
    const fs::path base = dir_ / "base";

    struct row {
        const char *from; // relative to base
        const char *path;
        int result;
        const char *to; // relative to base; where the shell is afterwards
    };
    const row rows[] = {
        {"src", "..", 0, "."},       {"src", ".", 0, "src"},   {".", "src", 0, "src"},
        {"src", "../lib", 0, "lib"}, {"src", "~", 0, "src/~"}, {"lib", "~", 1, "lib"},
        {".", "...", 1, "."},        {".", "", 1, "."},        {".", "missing", 1, "."},
    };
    for (const row &r : rows) {
        fs::current_path(base / r.from);
        outcome o = run_with([&](int fd) { return move_folder(r.path, fd); });
        std::string what = std::string("cd '") + r.path + "' from " + r.from;
        EXPECT_EQ(o.result, r.result) << what;
        EXPECT_EQ(fs::current_path(), fs::weakly_canonical(base / r.to)) << what;
        // The failure text goes to standard output, never to the command's descriptor.
        EXPECT_EQ(o.std_out, r.result ? "chdir error" : "") << what;
        EXPECT_EQ(o.out, "") << what;
    }

    fs::current_path(base / "src");
    outcome abs = run_with([&](int fd) { return move_folder(base.c_str(), fd); });
    EXPECT_EQ(abs.result, 0);
    EXPECT_EQ(fs::current_path(), base);

    // A directory named "..." is reached like any relative name.
    fs::create_directory(base / "...");
    EXPECT_EQ(move_folder("...", -1), 0);
    EXPECT_EQ(fs::current_path(), base / "...");
}

TEST_F(InTempDir, CdWithoutAPathFails) {
    outcome o = run_with([](int fd) { return move_folder(nullptr, fd); });
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.std_out, "chdir error");
    EXPECT_EQ(fs::current_path(), dir_);
}

TEST_F(InTempDir, CdRelativeFromARemovedDirectoryChangesNothing) {
    fs::create_directory("gone");
    fs::current_path("gone");
    fs::remove(dir_ / "gone");

    outcome o = run_with([](int fd) { return move_folder("sub", fd); });
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.out, "Error getcwd\n");
    EXPECT_EQ(o.std_out, "");

    // ".." needs no working directory and still leads out.
    outcome up = run_with([](int fd) { return move_folder("..", fd); });
    EXPECT_EQ(up.result, 0);
    EXPECT_EQ(fs::current_path(), dir_);
}

TEST_F(InTempDir, CdChangesEvenWhenItsOutputIsUnopened) {
    fs::create_directory("sub");
    EXPECT_EQ(move_folder("sub", -1), 0);
    EXPECT_EQ(fs::current_path(), dir_ / "sub");
}

// Output that the descriptor refuses is reported and is the builtin's failure; /dev/full
// refuses every write as a full disk does.
TEST(BuiltinOutput, RefusedWriteIsReportedAndFails) {
    env_store env({"A=1"});
    words w({"hello"});
    const struct {
        const char *name;
        std::function<int(int)> call;
    } builtins[] = {
        {"echo", [&](int fd) { return echo(fd, w.get()); }},
        {"pwd", pwd},
        {"env", [&](int fd) { return print_env(env.head, fd); }},
        {"export", [&](int fd) { return print_export(env.head, fd); }},
    };
    ox::unique_fd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.valid());
    for (const auto &b : builtins) {
        ::testing::internal::CaptureStderr();
        int result = b.call(full.get());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("tansy: ") + b.name + ": No space left on device\n");
        EXPECT_EQ(result, 1) << b.name;
    }
}
