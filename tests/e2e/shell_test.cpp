// shell_test.cpp - start-up, prompt, history and the ways the shell ends.
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "at_terminal.h"
#include "driver.h"

using tansy_test::at_terminal;
using tansy_test::count;
using tansy_test::Options;
using tansy_test::Sandbox;

TEST(Shell, EndOfInputEndsWithOneAfterThePrompt) {
    Sandbox s;
    auto r = s.run("");
    EXPECT_EQ(r.out, s.prompt());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

TEST(Shell, PromptInTheRootDirectory) {
    Sandbox s;
    Options o;
    o.cwd = "/";
    auto r = s.run("", o);
    EXPECT_EQ(r.out, "/$ ");
    EXPECT_EQ(r.status, 1);
}

TEST(Shell, NothingIsPrintedAfterTheLastPrompt) {
    Sandbox s;
    auto r = s.run("echo a\necho b\n");
    EXPECT_EQ(r.out, s.prompt() + "echo a\na \n" + s.prompt() + "echo b\nb \n" + s.prompt());
    EXPECT_EQ(r.status, 1);
}

TEST(Shell, LineWithoutFinalNewlineStillRuns) {
    Sandbox s;
    auto r = s.run("echo last");
    EXPECT_EQ(r.out, s.prompt() + "echo last\nlast \n" + s.prompt());
    EXPECT_EQ(r.status, 1);
}

TEST(Shell, EmptyProcessEnvironmentStillWorks) {
    Sandbox s;
    Options o;
    // Nothing but the listed variables, COLUMNS included; in the root directory the prompt
    // and the lines fit the default width.
    o.env = {};
    o.columns = 0;
    o.cwd = "/";
    auto r = s.run("env\necho $?\n", o);
    EXPECT_EQ(r.out, "/$ env\n=$\n?=0\n/$ echo $?\n0 \n/$ ");
    EXPECT_EQ(r.err, "");
}

TEST(Shell, RemovedWorkingDirectoryEndsTheShell) {
    Sandbox s;
    ASSERT_EQ(mkdir(s.path("gone").c_str(), 0755), 0);
    Options o;
    o.cwd = s.path("gone");
    const std::string rmdir = "/bin/rmdir " + tansy_test::shell_word(s.path("gone"));
    auto r = s.run(rmdir + "\necho never\n", o);
    EXPECT_EQ(r.out, s.path("gone") + "$ " + rmdir + "\n");
    EXPECT_EQ(r.err, "Error getcwd\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Shell, PromptOfTheLongestWorkingDirectoryThenOneByteMore) {
    Sandbox s;
    // Down to a working directory whose path is exactly 4095 bytes: with its terminator it
    // fills the 4096 bytes that the prompt's query reads. A screen wider than the prompt
    // keeps readline's layout of it plain.
    std::string path = s.dir();
    const std::string component(200, 'd');
    while (4095 - path.size() > component.size() + 1 + 2) {
        path += "/" + component;
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    const std::string last(4095 - path.size() - 1, 'e');
    const std::string parent = path;
    path += "/" + last;
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    ASSERT_EQ(path.size(), 4095u);
    Options o;
    o.cwd = path;
    o.columns = 8192;
    // One byte longer, the path no longer fits and the next prompt cannot be built.
    const std::string grow = "/bin/mv ../" + last + " ../" + last + "e";
    auto r = s.run(grow + "\necho never\n", o);
    EXPECT_EQ(r.out, path + "$ " + grow + "\n");
    EXPECT_EQ(r.err, "Error getcwd\n");
    EXPECT_EQ(r.status, 1);
    // Back to a name that the sandbox's clean-up can reach.
    int dir = open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(renameat(dir, (last + "e").c_str(), dir, last.c_str()), 0);
    close(dir);
}

TEST(Shell, LoneExitEndsWithZero) {
    Sandbox s;
    auto r = s.run("exit\necho never\n");
    EXPECT_EQ(r.out, s.echoed({"exit"}));
    EXPECT_EQ(r.status, 0);
}

TEST(Shell, ExitWithArgumentsStillEnds) {
    Sandbox s;
    auto r = s.run("exit 3\necho never\n");
    EXPECT_EQ(r.out, s.echoed({"exit 3"}));
    EXPECT_EQ(r.status, 0);
}

TEST(Shell, ExitInsidePipelineDoesNotEnd) {
    Sandbox s;
    auto r = s.run("exit | echo a\necho $?\necho b | exit\necho $?\n");
    EXPECT_EQ(r.out, s.prompt() + "exit | echo a\na \n" + s.prompt() + "echo $?\n0 \n" +
                         s.prompt() + "echo b | exit\n" + s.prompt() + "echo $?\n-2 \n" +
                         s.prompt());
    EXPECT_EQ(r.status, 1);
}

TEST(Terminal, PromptAndEndOfFile) {
    Sandbox s;
    Options o = at_terminal(s, "", "dumb");
    auto r = s.run("\x04", o);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(s.prompt()), std::string::npos) << r.out;
}

TEST(Terminal, UpArrowRecallsThePreviousLine) {
    Sandbox s;
    Options o = at_terminal(s, "", "dumb");
    auto r = s.run("echo recalled\n\x1b[A\n\x04", o);
    EXPECT_EQ(r.status, 1);
    size_t first = r.out.find("recalled \r\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("recalled \r\n", first + 1), std::string::npos) << r.out;
}

TEST(Terminal, EditingARecalledLineKeepsTheOriginalInHistory) {
    // The second line is recalled, edited, left for the first and come back to, and run as
    // edited; the history still holds it as typed, so two steps up (past the edited line,
    // now the last entry) run the original.
    Sandbox s;
    Options o = at_terminal(s, "", "dumb");
    auto r = s.run("echo one\necho two\n\x1b[A\x7fX\x1b[A\x1b[B\n\x1b[A\x1b[A\n\x04", o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.out, "\ntwo \r\n"), 2u) << r.out;
    EXPECT_EQ(count(r.out, "\ntwX \r\n"), 1u) << r.out;
}

TEST(Terminal, EmptyLinesAreRecordedInHistory) {
    // Up twice passes over the empty line typed last and reaches the echo before it.
    Sandbox s;
    Options o = at_terminal(s, "", "dumb");
    auto r = s.run("echo once\n\n\x1b[A\x1b[A\n\x04", o);
    size_t first = r.out.find("once \r\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("once \r\n", first + 1), std::string::npos) << r.out;
}

TEST(Terminal, HereDocumentLinesStayOutOfHistory) {
    // Up at the prompt after a here-document recalls the command, not the document's lines.
    Sandbox s;
    Options o = at_terminal(s, "", "dumb");
    auto r = s.run("cat << E\nhello\nE\n\x1b[A\nagain\n\x04\x04", o);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("> hello"), std::string::npos) << r.out;
    size_t first = r.out.find("cat << E");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cat << E", first + 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("again\r\n"), std::string::npos) << r.out;
}
