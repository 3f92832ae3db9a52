// session_test.cpp - what a paste runs at a terminal, and what the terminal gets back.
//
// Every case runs the shell on a pseudo-terminal, with HOME and XDG_STATE_HOME inside its
// sandbox and an inputrc that says nothing, so the shell's own defaults are in force. A
// terminal that brackets pastes (TERM=xterm) gets the marks from the driver as soon as the
// shell has asked for them. A session that may still be running lines when the driver types
// its last keys ends with `exit`: typed between two prompts, a Ctrl-D meets the terminal's
// own line editing and is no key.
#include <filesystem>
#include <gtest/gtest.h>

#include "driver.h"

using tansy_test::Options;
using tansy_test::Result;
using tansy_test::Sandbox;

namespace {

namespace fs = std::filesystem;

constexpr const char *kBracketsOn = "\x1b[?2004h";

// A terminal run with an inputrc of the given text, whose history file stays in the sandbox.
Options at_terminal(const Sandbox &s, const std::string &inputrc = "") {
    Options o;
    o.terminal = true;
    s.write("session.inputrc", inputrc);
    o.env = {"PATH=" + s.path("bin") + ":/usr/bin:/bin", "XDG_STATE_HOME=" + s.path("state"),
             "INPUTRC=" + s.path("session.inputrc"), "TERM=xterm"};
    o.timeout_ms = 10000;
    return o;
}

// The same, with text pasted at the first prompt.
Options pasting(const Sandbox &s, const std::string &text) {
    Options o = at_terminal(s);
    o.pasted = text;
    return o;
}

std::string history_of(const Sandbox &s) {
    return s.read("state/tansy/history");
}

TEST(Paste, BracketedPasteIsOnUnlessTheInputrcTurnsItOff) {
    Sandbox s;
    Result on = s.run("\x04", at_terminal(s));
    EXPECT_NE(on.out.find(kBracketsOn), std::string::npos) << on.out;
    // The default is set before the inputrc is read, so the inputrc has the last word.
    Result off = s.run("\x04", at_terminal(s, "set enable-bracketed-paste off\n"));
    EXPECT_EQ(off.out.find(kBracketsOn), std::string::npos) << off.out;
    EXPECT_EQ(off.status, 1) << off.out;
}

TEST(Paste, NothingRunsBeforeEnter) {
    // The paste is taken back with Ctrl-U: none of its lines, nor the Tab in it, acted.
    Sandbox s;
    Result r = s.run("\x15"
                     "echo kept\nexit\n",
                     pasting(s, "echo one > ran\necho tw\to >> ran\n"));
    EXPECT_FALSE(s.exists("ran")) << r.out;
    EXPECT_NE(r.out.find("kept \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(history_of(s), "echo kept\nexit\n");
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Paste, EachLineRunsInTurnAsIfTyped) {
    // The Tab stays in the quoted word (five bytes with echo's blank and newline), the
    // here-document takes its body from the lines after it, unexpanded and out of the
    // history, and the shell ends at exit with the last line unrun.
    Sandbox s;
    Result r = s.run("\n", pasting(s, "echo 'a\tb' | wc -c\n"
                                      "cat << E\n"
                                      "body $HOME\n"
                                      "E\n"
                                      "echo last\n"
                                      "exit\n"
                                      "echo never"));
    size_t count = r.out.find("\r5\r\n");
    size_t body = r.out.find("\rbody $HOME\r\n");
    size_t last = r.out.find("\rlast \r\n");
    ASSERT_NE(count, std::string::npos) << r.out;
    ASSERT_NE(body, std::string::npos) << r.out;
    ASSERT_NE(last, std::string::npos) << r.out;
    EXPECT_LT(count, body);
    EXPECT_LT(body, last);
    EXPECT_EQ(r.out.find("\rnever \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(history_of(s), "echo 'a\tb' | wc -c\ncat << E\necho last\nexit\n");
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Paste, TabsAndEscapeSequencesStayText) {
    // Pressed as keys, the Tab would complete and ESC O P would be the F1 key.
    Sandbox s;
    Result r = s.run("\n", pasting(s, "printf '[%s]\\n' 'a\tb' '\x1bOP'\nexit"));
    EXPECT_NE(r.out.find("\r[a\tb]\r\n[\x1bOP]\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(history_of(s), "printf '[%s]\\n' 'a\tb' '\x1bOP'\nexit\n");
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Paste, TheNewlineThatEndsAPasteStartsNoLine) {
    // Terminals paste line ends as carriage returns; readline takes them as newlines. The
    // exit typed last may be echoed by the terminal among the lines' output.
    Sandbox s;
    Result r = s.run("\nexit\n", pasting(s, "echo one\recho two\r"));
    EXPECT_NE(r.out.find("one \r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("two \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("command not found"), std::string::npos) << r.out;
    EXPECT_EQ(history_of(s), "echo one\necho two\nexit\n");
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Paste, ATabTypedByHandStillCompletes) {
    Sandbox s;
    fs::create_directories(s.path("bin"));
    s.write("bin/tansyzqprobe", "#!/bin/sh\necho ran \"$@\"\n", 0755);
    Result r = s.run("tansyzq\tone\n\x04", at_terminal(s));
    EXPECT_NE(r.out.find(kBracketsOn), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ran one\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(history_of(s), "tansyzqprobe one\n");
}

} // namespace
