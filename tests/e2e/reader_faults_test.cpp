// reader_faults_test.cpp - a file read ahead behaves as a pipe does, through editing keys
// and through a signal that ends the shell.
//
// From a regular file the shell reads ahead and hands readline whole lines; from a pipe it
// reads one byte at a time, as readline itself would. Whatever readline still holds of its
// own (a keyboard macro, a key marked pending) must come first either way, and the echo
// must be the same bytes. A shell that a signal ends while it reads a file leaves the
// file's offset at the end of the last line it took, so that whatever reads the file next
// gets the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "driver.h"

using tansy_test::Options;
using tansy_test::Result;
using tansy_test::Sandbox;
using tansy_test::tansy_path;

namespace {

Options from(bool file, int columns = 4096) {
    Options o;
    o.env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8"};
    o.file_input = file;
    o.columns = columns;
    return o;
}

// Runs input from a file and from a pipe and expects the same bytes on both outputs.
void expect_file_as_pipe(const Sandbox &s, const std::string &input, int columns = 4096) {
    Result file = s.run(input, from(true, columns));
    Result pipe = s.run(input, from(false, columns));
    EXPECT_EQ(file.out, pipe.out);
    EXPECT_EQ(file.err, pipe.err);
    EXPECT_EQ(file.status, pipe.status);
}

// C-x ( starts a keyboard macro, C-x ) ends it, C-x e runs it. The macro's last key is
// still to come when the line after it begins, and goes in ahead of that line.
TEST(ReaderFaults, KeysOfAKeyboardMacroComeBeforeTheNextLine) {
    Sandbox s;
    const std::string in = "\x18(a\nb\x18)\n\x18"
                           "eecho c\n";
    expect_file_as_pipe(s, in);
    Result r = s.run(in, from(true));
    EXPECT_NE(r.out.find(s.prompt() + "becho c\n"), std::string::npos) << r.out;
}

// A NUL in a run of waiting bytes leaves readline showing every byte it inserts from then
// on, which shows in how it writes a line that wraps. Each case puts the NUL elsewhere and
// the line that wraps at another distance after it.
TEST(ReaderFaults, AfterANulALineThatWrapsIsEchoedAsFromAPipe) {
    Sandbox s;
    const int columns = static_cast<int>(s.prompt().size()) + 24;
    const std::string wraps = "echo " + std::string(60, 'w') + "\n";
    const std::string nul_lines[] = {std::string("echo a\0b\n", 9), std::string("\0echo a\n", 8),
                                     std::string("echo a\0\n", 8)};
    const std::string between[] = {"", "echo x\n", "echo x\necho y\n"};
    for (const auto &nul : nul_lines)
        for (const auto &mid : between) {
            SCOPED_TRACE("NUL at " + std::to_string(nul.find('\0')) + ", " +
                         std::to_string(mid.size()) + " bytes between");
            expect_file_as_pipe(s, nul + mid + wraps, columns);
        }
}

// A descriptor open on a file of the sandbox that holds content, at offset 0.
int script_fd(const Sandbox &s, const std::string &content) {
    s.write("script", content);
    return open(s.path("script").c_str(), O_RDONLY | O_CLOEXEC);
}

// Starts argv in the sandbox with the given descriptors and SIGPIPE at its default action.
pid_t start(const Sandbox &s, const std::vector<std::string> &args, int in, int out) {
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        int null = open("/dev/null", O_WRONLY);
        if (chdir(s.dir().c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0)
            _exit(125);
        close_range(3, ~0U, 0);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        char path[] = "PATH=/usr/local/bin:/usr/bin:/bin";
        char *envp[] = {path, nullptr};
        execve(argv[0], argv.data(), envp);
        _exit(127);
    }
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// `{ tansy; cat > rest; } < script` with the output a pipe that nobody reads: the shell
// meets SIGPIPE at its first write, the echo and output of the first line, and cat gets
// every line after the ones the shell took.
TEST(ReaderFaults, ShellEndedBySigpipeLeavesTheRestOfTheFile) {
    Sandbox s;
    const std::string first = "echo one\n";
    const std::string rest = "echo two\necho three\n";
    int in = script_fd(s, first + rest);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    pid_t pid = start(s, {"/bin/sh", "-c", "\"$0\"; cat > rest", tansy_path()}, in, ends[1]);
    ASSERT_GT(pid, 0);
    close(ends[1]);
    int status = wait_for(pid);
    close(in);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string left = s.read("rest");
    EXPECT_TRUE(left == rest || left == first + rest) << "cat got: " << left;
}

// A SIGTERM while the shell waits for room in its output pipe: the file's offset is at the
// end of a line, the last one the shell took. The lines are 101 bytes, so that no block
// of the read-ahead ends at the end of one.
TEST(ReaderFaults, ShellEndedWhileItsOutputIsFullLeavesTheOffsetAtALineEnd) {
    Sandbox s;
    std::string script;
    for (int i = 0; i < 3000; i++)
        script += "echo " + std::string(95, 'a' + i % 26) + "\n";
    int in = script_fd(s, script);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    pid_t pid = start(s, {tansy_path()}, in, ends[1]);
    ASSERT_GT(pid, 0);
    close(ends[1]);
    // The shell is blocked once the pipe stops filling.
    int held = -1;
    for (int still = 0, waited = 0; still < 5 && waited < 400; waited++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int now = 0;
        ASSERT_EQ(ioctl(ends[0], FIONREAD, &now), 0);
        still = now == held && now > 0 ? still + 1 : 0;
        held = now;
    }
    kill(pid, SIGTERM);
    int status = wait_for(pid);
    close(ends[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    off_t at = lseek(in, 0, SEEK_CUR);
    close(in);
    ASSERT_GT(at, 0);
    ASSERT_LT(at, static_cast<off_t>(script.size()));
    EXPECT_EQ(script[static_cast<std::size_t>(at) - 1], '\n') << "offset " << at;
}

} // namespace
