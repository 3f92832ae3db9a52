// input_test.cpp - what the shell takes from standard input off a terminal, and what it
// leaves for the programs that read the same input.
//
// A regular file is read ahead in blocks, a pipe is looked at before its bytes are read,
// and anything else (a socket) is read byte by byte, so every case runs with the input in a
// file, in a pipe and in a socket, and each must print the same: the same transcript, and the
// same bytes for a program that reads the shell's input after a line or after the shell has
// ended.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver.h"
#include "input/reader.h"

using tansy_test::helper;
using tansy_test::helpers_dir;
using tansy_test::Options;
using tansy_test::Result;
using tansy_test::Sandbox;
using tansy_test::tansy_path;

namespace {

enum class Source { file, pipe, socket };

std::string name_of(const testing::TestParamInfo<Source> &info) {
    switch (info.param) {
    case Source::file:
        return "File";
    case Source::pipe:
        return "Pipe";
    case Source::socket:
        return "Socket";
    }
    return "";
}

class Input : public testing::TestWithParam<Source> {
  protected:
    Options options() const {
        Options o;
        // With these readline echoes even a long line exactly as it was read.
        o.env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm", "LANG=C.UTF-8"};
        o.file_input = GetParam() == Source::file;
        if (GetParam() == Source::socket)
            o.launcher = {helpers_dir() + "/on_a_socket"};
        return o;
    }

    // The shell, then cat on the same standard input and output, so that the output ends
    // with whatever the shell left unread. The status is the shell's.
    Options then_cat() const {
        Options o = options();
        o.launcher.insert(o.launcher.end(),
                          {"/bin/sh", "-c", "\"$0\"; status=$?; cat; exit $status"});
        return o;
    }

    // A command line that takes n bytes of the shell's input and prints them as "<...>".
    static std::string take(int n) { return helper("take_bytes") + " " + std::to_string(n); }

    Sandbox s;
};

TEST_P(Input, ProgramTakesTheBytesAfterItsLineAndTheShellGoesOn) {
    std::string in = take(6) + "\nabcde\necho after\n";
    auto r = s.run(in, options());
    EXPECT_EQ(r.out, s.prompt() + take(6) + "\n<abcde\n>\n" + s.prompt() + "echo after\nafter \n" +
                         s.prompt());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

// Standard error on the pipe of the output: every message, and the output of every kind of
// command, comes after the echo of its line and before the next prompt.
TEST_P(Input, OutputAndMessagesStayInTheOrderWritten) {
    Options o = options();
    o.launcher.insert(o.launcher.end(), {"/bin/sh", "-c", "exec \"$0\" 2>&1"});
    const std::string p = s.prompt();
    auto r = s.run("echo a\nnosuch\necho b > /dev/stdout\ncd missing\npwd\ncat < missing\n"
                   "/bin/echo c\necho d | cat\nexit\n",
                   o);
    EXPECT_EQ(r.out, p + "echo a\na \n" + p + "nosuch\nnosuch: command not found\n" + p +
                         "echo b > /dev/stdout\nb \n" + p + "cd missing\nchdir error" + p +
                         "pwd\n" + s.dir() + "\n" + p +
                         "cat < missing\ntansy: missing: No such file or directory\n" + p +
                         "/bin/echo c\nc\n" + p + "echo d | cat\nd \n" + p + "exit\n");
    EXPECT_EQ(r.status, 0);
}

TEST_P(Input, WhatTheShellLeavesGoesToTheNextProgram) {
    struct Case {
        const char *name;
        std::string in;
        std::string out; // after the prompt of the first line
        int status;
    };
    const Case cases[] = {
        {"exit", "echo hi\nexit\nrest one\nrest two",
         "echo hi\nhi \n" + s.prompt() + "exit\nrest one\nrest two", 0},
        {"exit as the last line", "exit\n", "exit\n", 0},
        {"end of input", "echo hi\n", "echo hi\nhi \n" + s.prompt(), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = s.run(c.in, then_cat());
        EXPECT_EQ(r.out, s.prompt() + c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_P(Input, HereDocumentThenAProgramThatReadsTheInput) {
    std::string in = "cat << EOF\none\n$HOME two\nEOF\n" + take(4) + "\nxyz\necho end\n";
    auto r = s.run(in, options());
    EXPECT_EQ(r.out, s.prompt() + "cat << EOF\n> one\n> $HOME two\n> EOF\none\n$HOME two\n" +
                         s.prompt() + take(4) + "\n<xyz\n>\n" + s.prompt() + "echo end\nend \n" +
                         s.prompt());
    EXPECT_EQ(r.err, "");
}

TEST_P(Input, LineLongerThanTheReadAheadBlock) {
    std::string word(3 * ox::reader_block + 100, 'x');
    // readline echoes a line that ends on the last column of a row with a cursor move after
    // it; keep this one clear of that.
    if ((s.prompt().size() + 5 + word.size()) % static_cast<std::size_t>(options().columns) == 0)
        word += 'x';
    std::string in = "echo " + word + "\n" + take(3) + "\nab\necho end\n";
    auto r = s.run(in, options());
    EXPECT_EQ(r.out, s.prompt() + "echo " + word + "\n" + word + " \n" + s.prompt() + take(3) +
                         "\n<ab\n>\n" + s.prompt() + "echo end\nend \n" + s.prompt());
    EXPECT_EQ(r.err, "");
}

// Short echo lines that take exactly size bytes of input (at least 7), and their
// transcript in out.
std::string echo_lines(const Sandbox &s, std::size_t size, std::string &out) {
    std::string in;
    while (size > 0) {
        std::size_t line = size > 42 ? 36 : size;
        std::string word(line - 6, 'p');
        in += "echo " + word + "\n";
        out += s.prompt() + "echo " + word + "\n" + word + " \n";
        size -= line;
    }
    return in;
}

// Lines in front put the end of the first block at every offset of what follows them: in
// the line before, at each byte of a here-document, of a program's line and of the bytes
// that program takes, and of the last line.
TEST_P(Input, BlockEndsAtEveryOffsetOfTheLinesAfterIt) {
    const std::string tail = "cat << EOF\nhere\nEOF\n" + take(5) + "\nwxyz\necho end\n";
    for (int at = -2; at <= static_cast<int>(tail.size()) + 1; at++) {
        SCOPED_TRACE("block ends at offset " + std::to_string(at) + " of the tail");
        std::string out;
        std::string in = echo_lines(s, ox::reader_block - static_cast<std::size_t>(at), out);
        auto r = s.run(in + tail, options());
        EXPECT_EQ(r.out, out + s.prompt() + "cat << EOF\n> here\n> EOF\nhere\n" + s.prompt() +
                             take(5) + "\n<wxyz\n>\n" + s.prompt() + "echo end\nend \n" +
                             s.prompt());
        EXPECT_EQ(r.err, "");
    }
}

TEST_P(Input, InputThatEndsWithoutANewline) {
    struct Case {
        const char *name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a command", "echo a\necho b", "echo a\na \n" + s.prompt() + "echo b\nb \n"},
        {"a here-document", "cat << EOF\nlast", "cat << EOF\n> last\n> last\n"},
        {"what a program reads", take(10) + "\nab", take(10) + "\n<ab>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = s.run(c.in, options());
        EXPECT_EQ(r.out, s.prompt() + c.out + s.prompt());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
    }
}

// From a pipe the shell looks at what is waiting before it reads a line, and what it looked
// at no longer lies ahead once something else has read it: a program that takes a long line
// after its own, one that takes more than the shell first looks at, or readline reading the
// rest of a line itself, after a byte that ends the part of the line it is given whole.
// The short lines after it and the bytes a last program takes show any byte the shell reads
// beyond what it uses.
TEST_P(Input, WhatTheShellHadSeenIsReadByAnotherReader) {
    struct Case {
        std::string name;
        std::string in;
        std::string out; // after the prompt of the first line
    };
    // A control byte is text off a terminal, which readline shows in caret notation; it
    // ends the part of the line the shell gives readline whole.
    const std::string keyed = "echo ab\005" + std::string(300, 'c');
    const std::string shown = "echo ab^E" + std::string(300, 'c');
    std::vector<Case> cases;
    for (std::size_t letters : {63, 4999}) {
        const std::string taken = std::string(letters, 'a') + "\n";
        const std::string command = take(static_cast<int>(taken.size()));
        cases.push_back({"a program takes a line of " + std::to_string(taken.size()),
                         command + "\n" + taken, command + "\n<" + taken + ">\n"});
    }
    cases.push_back({"readline reads the rest of a line", keyed + "\n",
                     shown + "\n" + keyed.substr(5) + " \n"});
    const std::string tail = "echo b\n" + take(4) + "\nxyz\necho end\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = s.run(c.in + tail, options());
        EXPECT_EQ(r.out, s.prompt() + c.out + s.prompt() + "echo b\nb \n" + s.prompt() + take(4) +
                             "\n<xyz\n>\n" + s.prompt() + "echo end\nend \n" + s.prompt());
        EXPECT_EQ(r.err, "");
    }
}

// A script is text, not keystrokes: every byte but the newline goes into the line as it is,
// so a Tab never completes (a recipe line keeps its tab, and nothing rings the bell), and
// ESC, control bytes, CR and bytes past ASCII never edit. Each case writes what the shell
// read into a file, which shows the text whatever readline's echo makes of it.
TEST_P(Input, EveryByteButTheNewlineIsText) {
    struct Case {
        const char *name;
        std::string in;
        std::string file; // what the script leaves in the file "f"
    };
    const Case cases[] = {
        {"a recipe's tab in a here-document", "cat << E > f\nall:\n\tgcc -o in in.c\nE\n",
         "all:\n\tgcc -o in in.c\n"},
        {"a tab after a word that names files", "echo in\tb > f\n", "in\tb \n"},
        {"ESC and what follows it", "echo a\033b\033[D\033.c > f\n", "a\033b\033[D\033.c \n"},
        {"control bytes", "echo a\001\002\005\013\017\022\025\027\031b > f\n",
         "a\001\002\005\013\017\022\025\027\031b \n"},
        {"CR, DEL and a backspace", "echo a\rb\177c\010d > f\n", "a\rb\177c\010d \n"},
        {"the end-of-file character inside a line", "echo a\004b > f\n", "a\004b \n"},
        {"a bracketed-paste start", "echo \033[200~p\033[201~ > f\n", "\033[200~p\033[201~ \n"},
        {"UTF-8 text", "echo \303\251t\303\251 > f\n", "\303\251t\303\251 \n"},
    };
    s.write("in.c", "");
    s.write("in.txt", "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = s.run(c.in, options());
        EXPECT_EQ(s.read("f"), c.file);
        EXPECT_EQ(r.out.find('\a'), std::string::npos) << "a bell rang";
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1);
    }
}

// What a script prints does not depend on the files where it runs, nor on the inputrc of
// the user who runs it: the same script, in an empty directory and among files that Tab
// would complete, with no inputrc and with one that binds keys and turns vi mode on,
// prints the same.
TEST_P(Input, WhatAScriptPrintsDependsOnNothingAroundIt) {
    const std::string script = "echo in\tb\ncat << E\n\tx\033y\001\nE\necho a\033rxk\020\033[A\n"
                               "echo e\te\n";
    Sandbox other;
    other.write("in.txt", "");
    other.write("inputrc", "set editing-mode vi\nset horizontal-scroll-mode on\n"
                           "set show-mode-in-prompt on\nset bell-style visible\n"
                           "\"e\": \"exit\\n\"\n\"\\t\": complete\n");
    Options with_rc = options();
    with_rc.env.push_back("INPUTRC=" + other.path("inputrc"));
    auto plain = s.run(script, options());
    auto rc = other.run(script, with_rc);
    auto in_other_dir = other.run(script, options());
    auto as_here = [&](std::string out) {
        for (std::size_t at; (at = out.find(other.prompt())) != std::string::npos;)
            out.replace(at, other.prompt().size(), s.prompt());
        return out;
    };
    EXPECT_EQ(as_here(rc.out), plain.out);
    EXPECT_EQ(as_here(in_other_dir.out), plain.out);
    EXPECT_EQ(rc.err, plain.err);
    EXPECT_EQ(rc.status, plain.status);
}

// Inputs that fault readline 8.2 behind its editing keys, its paste mode and its layout of
// a narrow screen: off a terminal none of them reaches the fault, and the shell reads on to
// the end of its input.
TEST_P(Input, InputsThatFaultReadlineAreHarmless) {
    struct Case {
        const char *name;
        std::string in;
        std::vector<std::string> env;
    };
    const std::string vi_rc = s.path("vi-inputrc");
    s.write("vi-inputrc", "set editing-mode vi\n");
    const Case cases[] = {
        {"revert-line and undo", "\017s\033\n\027\033Gc\n\031?.\n\020\n\033G", {}},
        {"vi change-char, then previous-history",
         "echo abc\033rxk\020\033[A\n",
         {"INPUTRC=" + vi_rc}},
        {"a bracketed-paste start at the end", "\033[200~\n", {}},
        {"two columns", "echo \303\237\033\n", {"COLUMNS=2", "TERM=dumb"}},
        {"three columns", "echo \303\237\033\n", {"COLUMNS=3", "TERM=dumb"}},
        {"three columns that can move up", "echo \303\237\033\n", {"COLUMNS=3", "TERM=xterm"}},
        {"one column", "echo \303\237\343\201\202\033\n", {"COLUMNS=1", "TERM=dumb"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Options o = options();
        o.env.insert(o.env.end(), c.env.begin(), c.env.end());
        auto r = s.run(c.in + "\necho end\n", o);
        EXPECT_EQ(r.signal, 0);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("end \n"), std::string::npos) << r.out;
    }
}

// A program that reads the shell's input takes what it reads, and the shell goes on from
// where the program left it; in a pipeline the next program's start must not give those
// bytes back, as it would if the shell put the offset back on the line's end again.
TEST_P(Input, WhatAProgramInAPipelineTookStaysTaken) {
    struct Case {
        const char *name;
        std::string line;
        std::string printed;
    };
    const Case cases[] = {
        {"first of two", take(4) + " | true", ""},
        {"first of three", take(4) + " | cat | true", ""},
        {"its output read by the next", take(4) + " | cat", "<echo>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = s.run(c.line + "\necho after\n", options());
        EXPECT_EQ(r.out,
                  s.prompt() + c.line + "\n" + c.printed + s.prompt() + " after\n" + s.prompt());
        EXPECT_EQ(r.err, "after: command not found\n");
    }
}

INSTANTIATE_TEST_SUITE_P(E2E, Input, testing::Values(Source::file, Source::pipe, Source::socket),
                         name_of);

// A line may write into the very file the shell reads (here through /dev/stdin): the next
// line is read from what the file holds then, as if nothing had been read ahead. Emptied,
// the file has nothing left at the shell's offset.
TEST(InputFile, LineThatEmptiesTheInputEndsIt) {
    Sandbox s;
    Options o;
    o.file_input = true;
    auto r = s.run("echo x > /dev/stdin\necho never\n", o);
    EXPECT_EQ(r.out, s.prompt() + "echo x > /dev/stdin\n" + s.prompt());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

// A line that empties the very file the shell reads, after other lines of the same block,
// longer or shorter than itself: the shell must read on from what the file holds then
// (nothing), not from the block it read before, whatever the line's length and wherever
// its '>' stands.
TEST(InputFile, LineThatEmptiesTheInputAfterOthersInTheBlockEndsIt) {
    Sandbox s;
    Options o;
    o.file_input = true;
    const std::string before[] = {"", "echo " + std::string(80, 'l') + "\n",
                                  "echo s\necho " + std::string(200, 'l') + "\necho t\n"};
    const std::string emptying[] = {"echo x > /dev/stdin", "echo x >/dev/stdin",
                                    "echo > /dev/stdin " + std::string(40, 'w')};
    for (const auto &b : before)
        for (const auto &e : emptying) {
            SCOPED_TRACE("after " + std::to_string(b.size()) + " bytes: " + e);
            std::string out;
            for (std::size_t at = 0, nl; (nl = b.find('\n', at)) != std::string::npos;
                 at = nl + 1) {
                std::string line = b.substr(at, nl - at);
                out += s.prompt() + line + "\n" + line.substr(5) + " \n";
            }
            auto r = s.run(b + e + "\necho never\necho " + std::string(100, 'n') + "\n", o);
            EXPECT_EQ(r.out, out + s.prompt() + e + "\n" + s.prompt());
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 1);
        }
}

// From a pipe the shell copies what is waiting before it reads a line; once a copy is used
// up the next one begins at the front of the pipe again. A first piece of each length is
// used up line by line, then the rest arrives at once: a program's line in it must take
// exactly its line, and the program the bytes after it, even where the copy seen from the
// first piece's length on would show a longer line there. The commands name no path, so
// the offsets are the same wherever the test runs.
TEST(InputPipe, EachCopyOfWhatIsWaitingStartsAtThePipesFront) {
    Sandbox s;
    Options o;
    o.env = {"PATH=" + helpers_dir() + ":/usr/bin:/bin"};
    const std::string longer(60, 'e');
    const std::string rest = "echo a\ntake_bytes 5\nWXYZ\necho " + longer + "\necho end\n";
    const std::string rest_out = s.prompt() + "echo a\na \n" + s.prompt() +
                                 "take_bytes 5\n<WXYZ\n>\n" + s.prompt() + "echo " + longer + "\n" +
                                 longer + " \n" + s.prompt() + "echo end\nend \n" + s.prompt();
    for (std::size_t length : {7u, 12u, 20u, 33u, 34u, 40u, 70u, 200u}) {
        SCOPED_TRACE("a first piece of " + std::to_string(length) + " bytes");
        std::string first;
        std::string out;
        while (first.size() < length) {
            std::size_t room = length - first.size();
            std::size_t take =
                room >= 14 && room - 7 < 7 ? room - 7 : std::min<std::size_t>(room, 60);
            std::string word(take - 6, 'f');
            first += "echo " + word + "\n";
            out += s.prompt() + "echo " + word + "\n" + word + " \n";
        }
        o.cuts = {first.size()};
        auto r = s.run(first + rest, o);
        EXPECT_EQ(r.out, out + rest_out);
        EXPECT_EQ(r.err, "");
    }
}

// The largest resident set, in KiB, of the shell reading `lines` lines of `echo aaaa`
// from a regular file or from a pipe written as fast as it reads, with its output thrown
// away: `yes 'echo aaaa' | tansy > /dev/null`, cut to a count.
long peak_kib_reading(const Sandbox &s, int lines, bool from_pipe) {
    std::string block;
    for (int i = 0; i < 1000; i++)
        block += "echo aaaa\n";
    const std::string file = s.path("lines");
    if (!from_pipe) {
        std::string all;
        for (int i = 0; i < lines / 1000; i++)
            all += block;
        s.write("lines", all);
    }
    int fds[2] = {-1, -1};
    if (from_pipe && pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int in = from_pipe ? fds[0] : open(file.c_str(), O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        const std::string shell = tansy_path();
        char *const argv[] = {const_cast<char *>(shell.c_str()), nullptr};
        // Under AddressSanitizer freed memory is held back from reuse, which would grow
        // with every line whatever the shell keeps.
        const char *asan = std::getenv("ASAN_OPTIONS");
        std::string sanitizer = "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                                ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
        char *const envp[] = {const_cast<char *>("PATH=/usr/bin:/bin"), sanitizer.data(), nullptr};
        execve(shell.c_str(), argv, envp);
        _exit(127);
    }
    if (from_pipe) {
        close(fds[0]);
        signal(SIGPIPE, SIG_IGN);
        for (int i = 0; i < lines / 1000; i++)
            if (write(fds[1], block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                break;
        close(fds[1]);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return -1;
    return usage.ru_maxrss;
}

// An endless input keeps the shell's memory bounded: readline's history in memory keeps at
// most the history file's limit of lines, so reading many times that limit takes no more
// memory than reading a little past it. Unbounded, the history of the longer run would
// take some 9 MiB more.
TEST(InputMemory, StaysFlatOnAnEndlessInput) {
    Sandbox s;
    for (bool from_pipe : {false, true}) {
        SCOPED_TRACE(from_pipe ? "from a pipe" : "from a file");
        long past_the_limit = peak_kib_reading(s, 12000, from_pipe);
        long many_times = peak_kib_reading(s, 100000, from_pipe);
        ASSERT_GT(past_the_limit, 0);
        ASSERT_GT(many_times, 0);
        EXPECT_LT(many_times - past_the_limit, 2048)
            << past_the_limit << " KiB after 12 000 lines, " << many_times << " KiB after 100 000";
    }
}

} // namespace
