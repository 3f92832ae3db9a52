// session_test.cpp - what a paste runs at a terminal, and what the terminal gets back
// when a program ends.
//
// Every case runs the shell on a pseudo-terminal, with HOME and XDG_STATE_HOME inside its
// sandbox and an inputrc that says nothing, so the shell's own defaults are in force. A
// terminal that brackets pastes (TERM=xterm) gets the marks from the driver as soon as the
// shell has asked for them. A session that may still be running lines when the driver types
// its last keys ends with `exit`: typed between two prompts, a Ctrl-D meets the terminal's
// own line editing and is no key.
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "at_terminal.h"
#include "driver.h"

using tansy_test::at_terminal;
using tansy_test::count;
using tansy_test::Options;
using tansy_test::pasting;
using tansy_test::Result;
using tansy_test::Sandbox;

namespace {

namespace fs = std::filesystem;

constexpr const char *kBracketsOn = "\x1b[?2004h";

std::string history_of(const Sandbox &s) {
    return s.read("state/tansy/history");
}

TEST(Paste, BracketedPasteIsOnUnlessTheInputrcTurnsItOff) {
    Sandbox s;
    Result on = s.run("\x04", at_terminal(s, "", "xterm"));
    EXPECT_NE(on.out.find(kBracketsOn), std::string::npos) << on.out;
    // The default is set before the inputrc is read, so the inputrc has the last word.
    Result off = s.run("\x04", at_terminal(s, "set enable-bracketed-paste off\n", "xterm"));
    EXPECT_EQ(off.out.find(kBracketsOn), std::string::npos) << off.out;
    EXPECT_EQ(off.status, 1) << off.out;
}

TEST(Paste, NothingRunsBeforeEnter) {
    // The paste is taken back with Ctrl-U: none of its lines, nor the Tab in it, acted.
    Sandbox s;
    Result r = s.run("\x15"
                     "echo kept\nexit\n",
                     pasting(s, "echo one > ran\necho tw\to >> ran\n", ""));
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
    Result r = s.run("\n", pasting(s,
                                   "echo 'a\tb' | wc -c\n"
                                   "cat << E\n"
                                   "body $HOME\n"
                                   "E\n"
                                   "echo last\n"
                                   "exit\n"
                                   "echo never",
                                   ""));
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
    Result r = s.run("\n", pasting(s, "printf '[%s]\\n' 'a\tb' '\x1bOP'\nexit", ""));
    EXPECT_NE(r.out.find("\r[a\tb]\r\n[\x1bOP]\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(history_of(s), "printf '[%s]\\n' 'a\tb' '\x1bOP'\nexit\n");
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Paste, ALaterLineIsShownAsReadlineShowsIt) {
    // The lines after the first are shown behind their prompts; one holding a control byte
    // is shown the way readline shows it, never written to the terminal raw for it to act on.
    Sandbox s;
    Result r = s.run("\n", pasting(s, "echo one\nprintf '[%s]\\n' '\x1bOP'\nexit", ""));
    EXPECT_NE(r.out.find("$ printf '[%s]\\n' '^[OP'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r[\x1bOP]\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(history_of(s), "echo one\nprintf '[%s]\\n' '\x1bOP'\nexit\n");
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Paste, TheNewlineThatEndsAPasteStartsNoLine) {
    // Terminals paste line ends as carriage returns; readline takes them as newlines. The
    // exit typed last may be echoed by the terminal among the lines' output.
    Sandbox s;
    Result r = s.run("\nexit\n", pasting(s, "echo one\recho two\r", ""));
    EXPECT_NE(r.out.find("one \r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("two \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("command not found"), std::string::npos) << r.out;
    EXPECT_EQ(history_of(s), "echo one\necho two\nexit\n");
    EXPECT_EQ(r.status, 0) << r.out;
}

// Every key that accepts a line cuts a paste into its lines: Enter in emacs mode and in both
// vi keymaps, and operate-and-get-next, which accepts the line as Enter does.
struct accepting_case {
    const char *what;
    const char *inputrc;
    const char *keys; // typed after the paste, at the same prompt
};

void PrintTo(const accepting_case &c, std::ostream *os) {
    *os << c.what;
}

class PasteAccepted : public testing::TestWithParam<accepting_case> {};

TEST_P(PasteAccepted, EachLineRunsOnItsOwn) {
    const accepting_case &c = GetParam();
    Sandbox s;
    Options o = at_terminal(s, c.inputrc, "xterm");
    o.pasted = "echo one\necho two";
    Result r = s.run(std::string(c.keys) + "exit\n", o);
    EXPECT_NE(r.out.find("\rone \r\n"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("\rtwo \r\n"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(history_of(s), "echo one\necho two\nexit\n") << c.what;
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Paste, PasteAccepted,
    testing::Values(accepting_case{"Enter in emacs mode", "", "\r"},
                    accepting_case{"Ctrl-O in emacs mode", "", "\x0f"},
                    accepting_case{"Enter in vi insert mode", "set editing-mode vi\n", "\r"},
                    accepting_case{"Enter in vi movement mode", "set editing-mode vi\n", "\x1b\r"},
                    accepting_case{"Ctrl-O bound in vi insert mode",
                                   "set editing-mode vi\n\"\\C-o\": operate-and-get-next\n",
                                   "\x0f"}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(Paste, CtrlOOnAPasteIntoARecalledLineRecallsTheNextLineAfterAll) {
    // The paste goes into the older of two recalled lines (its marks typed as a terminal
    // sends them, its line end a carriage return). Once its lines have run, Ctrl-O has
    // recalled the line after the older one, which Enter runs.
    Sandbox s;
    fs::create_directories(s.path("state/tansy"));
    s.write("state/tansy/history", "echo old1\necho old2\n", 0600);
    Result r = s.run("\x1b[A\x1b[A\x1b[200~ one\recho two\x1b[201~\x0f\rexit\n",
                     at_terminal(s, "", "xterm"));
    size_t one = r.out.find("\rold1 one \r\n");
    size_t two = r.out.find("\rtwo \r\n");
    size_t old2 = r.out.find("\rold2 \r\n");
    ASSERT_NE(one, std::string::npos) << r.out;
    ASSERT_NE(two, std::string::npos) << r.out;
    ASSERT_NE(old2, std::string::npos) << r.out;
    EXPECT_LT(one, two);
    EXPECT_LT(two, old2);
    EXPECT_EQ(history_of(s), "echo old1\necho old2\necho old1 one\necho two\necho old2\nexit\n");
    EXPECT_EQ(r.status, 0) << r.out;
}

// Only the newlines of a paste cut the line. One put in by quoted-insert (here through a
// key bound to it, since a newline typed would end the keys the driver sends at once) is
// the user's own text: the command after it is never run on its own.
TEST(Paste, ANewlineTheUserInsertedCutsNothing) {
    struct {
        const char *what;
        const char *pasted;
        const char *expected; // printed by the lines that run
    } cases[] = {
        {"a line typed", "", "\ra\r\ntansyzqran \r\n"},
        {"a pasted line, edited", "echo one\necho a", "\rone \r\n"},
    };
    for (const auto &c : cases) {
        Sandbox s;
        fs::create_directories(s.path("bin"));
        s.write("bin/tansyzqran", "#!/bin/sh\necho > ran\n", 0755);
        Options o = at_terminal(s, "\"\\C-xn\": \"\\C-v\\C-j\"\n", "xterm");
        o.pasted = c.pasted;
        std::string typed = *c.pasted ? "" : "echo a";
        Result r = s.run(typed + "\x18ntansyzqran\rexit\n", o);
        EXPECT_FALSE(s.exists("ran")) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
    }
}

TEST(Paste, ATabTypedByHandStillCompletes) {
    Sandbox s;
    fs::create_directories(s.path("bin"));
    s.write("bin/tansyzqprobe", "#!/bin/sh\necho ran \"$@\"\n", 0755);
    Result r = s.run("tansyzq\tone\n\x04", at_terminal(s, "", "xterm"));
    EXPECT_NE(r.out.find(kBracketsOn), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ran one\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(history_of(s), "tansyzqprobe one\n");
}

TEST(TerminalModes, PutBackAfterAKillAndTakenAgainAfterAnExit) {
    // The interrupt key set by stty stays; the killed program's own modes do not: the line
    // that names it, and every output after it, has its newlines start their rows again,
    // and readline shows the next line as typed.
    Sandbox s;
    Result r = s.run("stty intr ^G\n"
                     "stty -a\n"
                     "sh -c 'stty intr ^C raw -echo; kill -KILL $$'\n"
                     "echo seen\n"
                     "stty -a\n\x04",
                     at_terminal(s, "", "dumb"));
    EXPECT_EQ(count(r.out, "intr = ^G;"), 2u) << r.out;
    EXPECT_NE(r.out.find("$$'\r\nKilled\r\n" + s.prompt()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(s.prompt() + "echo seen\r\nseen \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
}

TEST(TerminalModes, KeysTypedAheadOfAKilledProgramStay) {
    // The line after the program's is typed before the program ends, and waits in the
    // terminal while the modes are put back.
    Sandbox s;
    Result r = s.run("sh -c 'kill -KILL $$'\recho typed ahead\n\x04", at_terminal(s, "", "dumb"));
    EXPECT_NE(r.out.find("Killed\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("typed ahead \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
}

// A program that ends, how, and what the terminal shows between its line and the next
// prompt.
struct ending_case {
    const char *what;
    const char *script; // run with sh -c
    const char *shown;  // a line of its own, or nothing
    bool may_dump_core;
};

void PrintTo(const ending_case &c, std::ostream *os) {
    *os << c.what;
}

// Whether the same script, run outside the shell in the sandbox, ends with a core written:
// that depends on the machine's limits and core pattern.
bool writes_core(const Sandbox &s, const char *script) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(s.dir().c_str()) == 0)
            execl("/bin/sh", "sh", "-c", script, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WCOREDUMP(status);
}

const ending_case kEndings[] = {
    {"a crash without a core", "ulimit -c 0; kill -SEGV $$", "Segmentation fault", true},
    {"a crash with a core", "ulimit -c unlimited 2>/dev/null; kill -SEGV $$", "Segmentation fault",
     true},
    {"a kill", "kill -KILL $$", "Killed", false},
    {"a termination", "kill -TERM $$", "Terminated", false},
    {"an interrupt, which the user saw", "kill -INT $$", "", false},
    {"a broken pipe, the ordinary end of a writer", "kill -PIPE $$", "", false},
    {"an exit with a status", "exit 3", "", false},
};

class ProgramEnd : public testing::TestWithParam<ending_case> {};

TEST_P(ProgramEnd, ASignalIsNamedAtTheTerminal) {
    const ending_case &c = GetParam();
    Sandbox s;
    std::string shown = c.shown;
    if (c.may_dump_core && writes_core(s, c.script))
        shown += " (core dumped)";
    if (!shown.empty())
        shown += "\r\n";
    std::string line = std::string("sh -c '") + c.script + "'";
    Result r = s.run(line + "\n\x04", at_terminal(s, "", "dumb"));
    EXPECT_NE(r.out.find(s.prompt() + line + "\r\n" + shown + s.prompt()), std::string::npos)
        << c.what << "\n"
        << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Session, ProgramEnd, testing::ValuesIn(kEndings),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

// The lines typed for every ending, one after another.
std::string every_ending() {
    std::string lines;
    for (const ending_case &c : kEndings)
        lines += std::string("sh -c '") + c.script + "'\n";
    return lines;
}

TEST(ProgramEndOffATerminal, NothingIsNamedThroughPipes) {
    // Through pipes every byte stays as it was: the echoed lines and nothing else.
    Sandbox s;
    Options o;
    o.env = {"PATH=/usr/bin:/bin"};
    std::vector<std::string> lines;
    for (const ending_case &c : kEndings)
        lines.push_back(std::string("sh -c '") + c.script + "'");
    Result r = s.run(every_ending(), o);
    EXPECT_EQ(r.out, s.echoed(lines) + s.prompt());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
}

TEST(ProgramEndOffATerminal, NothingIsNamedWhenStandardErrorIsAFile) {
    Sandbox s;
    Options o = at_terminal(s, "", "dumb");
    o.launcher = {"/bin/sh", "-c", "exec \"$0\" 2>errors"};
    Result r = s.run(every_ending() + "\x04", o);
    EXPECT_EQ(s.read("errors"), "");
    EXPECT_EQ(r.out.find("Killed"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
}

TEST(ProgramEndOffATerminal, NothingIsNamedWhenStandardInputIsAPipe) {
    // The terminal is standard error still; the shell reads what cat passes on from it.
    Sandbox s;
    Options o = at_terminal(s, "", "dumb");
    o.launcher = {"/bin/sh", "-c", "cat | \"$0\""};
    Result r = s.run(every_ending() + "\x04", o);
    EXPECT_NE(r.out.find(s.prompt() + "sh -c 'exit 3'"), std::string::npos) << r.out;
    for (const char *name : {"Segmentation", "Killed", "Terminated"})
        EXPECT_EQ(r.out.find(name), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
}

} // namespace
