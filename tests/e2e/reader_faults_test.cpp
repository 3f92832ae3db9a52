// reader_faults_test.cpp - input off a terminal gives readline's own bytes, through
// editing keys, and a signal that ends the shell leaves the rest of a file to the next reader.
//
// The shell hands readline whole plain lines, read ahead from a regular file or taken a
// byte at a time from a pipe. Whatever readline still holds of its own (a keyboard macro, a
// key marked pending) must come first either way, and the echo must be the bytes that
// readline's own reader gives (the shell built with it, tansy_oracle). A shell that a
// signal ends while it reads a file leaves the file's offset at the end of the last line it
// took, so that whatever reads the file next gets the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "driver.h"

using tansy_test::Options;
using tansy_test::Result;
using tansy_test::Sandbox;
using tansy_test::tansy_path;

namespace {

Options from(bool file, int columns = 4096, const std::string &cwd = "",
             const std::vector<std::string> &more_env = {}) {
    Options o;
    o.cwd = cwd;
    o.env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8"};
    for (const auto &setting : more_env) {
        std::string key = setting.substr(0, setting.find('=') + 1);
        std::erase_if(o.env, [&](const std::string &e) { return e.starts_with(key); });
        o.env.push_back(setting);
    }
    o.file_input = file;
    o.columns = columns;
    return o;
}

// Runs input from a file and from a pipe, and expects each to give the bytes that
// readline's own reader gives from a pipe.
void expect_readlines_own(const Sandbox &s, const std::string &input, int columns = 4096,
                          const std::string &cwd = "",
                          const std::vector<std::string> &more_env = {}) {
    Options oracle = from(false, columns, cwd, more_env);
    oracle.shell = TANSY_ORACLE;
    Result want = s.run(input, oracle);
    for (bool file : {true, false}) {
        SCOPED_TRACE(file ? "from a file" : "from a pipe");
        Result got = s.run(input, from(file, columns, cwd, more_env));
        EXPECT_EQ(got.out, want.out);
        EXPECT_EQ(got.err, want.err);
        EXPECT_EQ(got.status, want.status);
    }
}

// C-x ( starts a keyboard macro, C-x ) ends it, C-x e runs it. A macro's keys still to come
// when a line begins go in ahead of that line; and when they end the line and start a
// program that reads the shell's input, it finds the bytes after them.
TEST(ReaderFaults, KeysOfAKeyboardMacroComeBeforeTheNextLine) {
    Sandbox s;
    const std::string take = tansy_test::helper("take_bytes") + " 3";
    const std::string cases[] = {
        "\x18(a\nb\x18)\n\x18"
        "eecho c\n",
        "\x18(a\n" + take +
            "\nAAA\x18)\n\x18"
            "eBBB\necho end\n",
    };
    for (const auto &in : cases)
        expect_readlines_own(s, in);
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
            expect_readlines_own(s, nul + mid + wraps, columns);
        }
}

// A prompt that is not plain ASCII (the working directory's name holds letters of two
// bytes) is as wide as its characters, not its bytes: lines that end just before, on and
// just after the row's end, reckoned either way, are echoed as readline's own reader does.
TEST(ReaderFaults, PromptThatIsNotAsciiAtTheRowsEnd) {
    Sandbox s;
    const std::string dir = s.path("d\303\251j\303\240 vu");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string prompt = dir + "$ ";
    std::size_t width = 0;
    for (unsigned char c : prompt)
        width += (c & 0xc0) != 0x80;
    const int columns = static_cast<int>(width) + 16;
    std::string input;
    for (std::size_t letters = 4; letters <= 16; letters++)
        input += "echo " + std::string(letters, 'r') + "\n";
    expect_readlines_own(s, input, columns, dir);
}

// Screens of one and two rows, on a terminal type that can move the cursor up and on one
// that cannot: the first prompt and every line after it, short ones and ones that wrap,
// and an inputrc that would ring a visible bell, are echoed as readline's own reader does.
TEST(ReaderFaults, ScreensOfFewRows) {
    Sandbox s;
    s.write("inputrc", "set bell-style visible\n");
    const int columns = static_cast<int>(s.prompt().size()) + 20;
    const std::string input = "echo a\necho " + std::string(40, 'w') + "\necho \t\007b\n" +
                              "echo " + std::string(14, 'e') + "\necho c\n";
    for (const char *lines : {"LINES=1", "LINES=2"})
        for (const char *term : {"TERM=xterm", "TERM=dumb"}) {
            SCOPED_TRACE(std::string(lines) + " " + term);
            expect_readlines_own(s, input, columns, "",
                                 {lines, term, "INPUTRC=" + s.path("inputrc")});
        }
}

// End of input typed at the prompt (C-d on an empty line) ends the shell at once: from a
// pipe too, the rest of that line and every line after it are left to the next program.
TEST(ReaderFaults, EndOfInputKeyLeavesTheRestOfItsLine) {
    Sandbox s;
    const std::string rest = "rest one\nrest two\n";
    for (bool file : {true, false}) {
        SCOPED_TRACE(file ? "from a file" : "from a pipe");
        Options o = from(file);
        o.launcher = {"/bin/sh", "-c", "\"$0\"; status=$?; cat; exit $status"};
        Result r = s.run("echo a\n\x04" + rest, o);
        EXPECT_EQ(r.out, s.prompt() + "echo a\na \n" + s.prompt() + rest);
        EXPECT_EQ(r.status, 1);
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
