// execution_test.cpp - unit tests of the command runner and the executable lookup.
//
// Command lists are built by hand, as the command-list stage leaves them, and run in a
// fresh temporary directory with their output in files. Standard error is caught in a
// file for the duration of a run, children included, so that each case can check the
// messages, the result left in "?" and what the programs wrote.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "fd_helpers.h"
#include "support/unique_fd.h"
#include "tansy.h"

namespace {

using tansy_test::open_fds;
using tansy_test::read_all;
using tansy_test::temp_file;

namespace fs = std::filesystem;

// A null-terminated table of heap texts, as the command list owns them.
char **heap_table(const std::vector<std::string> &words) {
    char **tab = static_cast<char **>(std::calloc(words.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < words.size(); i++)
        tab[i] = strdup(words[i].c_str());
    return tab;
}

// Stands for the output file of a case until the case runs.
constexpr int out_file = -3;

// One command of a hand-built list: its words and its two descriptors. A descriptor of
// -1 between two commands is the runner's to fill.
struct command {
    std::vector<std::string> words;
    int fd_in = -1;
    int fd_out = -1;
};

// A command list as the command-list stage builds it; released the way the line
// processor releases it.
struct cmd_list {
    t_list **head;

    cmd_list(const cmd_list &) = delete;
    explicit cmd_list(const std::vector<command> &cmds) {
        head = static_cast<t_list **>(std::calloc(1, sizeof(t_list *)));
        t_list **link = head;
        for (const command &c : cmds) {
            t_cmd *cmd = static_cast<t_cmd *>(std::calloc(1, sizeof(t_cmd)));
            cmd->fd_in = c.fd_in;
            cmd->fd_out = c.fd_out;
            cmd->args = heap_table(c.words);
            cmd->executable = cmd->args[0];
            *link = static_cast<t_list *>(std::calloc(1, sizeof(t_list)));
            (*link)->content = cmd;
            link = &(*link)->next;
        }
    }
    ~cmd_list() {
        ox_lstclear(head, ox_cmddel);
        std::free(head);
    }
    t_cmd *at(size_t i) const {
        t_list *node = *head;
        while (i-- > 0)
            node = node->next;
        return static_cast<t_cmd *>(node->content);
    }
};

// An environment store as start-up leaves it: the given variables, then "" and "?".
struct env_store {
    t_list **head = nullptr;

    env_store(const env_store &) = delete;
    explicit env_store(const std::vector<std::string> &vars) {
        std::vector<std::string> texts = vars;
        std::vector<char *> ptrs;
        for (std::string &t : texts)
            ptrs.push_back(t.data());
        ptrs.push_back(nullptr);
        head = init_env(ptrs.data());
        create_value_by_key_dup("", "$", head);
        create_value_by_key_dup("?", "0", head);
    }
    ~env_store() {
        ox_lstclear(head, env_del);
        std::free(head);
    }
    std::string status() const { return get_value_by_key("?", head); }
};

// What one run of the runner left behind.
struct run_result {
    int returned;
    std::string status; // the value of "?" afterwards
    std::string err;    // everything written on standard error
};

class Runner : public ::testing::Test {
  protected:
    tansy_test::scratch_dir scratch_{"tansy-exec"};
    const fs::path &dir_ = scratch_.dir();

    run_result run(cmd_list &cmds, env_store &env) {
        ox::unique_fd err = temp_file();
        ox::unique_fd saved(dup(2));
        dup2(err.get(), 2);
        int returned = ox_cmds_executor(cmds.head, env.head);
        dup2(saved.get(), 2);
        return {returned, env.status(), read_all(err.get())};
    }

    // Runs cmds with every out_file output descriptor on a file; returns what the run left
    // and what went into the file.
    std::pair<run_result, std::string> run_to_file(std::vector<command> cmds, env_store &env) {
        ox::unique_fd out = temp_file();
        for (command &c : cmds)
            if (c.fd_out == out_file)
                c.fd_out = dup(out.get());
        cmd_list list(cmds);
        run_result r = run(list, env);
        return {r, read_all(out.get())};
    }

    // Runs cmds with room for only `spare` more descriptors than the process holds, with
    // standard error caught; the shell's limit is back in place afterwards.
    run_result run_with_spare_fds(cmd_list &cmds, env_store &env, int spare) {
        rlimit saved{};
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        ox::unique_fd err = temp_file();
        ox::unique_fd saved_err(dup(2));
        dup2(err.get(), 2);
        // The limit bounds the numbers, not the count: it goes on the free number after the
        // first spare free ones, wherever descriptors the test inherited leave gaps.
        int limit = 0;
        for (int free_seen = 0;; limit++) {
            if (fcntl(limit, F_GETFD) >= 0)
                continue;
            if (free_seen++ == spare)
                break;
        }
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(limit);
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        int returned = ox_cmds_executor(cmds.head, env.head);
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        dup2(saved_err.get(), 2);
        return {returned, env.status(), read_all(err.get())};
    }

    void write_file(const fs::path &path, const std::string &text, fs::perms perms) {
        ox::unique_fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        ASSERT_EQ(write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
        fd.reset();
        fs::permissions(path, perms);
    }
};

const std::vector<std::string> std_path = {"PATH=/usr/bin:/bin"};

} // namespace

TEST_F(Runner, ResultOfEachKindOfCommandLandsInStatus) {
    struct row {
        std::vector<command> cmds;
        const char *status;
        const char *err;
        const char *out;
    };
    const row rows[] = {
        {{{{"true"}, 0, out_file}}, "0", "", ""},
        {{{{"false"}, 0, out_file}}, "256", "", ""},
        {{{{"nosuchcmd"}, 0, out_file}}, "-1", "nosuchcmd: command not found\n", ""},
        // A redirection that failed to open: the program is found but not started.
        {{{{"cat"}, -1, out_file}}, "1", "", ""},
        {{{{"true"}, 0, -1}}, "1", "", ""},
        // A builtin still runs, its output going nowhere.
        {{{{"echo", "hi"}, 0, -1}}, "0", "", ""},
        {{{{"exit", "3"}, 0, out_file}}, "-2", "", ""},
        {{{{"exit"}, 0}, {{"echo", "a"}, -1, out_file}}, "0", "", "a \n"},
        {{{{"echo", "a"}, 0}, {{"exit"}, -1, out_file}}, "-2", "", ""},
        {{{{"sh", "-c", "exit 3"}, 0, out_file}}, "768", "", ""},
        {{{{"sh", "-c", "kill -TERM $$"}, 0, out_file}}, "15", "", ""},
        // A command without words names nothing and says nothing.
        {{{{}, 0, out_file}}, "-1", "", ""},
    };
    for (const row &r : rows) {
        env_store env(std_path);
        auto [res, out] = run_to_file(r.cmds, env);
        std::string what = r.cmds.front().words.empty() ? "(no words)" : r.cmds.front().words[0];
        EXPECT_EQ(res.returned, 0) << what;
        EXPECT_EQ(res.status, r.status) << what;
        EXPECT_EQ(res.err, r.err) << what;
        EXPECT_EQ(out, r.out) << what;
    }
}

TEST_F(Runner, LookupFindsPathsAndSearchesPathEntries) {
    write_file("prog", "#!/bin/sh\necho ran \"$0\" \"$@\"\n", fs::perms(0755));
    write_file("noexec", "#!/bin/sh\necho ran\n", fs::perms(0644));
    fs::create_directories("bin/sub");
    write_file("bin/tool", "#!/bin/sh\necho tool\n", fs::perms(0755));
    const std::string dir = dir_.string();
    const std::string bin = dir + "/bin";

    struct row {
        std::string path_var; // empty: no PATH at all
        std::string word;
        std::optional<std::string> executable; // what the record names afterwards
        const char *status;
        std::string err;
        std::string out;
    };
    const row rows[] = {
        {"PATH=/usr/bin:/bin", "./prog", "./prog", "0", "", "ran ./prog x\n"},
        {"PATH=/usr/bin:/bin", dir + "/prog", dir + "/prog", "0", "", "ran " + dir + "/prog x\n"},
        {"PATH=/usr/bin:/bin", "./missing", {}, "-1", "tansy: ./missing: permission denied\n", ""},
        {"PATH=/usr/bin:/bin", "./noexec", {}, "-1", "tansy: ./noexec: permission denied\n", ""},
        // Empty entries never stand for the working directory.
        {"PATH=::" + bin + "::", "tool", bin + "/tool", "0", "", "tool\n"},
        {"PATH=::/nonexistent:", "prog", {}, "-1", "prog: command not found\n", ""},
        {"PATH=", "true", {}, "-1", "true: command not found\n", ""},
        {"", "true", {}, "-1", "true: command not found\n", ""},
        // The separator is added even after a trailing slash.
        {"PATH=/bin/", "true", "/bin//true", "0", "", ""},
        // A slash inside the word does not make it a path.
        {"PATH=" + dir, "bin/tool", dir + "/bin/tool", "0", "", "tool\n"},
        // A directory passes the execute test and then cannot be started.
        {"PATH=" + bin, "sub", bin + "/sub", "32256", "", ""},
        {"PATH=" + bin, "", bin + "/", "32256", "", ""},
    };
    for (const row &r : rows) {
        env_store env(r.path_var.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{r.path_var});
        ox::unique_fd out = temp_file();
        cmd_list list({{{r.word, "x"}, 0, dup(out.get())}});
        run_result res = run(list, env);
        std::string what = "'" + r.word + "' with " + r.path_var;
        EXPECT_EQ(res.status, r.status) << what;
        EXPECT_EQ(res.err, r.err) << what;
        EXPECT_EQ(read_all(out.get()), r.out) << what;
        const char *executable = list.at(0)->executable;
        EXPECT_EQ(executable ? std::optional<std::string>(executable) : std::nullopt, r.executable)
            << what;
        // The command word itself stays the program's first argument.
        EXPECT_EQ(list.at(0)->args[0], r.word) << what;
    }
}

TEST_F(Runner, BuiltinsRunInTheShellWithTheirOutputOnFdOut) {
    // No PATH: only a builtin can produce these outputs.
    env_store env({});
    struct row {
        std::vector<std::string> words;
        std::string out;
    };
    const row rows[] = {
        {{"pwd", "ignored"}, dir_.string() + "\n"},
        {{"env", "X"}, "=$\n?=0\n"},
        {{"export", "A=1"}, "declare -x =\"$\"\ndeclare -x ?=\"0\"\n"},
        {{"echo", "-n", "hi"}, "hi "},
    };
    for (const row &r : rows) {
        ox::unique_fd out = temp_file();
        cmd_list list({{r.words, 0, dup(out.get())}});
        run_result res = run(list, env);
        EXPECT_EQ(res.status, "0") << r.words[0];
        EXPECT_EQ(res.err, "") << r.words[0];
        EXPECT_EQ(read_all(out.get()), r.out) << r.words[0];
        // Once a builtin ran, the record names no program; its words stay.
        EXPECT_EQ(list.at(0)->executable, nullptr) << r.words[0];
        EXPECT_EQ(list.at(0)->args[0], r.words[0]);
    }
    // The words are compared exactly: case matters.
    auto [res, out] = run_to_file({{{"ECHO", "a"}, 0, out_file}}, env);
    EXPECT_EQ(res.status, "-1");
    EXPECT_EQ(res.err, "ECHO: command not found\n");
    EXPECT_EQ(out, "");
}

TEST_F(Runner, CdChangesTheShellsDirectoryForLaterCommands) {
    fs::create_directories("home/h");
    fs::create_directories("sub");
    env_store env({"HOME=" + (dir_ / "home/h").string(), "PATH=/usr/bin:/bin"});

    auto [piped, out] = run_to_file({{{"cd", "sub"}, 0}, {{"pwd"}, -1, out_file}}, env);
    EXPECT_EQ(piped.status, "0");
    EXPECT_EQ(out, (dir_ / "sub").string() + "\n");

    // Without an argument cd goes home.
    auto [home, home_out] = run_to_file({{{"cd"}, 0, out_file}}, env);
    EXPECT_EQ(home.status, "0");
    EXPECT_EQ(home_out, "");
    EXPECT_EQ(fs::current_path(), dir_ / "home/h");

    // A missing or empty HOME fails like any change, on standard output.
    for (const char *home_var : {"HOME=", ""}) {
        fs::current_path(dir_);
        env_store bare(home_var[0] ? std::vector<std::string>{home_var}
                                   : std::vector<std::string>{});
        ox::unique_fd std_out = temp_file();
        ox::unique_fd saved(dup(1));
        dup2(std_out.get(), 1);
        auto [failed, failed_out] = run_to_file({{{"cd"}, 0, out_file}}, bare);
        dup2(saved.get(), 1);
        EXPECT_EQ(failed.status, "1") << home_var;
        EXPECT_EQ(read_all(std_out.get()), "chdir error") << home_var;
        EXPECT_EQ(failed_out, "") << home_var;
        EXPECT_EQ(fs::current_path(), dir_) << home_var;
    }
}

TEST_F(Runner, PipelinesCarryDataThroughSpools) {
    env_store env(std_path);
    struct row {
        std::vector<command> cmds;
        std::string out;
        const char *status;
    };
    const row rows[] = {
        {{{{"echo", "hello"}, 0}, {{"cat"}, -1, out_file}}, "hello \n", "0"},
        {{{{"printf", "b\\na\\n"}, 0}, {{"sort"}, -1}, {{"tr", "a-z", "A-Z"}, -1, out_file}},
         "A\nB\n",
         "0"},
        // echo ignores the data from ls; the line still ends normally.
        {{{{"ls", "/"}, 0}, {{"echo", "hi"}, -1}, {{"cat"}, -1, out_file}}, "hi \n", "0"},
        // A reader after a command that wrote nothing sees an empty input.
        {{{{"true"}, 0}, {{"wc", "-c"}, -1, out_file}}, "0\n", "0"},
        {{{{"nosuchcmd"}, 0}, {{"wc", "-c"}, -1, out_file}}, "0\n", "0"},
        // "?" holds the result of the last command only.
        {{{{"false"}, 0}, {{"echo", "x"}, -1}, {{"grep", "nomatch"}, -1, out_file}}, "", "256"},
    };
    for (const row &r : rows) {
        auto [res, out] = run_to_file(r.cmds, env);
        const std::string &what = r.cmds[0].words[0];
        EXPECT_EQ(res.returned, 0) << what;
        EXPECT_EQ(out, r.out) << what;
        EXPECT_EQ(res.status, r.status) << what;
    }
}

TEST_F(Runner, HundredMebibytesCrossAPipelineWhole) {
    env_store env(std_path);
    auto [res, out] = run_to_file(
        {{{"head", "-c", "104857600", "/dev/zero"}, 0}, {{"wc", "-c"}, -1, out_file}}, env);
    EXPECT_EQ(res.returned, 0);
    EXPECT_EQ(res.status, "0");
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(out, "104857600\n");
}

TEST_F(Runner, ProgramsReceiveTheShellVariables) {
    env_store env({"PATH=/usr/bin:/bin", "A=B=C"});
    run_to_file({{{"false"}, 0, out_file}}, env);
    auto [res, out] = run_to_file({{{"/usr/bin/env"}, 0, out_file}}, env);
    EXPECT_EQ(res.status, "0");
    EXPECT_EQ(out, "PATH=/usr/bin:/bin\nA=B=C\n=$\n?=256\n");
}

TEST_F(Runner, FirstCommandReadsTheLinesInput) {
    write_file("in.txt", "from the file\n", fs::perms(0644));
    env_store env(std_path);
    int in = open("in.txt", O_RDONLY);
    ASSERT_GT(in, 2);
    auto [res, out] = run_to_file({{{"cat"}, in}, {{"cat"}, -1, out_file}}, env);
    EXPECT_EQ(res.status, "0");
    EXPECT_EQ(out, "from the file\n");
}

TEST_F(Runner, DescriptorsAreAllClosedAfterEveryKindOfLine) {
    write_file("in.txt", "data\n", fs::perms(0644));
    const std::set<int> before = open_fds();
    {
        env_store env(std_path);
        auto in = [] { return open("in.txt", O_RDONLY); };
        auto out = [] { return open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644); };
        const std::vector<std::vector<command>> lines = {
            {{{"cat"}, in(), out()}},
            {{{"cat"}, in()}, {{"nosuchcmd"}, -1}, {{"wc"}, -1, out()}},
            {{{"echo", "a"}, in()}, {{"pwd"}, -1}, {{"exit"}, -1, out()}},
            {{{"cat"}, -1}, {{"cat"}, -1, -1}},
            {{{"./missing"}, in()}, {{}, -1}, {{"cat"}, -1, out()}},
        };
        for (const std::vector<command> &line : lines) {
            cmd_list list(line);
            EXPECT_EQ(run(list, env).returned, 0);
        }
    }
    EXPECT_EQ(open_fds(), before);
}

TEST_F(Runner, FailedSpoolStopsTheLineAndClosesEverything) {
    write_file("in.txt", "data\n", fs::perms(0644));
    const std::set<int> before = open_fds();
    {
        env_store env(std_path);
        // With no descriptor to spare the spool cannot be made; with one, its reader cannot.
        for (int spare : {0, 1}) {
            set_value_by_key("?", strdup("7"), env.head);
            int in = open("in.txt", O_RDONLY);
            int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GT(in, 2);
            ASSERT_GT(out, 2);
            cmd_list list({{{"echo", "a"}, in}, {{"cat"}, -1, out}});
            run_result r = run_with_spare_fds(list, env, spare);

            EXPECT_EQ(r.returned, 1) << spare;
            EXPECT_EQ(r.err, "tansy: pipe failed\n") << spare;
            EXPECT_EQ(r.status, "7") << spare;
            EXPECT_EQ(fs::file_size("out.txt"), 0u) << spare;
        }
    }
    EXPECT_EQ(open_fds(), before);
}

// A program followed by a command writes through a pipe of its own besides the spool; when
// that pipe cannot be made, the line stops as for a spool that cannot be made.
TEST_F(Runner, FailedRelayPipeStopsTheLineAndClosesEverything) {
    write_file("in.txt", "data\n", fs::perms(0644));
    const std::set<int> before = open_fds();
    {
        env_store env(std_path);
        set_value_by_key("?", strdup("7"), env.head);
        int in = open("in.txt", O_RDONLY);
        int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GT(in, 2);
        ASSERT_GT(out, 2);
        cmd_list list({{{"cat"}, in}, {{"cat"}, -1, out}});
        // Room for the spool and its reader, and for one end of the pipe only.
        run_result r = run_with_spare_fds(list, env, 3);

        EXPECT_EQ(r.returned, 1);
        EXPECT_EQ(r.err, "tansy: pipe failed\n");
        EXPECT_EQ(r.status, "7");
        EXPECT_EQ(fs::file_size("out.txt"), 0u);
    }
    EXPECT_EQ(open_fds(), before);
}

// The relay moves a program's bytes through a pipe of the shell's own; when that pipe cannot
// be had, it copies them through a buffer instead, and nothing is lost.
TEST_F(Runner, RelayWithoutAPipeOfItsOwnStillCarriesEverything) {
    const std::set<int> before = open_fds();
    {
        env_store env(std_path);
        int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GT(out, 2);
        cmd_list list({{{"head", "-c", "300000", "/dev/zero"}, 0}, {{"wc", "-c"}, -1, out}});
        // Room for the spool, its reader and the program's pipe, and no more.
        run_result r = run_with_spare_fds(list, env, 4);

        EXPECT_EQ(r.returned, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, "0");
        EXPECT_EQ(tansy_test::content_of("out.txt"), "300000\n");
    }
    EXPECT_EQ(open_fds(), before);
}

// A program's output into a spool stops at the spool's limit; the writer is cut off, the
// next command reads what was kept, and the line goes on.
TEST_F(Runner, ProgramIntoASpoolIsCutAtItsLimit) {
    ::setenv("TANSY_PIPE_MAX", "1000", 1);
    env_store env(std_path);
    auto [res, out] = run_to_file({{{"yes"}, 0}, {{"wc", "-c"}, -1}, {{"cat"}, -1, out_file}}, env);
    ::unsetenv("TANSY_PIPE_MAX");
    EXPECT_EQ(res.returned, 0);
    EXPECT_EQ(res.err, "tansy: yes: output cut at 1000 bytes (TANSY_PIPE_MAX)\n");
    EXPECT_EQ(out, "1000\n");
    EXPECT_EQ(res.status, "0");
}

// A builtin writes into the next command's spool itself, and its output has the same limit
// as a program's: what lies past it is dropped and one line says so; output that ends
// exactly at the limit is whole and told nothing.
TEST_F(Runner, BuiltinIntoASpoolIsCutAtItsLimit) {
    const struct {
        std::vector<std::string> words;
        const char *out;
        const char *err;
    } rows[] = {
        {{"echo", "0123456789"}, "01234", "tansy: echo: output cut at 5 bytes (TANSY_PIPE_MAX)\n"},
        {{"echo", "abc"}, "abc \n", ""},
        {{"pwd"}, nullptr, "tansy: pwd: output cut at 5 bytes (TANSY_PIPE_MAX)\n"},
        {{"env"}, "PATH=", "tansy: env: output cut at 5 bytes (TANSY_PIPE_MAX)\n"},
        {{"export"}, "decla", "tansy: export: output cut at 5 bytes (TANSY_PIPE_MAX)\n"},
    };
    ::setenv("TANSY_PIPE_MAX", "5", 1);
    for (const auto &r : rows) {
        env_store env(std_path);
        auto [res, out] = run_to_file({{r.words, 0}, {{"cat"}, -1, out_file}}, env);
        // The working directory's path is longer than the limit wherever the test runs.
        std::string expected = r.out ? r.out : (dir_.string() + "\n").substr(0, 5);
        EXPECT_EQ(out, expected) << r.words[0];
        EXPECT_EQ(res.err, r.err) << r.words[0];
        EXPECT_EQ(res.returned, 0) << r.words[0];
        EXPECT_EQ(res.status, "0") << r.words[0];
    }
    ::unsetenv("TANSY_PIPE_MAX");
}
