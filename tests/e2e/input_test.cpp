// input_test.cpp - what the shell takes from standard input off a terminal, and what it
// leaves for the programs that read the same input.
//
// A regular file is read ahead in blocks, a pipe is looked at before its bytes are read,
// and anything else (a socket) is read byte by byte, so every case runs with the input in a
// file, in a pipe and in a socket, and each must print the same: the same transcript, and the
// same bytes for a program that reads the shell's input after a line or after the shell has
// ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "input/reader.h"

using tansy_test::helper;
using tansy_test::helpers_dir;
using tansy_test::Options;
using tansy_test::Result;
using tansy_test::Sandbox;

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
    // C-e, already at the end of the line, moves nothing and shows nothing.
    const std::string keyed = "echo ab\005" + std::string(300, 'c');
    const std::string line = "echo ab" + std::string(300, 'c');
    std::vector<Case> cases;
    for (std::size_t letters : {63, 4999}) {
        const std::string taken = std::string(letters, 'a') + "\n";
        const std::string command = take(static_cast<int>(taken.size()));
        cases.push_back({"a program takes a line of " + std::to_string(taken.size()),
                         command + "\n" + taken, command + "\n<" + taken + ">\n"});
    }
    cases.push_back(
        {"readline reads the rest of a line", keyed + "\n", line + "\n" + line.substr(5) + " \n"});
    const std::string tail = "echo b\n" + take(4) + "\nxyz\necho end\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = s.run(c.in + tail, options());
        EXPECT_EQ(r.out, s.prompt() + c.out + s.prompt() + "echo b\nb \n" + s.prompt() + take(4) +
                             "\n<xyz\n>\n" + s.prompt() + "echo end\nend \n" + s.prompt());
        EXPECT_EQ(r.err, "");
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

} // namespace
