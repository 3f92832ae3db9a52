// leak_session_test.cpp - a few hundred mixed lines under a leak checker.
//
// In the default build the shell runs under valgrind's memcheck with a full leak check: any
// memory error, or a block definitely lost, makes valgrind end with its own status. Readline
// keeps its history and state reachable to the end, which is no leak; the suppression file
// beside this test holds whatever readline itself loses. In the sanitizer build the shell's
// own leak detection runs at exit instead. Both ways of ending are covered: end of input,
// and `exit`.
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "driver.h"
#include "mixed_session.h"

using tansy_test::Sandbox;

namespace {

constexpr int kValgrindError = 99;

// Runs argv in dir with stdin from `in` and stdout and stderr into files; waits for it. Only
// how it ended is filled in: what it wrote is in the files.
tansy_test::Result spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                         const std::string &dir, const std::string &in, const std::string &out,
                         const std::string &err) {
    pid_t pid = fork();
    if (pid == 0) {
        int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT, 0644),
                      open(err.c_str(), O_WRONLY | O_CREAT, 0644)};
        for (int i = 0; i < 3; ++i)
            if (fds[i] < 0 || dup2(fds[i], i) < 0)
                _exit(125);
        for (int fd : fds)
            close(fd);
        if (chdir(dir.c_str()) != 0)
            _exit(125);
        std::vector<char *> a, e;
        for (const auto &s : argv)
            a.push_back(const_cast<char *>(s.c_str()));
        for (const auto &s : env)
            e.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        e.push_back(nullptr);
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    tansy_test::Result r;
    tansy_test::reap(pid, r);
    return r;
}

std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct Ending {
    const char *name;
    const char *last_line;
    int status;
};

void PrintTo(const Ending &e, std::ostream *os) {
    *os << e.name;
}

class LeakSession : public testing::TestWithParam<Ending> {};

TEST_P(LeakSession, NoErrorAndNoDefiniteLeak) {
    if (!SANITIZED && std::string(VALGRIND).empty())
        GTEST_SKIP() << "valgrind is not installed";
    Sandbox s;
    mkdir(s.path("sub").c_str(), 0755);
    auto session = tansy_test::mixed_session(300, "echo start", GetParam().last_line);
    std::string input = s.dir() + ".in", out = s.dir() + ".out", err = s.dir() + ".err";
    std::string log = s.dir() + ".log";
    std::ofstream(input) << session.input;

    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + s.dir(), "USER=u",
                                    "INPUTRC=/dev/null"};
    std::vector<std::string> argv;
    if (SANITIZED) {
        env.push_back("ASAN_OPTIONS=detect_leaks=1:abort_on_error=0");
        env.push_back("UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1");
    } else {
        argv = {VALGRIND,
                "--quiet",
                "--leak-check=full",
                "--show-leak-kinds=definite",
                "--errors-for-leak-kinds=definite",
                "--error-exitcode=" + std::to_string(kValgrindError),
                "--child-silent-after-fork=yes",
                "--suppressions=" VALGRIND_SUPPRESSIONS,
                "--log-file=" + log};
    }
    argv.push_back(tansy_test::tansy_path());

    tansy_test::Result r = spawn(argv, env, s.dir(), input, out, err);
    std::string report = SANITIZED ? slurp(err) : slurp(log);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, GetParam().status) << report;
    EXPECT_EQ(report.find("Sanitizer"), std::string::npos) << report;
    EXPECT_EQ(report.find("runtime error"), std::string::npos) << report;
    if (!SANITIZED) {
        EXPECT_EQ(report, "") << "valgrind reported (quiet mode prints only errors)";
    }
    EXPECT_NE(slurp(out).find("start \n"), std::string::npos) << "the session did not run";
    for (const auto &f : {input, out, err, log})
        std::remove(f.c_str());
}

INSTANTIATE_TEST_SUITE_P(Endings, LeakSession,
                         testing::Values(Ending{"end_of_input", "echo end", 1},
                                         Ending{"exit", "exit", 0}),
                         [](const testing::TestParamInfo<Ending> &i) { return i.param.name; });

} // namespace
