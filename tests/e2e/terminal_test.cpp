// terminal_test.cpp - what the shell does only at a terminal: completion, the history file,
// the window size and pasted lines.
//
// Every case runs the shell on a pseudo-terminal with HOME and XDG_STATE_HOME inside its
// sandbox, and types keys as a user would; what the terminal shows is the transcript.
#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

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

// An inputrc for a terminal that sends a paste as keys, without the bracketed-paste marks.
constexpr const char *kUnbracketed = "set enable-bracketed-paste off\n";

mode_t mode_of(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The sandbox for the completion cases: a program on PATH, a variable, and files whose
// names the shell would take apart without quotes.
void lay_out_completion(const Sandbox &s) {
    fs::create_directories(s.path("bin"));
    fs::create_directories(s.path("elsewhere"));
    s.write("bin/tansyzqprobe", "#!/bin/sh\necho ran \"$@\"\n", 0755);
    s.write("my file.txt", "blank inside\n");
    s.write("it's \"$5\" <x>", "both quotes\n");
    s.write("tilde_only_here", "reached through the tilde\n");
    s.write("bar|only", "bar inside\n");
    s.write("less<only", "less inside\n");
    s.write("more>only", "more inside\n");
    fs::create_directories(s.path("dir with space"));
    s.write("dir with space/inner", "inside the directory\n");
}

struct completion_case {
    const char *what;
    std::string keys;     // typed at the first prompt; Tab is \t
    std::string expected; // printed by the completed line when it runs
    bool from_elsewhere;  // run in another directory than HOME
};

void PrintTo(const completion_case &c, std::ostream *os) {
    *os << c.what;
}

class Completion : public testing::TestWithParam<completion_case> {};

TEST_P(Completion, CompletedLineRunsAsMeant) {
    const completion_case &c = GetParam();
    Sandbox s;
    lay_out_completion(s);
    Options o = at_terminal(s, "", "dumb");
    o.env.push_back("TANSYZQVAR=the value");
    if (c.from_elsewhere)
        o.cwd = s.path("elsewhere");
    Result r = s.run(c.keys + "\n\x04", o);
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, Completion,
    testing::Values(
        completion_case{"a program of a PATH directory", "tansyzq\tone", "ran one\r\n", false},
        completion_case{"a builtin", "expo\t", "declare -x TANSYZQVAR=\"the value\"", false},
        completion_case{"a program after a bar", "echo a|tansyzq\ttwo", "ran two\r\n", false},
        completion_case{"a variable", "echo $TANSYZQ\t.", "the value . \r\n", false},
        completion_case{"a variable inside double quotes", "echo \"$TANSYZQ\t.", "the value . \r\n",
                        false},
        completion_case{"a file name with a blank", "cat my\t", "blank inside\r\n", false},
        completion_case{"a file name with both quotes, $, < and >", "cat it\t", "both quotes\r\n",
                        false},
        completion_case{"a file name with a bar alone", "cat bar\t", "bar inside\r\n", false},
        completion_case{"a file name with < alone", "cat less\t", "less inside\r\n", false},
        completion_case{"a file name with > alone", "cat more\t", "more inside\r\n", false},
        completion_case{"a file name under ~/", "cat ~/tilde\t", "reached through the tilde\r\n",
                        true},
        completion_case{"a directory that needs quotes, changed to", "cd dir\t\n/bin/pwd",
                        "/dir with space\r\n", false},
        completion_case{"a file inside a directory that needs quotes", "cat dir\tin\t",
                        "inside the directory\r\n", false}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(Terminal, CompletionUnderAVariableKeepsTheReference) {
    // The shell reads $HOME/fi as the variable "HOME/fi": the completed word keeps the
    // reference and what was typed, ends the reference where it was meant, and runs on
    // the file under HOME.
    Sandbox s;
    lay_out_completion(s);
    s.write("first at home", "found under HOME\n");
    Options o = at_terminal(s, "", "dumb");
    o.cwd = s.path("elsewhere");
    Result r = s.run("cat $HOME/fi\t\n\x04", o);
    EXPECT_NE(r.out.find("\"$HOME\"/fi'rst at home' "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("found under HOME\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
}

TEST(Terminal, CompletionListsThePlainNamesOfSeveralMatches) {
    // Two Tabs list the names without the quotes that the line would hold.
    Sandbox s;
    lay_out_completion(s);
    s.write("my other file", "");
    Result r = s.run("cat my\t\t\t\x15\x04", at_terminal(s, "", "dumb"));
    EXPECT_NE(r.out.find("cat 'my "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("my file.txt"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("my other file"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("'my file.txt'"), std::string::npos) << r.out;
}

// A name that holds a newline is no match: were it written into the line, Enter would run
// what follows the newline as a command of its own. Listed, it shows its newlines escaped.
TEST(Terminal, ANameWithANewlineIsNeverWrittenIntoTheLine) {
    struct {
        const char *what;
        const char *keys;
        const char *history;
    } cases[] = {
        {"a file name", "cat rep\t\n", "cat rep\n"},
        {"a variable name", "echo $ZQ\t\n", "echo $ZQ\n"},
    };
    for (const auto &c : cases) {
        Sandbox s;
        lay_out_completion(s);
        s.write("bin/tansyzqran", "#!/bin/sh\necho > ran\n", 0755);
        s.write("report\ntansyzqran\nx", "");
        Options o = at_terminal(s, "", "dumb");
        o.env.push_back("ZQ\ntansyzqran\nx=value");
        Result r = s.run(std::string(c.keys) + "\x04", o);
        EXPECT_FALSE(s.exists("ran")) << c.what << "\n" << r.out;
        EXPECT_EQ(s.read("state/tansy/history"), c.history) << c.what;
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
    }
}

TEST(Terminal, AListShowsTheControlBytesOfANameEscaped) {
    // Two Tabs list what no Tab can write, the newlines and the escape in caret notation;
    // raw, the escape would clear the screen.
    Sandbox s;
    lay_out_completion(s);
    s.write("report\nid\nx", "");
    s.write("rest\x1b[2J", "");
    Result r = s.run("cat re\t\t\x15\x04", at_terminal(s, "", "dumb"));
    EXPECT_NE(r.out.find("report^Jid^Jx"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rest^[[2J"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("report\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\x1b[2J"), std::string::npos) << r.out;
}

// Completions open directories and the history file is opened for every line; none of
// that may stay open in the shell, nor reach a program.
TEST(Terminal, CompletionsAndHistoryWritesLeaveNoDescriptorBehind) {
    Sandbox s;
    fs::create_directories(s.path("bin"));
    std::string keys;
    // Each prefix matches one program not yet looked at, so that every completion opens
    // its PATH directory to find out whether the entry is a program.
    for (int i = 0; i < 50; i++) {
        std::string name = "tansyzqfd" + std::to_string(100 + i);
        s.write("bin/" + name, "#!/bin/sh\n", 0755);
        keys += name + "\t\x15";
    }
    s.write("my file", "");
    keys += "cat my\t\x15";
    const std::string parent_fds = tansy_test::helper("parent_fds");
    const std::string own_fds = tansy_test::helper("own_fds");
    std::string input = parent_fds + " > before\n" + own_fds + " > lines\n" + keys + own_fds +
                        " > completed\n" + parent_fds + " > after\nexit\n";
    // Each Ctrl-U redraws the prompt, which the driver may take for the next one: the
    // session ends with exit, which reaches the shell whenever it is sent.
    Result r = s.run(input, at_terminal(s, "", "dumb"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(s.read("before"), "");
    EXPECT_EQ(s.read("after"), s.read("before"));
    EXPECT_EQ(s.read("lines"), "0\n1\n2\n");
    EXPECT_EQ(s.read("completed"), "0\n1\n2\n");
    // The completions did run: the history holds none of the names, only whole lines.
    EXPECT_EQ(count(s.read("state/tansy/history"), "\n"), 5u);
}

// What a session leaves in its history file.
struct history_case {
    const char *what;
    std::vector<std::string> env;   // besides PATH and HOME
    const char *file;               // where the history goes, under the sandbox; null for none
    std::vector<const char *> dirs; // directories the shell makes on the way, mode 0700
};

void PrintTo(const history_case &c, std::ostream *os) {
    *os << c.what;
}

class HistoryFile : public testing::TestWithParam<history_case> {};

TEST_P(HistoryFile, LinesGoWhereTheVariablesSay) {
    const history_case &c = GetParam();
    Sandbox s;
    Options o = at_terminal(s, "", "dumb");
    o.env = {"PATH=/usr/bin:/bin"};
    for (const auto &e : c.env)
        o.env.push_back(e.substr(0, e.find('=') + 1) + s.path(e.substr(e.find('=') + 1)));
    if (c.file == nullptr)
        o.env.push_back("TANSY_HISTFILE=");
    Result r = s.run("echo kept\n\x04", o);
    ASSERT_EQ(r.status, 1) << r.out;
    if (c.file == nullptr) {
        EXPECT_FALSE(s.exists(".local")) << c.what;
        EXPECT_FALSE(s.exists("state")) << c.what;
        return;
    }
    EXPECT_EQ(s.read(c.file), "echo kept\n") << c.what;
    EXPECT_EQ(mode_of(s.path(c.file)), 0600u) << c.what;
    for (const char *dir : c.dirs)
        EXPECT_EQ(mode_of(s.path(dir)), 0700u) << c.what << ": " << dir;
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, HistoryFile,
    testing::Values(history_case{"under XDG_STATE_HOME",
                                 {"XDG_STATE_HOME=state"},
                                 "state/tansy/history",
                                 {"state", "state/tansy"}},
                    history_case{"under HOME without XDG_STATE_HOME",
                                 {},
                                 ".local/state/tansy/history",
                                 {".local", ".local/state", ".local/state/tansy"}},
                    history_case{"TANSY_HISTFILE names another file",
                                 {"XDG_STATE_HOME=state", "TANSY_HISTFILE=mine/lines"},
                                 "mine/lines",
                                 {"mine"}},
                    history_case{"an empty TANSY_HISTFILE keeps no file",
                                 {"XDG_STATE_HOME=state"},
                                 nullptr,
                                 {}}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(Terminal, ARelativeHistoryFileStaysWhereTheShellStarted) {
    // The file is named from the directory the shell starts in; a cd later moves nothing.
    Sandbox s;
    fs::create_directories(s.path("elsewhere"));
    Options o = at_terminal(s, "", "dumb");
    o.env.push_back("TANSY_HISTFILE=relative_history");
    Result r = s.run("cd elsewhere\necho moved\n\x04", o);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("tansy: history file"), std::string::npos) << r.out;
    EXPECT_EQ(s.read("relative_history"), "cd elsewhere\necho moved\n");
    EXPECT_FALSE(s.exists("elsewhere/relative_history"));
}

TEST(Terminal, HistoryOutlivesASessionEndedByCtrlC) {
    Sandbox s;
    Options o = at_terminal(s, "", "dumb");
    Result first = s.run("echo from before\n\x03", o);
    EXPECT_EQ(first.signal, SIGINT) << first.out;
    EXPECT_EQ(s.read("state/tansy/history"), "echo from before\n");

    // Up in the next session recalls the line, which runs again.
    Result second = s.run("\x1b[A\n\x04", o);
    EXPECT_NE(second.out.find("from before \r\n"), std::string::npos) << second.out;
    EXPECT_EQ(s.read("state/tansy/history"), "echo from before\necho from before\n");
}

// The file holds at most 10 000 lines. Where a session would take it past them, at the
// start or at a line, it is cut to its newest 9 000 first, lines of the session included.
struct limit_case {
    int old_lines;      // in the file before the session
    size_t lines_after; // after one line recalled and run
    int first_after;    // the number of the old line the file then starts with
};

void PrintTo(const limit_case &c, std::ostream *os) {
    *os << c.old_lines << " old lines";
}

class HistoryLimit : public testing::TestWithParam<limit_case> {};

TEST_P(HistoryLimit, FileStaysWithinItsLimit) {
    const limit_case &c = GetParam();
    Sandbox s;
    fs::create_directories(s.path("state/tansy"));
    std::string old;
    for (int i = 1; i <= c.old_lines; i++)
        old += "echo " + std::to_string(i) + "\n";
    s.write("state/tansy/history", old, 0600);
    // Up recalls the newest old line, which runs again.
    Result r = s.run("\x1b[A\n\x04", at_terminal(s, "", "dumb"));
    std::string newest = "echo " + std::to_string(c.old_lines);
    EXPECT_NE(r.out.find(std::to_string(c.old_lines) + " \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("tansy: history file"), std::string::npos) << r.out;
    std::string kept = s.read("state/tansy/history");
    EXPECT_EQ(count(kept, "\n"), c.lines_after);
    std::string first = "echo " + std::to_string(c.first_after) + "\n";
    EXPECT_TRUE(kept.starts_with(first)) << kept.substr(0, 40);
    EXPECT_TRUE(kept.ends_with("\n" + newest + "\n" + newest + "\n"));
    EXPECT_FALSE(s.exists("state/tansy/history.cut"));
}

INSTANTIATE_TEST_SUITE_P(Terminal, HistoryLimit,
                         testing::Values(limit_case{9999, 10000, 1}, limit_case{10000, 9000, 1002},
                                         limit_case{10005, 9001, 1006}),
                         [](const auto &info) {
                             return std::to_string(info.param.old_lines) + "OldLines";
                         });

TEST(Terminal, NoHistoryFileWhenInputIsAPipe) {
    Sandbox s;
    Options o;
    o.env = {"PATH=/usr/bin:/bin", "HOME=" + s.dir(), "XDG_STATE_HOME=" + s.path("state"),
             "TANSY_HISTFILE=" + s.path("named")};
    Result r = s.run("echo a\n", o);
    EXPECT_EQ(r.out, s.prompt() + "echo a\na \n" + s.prompt());
    EXPECT_EQ(r.err, "");
    Options unnamed = o;
    unnamed.env.pop_back();
    s.run("echo a\n", unnamed);
    EXPECT_FALSE(s.exists("named"));
    EXPECT_FALSE(s.exists("state"));
    EXPECT_FALSE(s.exists(".local"));
}

// A history file that cannot be kept, from the start or from some line on, costs one
// warning; every line still runs.
struct unkept_case {
    const char *what;
    bool directory_at_start; // the file's place holds a directory before the shell starts
    std::string lines;       // typed before the lines that must still run
    std::string cause;
};

void PrintTo(const unkept_case &c, std::ostream *os) {
    *os << c.what;
}

class UnkeptHistory : public testing::TestWithParam<unkept_case> {};

TEST_P(UnkeptHistory, OneWarningAndTheShellGoesOn) {
    const unkept_case &c = GetParam();
    Sandbox s;
    if (c.directory_at_start)
        fs::create_directories(s.path("state/tansy/history"));
    Result r = s.run(c.lines + "echo one\necho two\n\x04", at_terminal(s, "", "dumb"));
    std::string warning = "tansy: history file " + s.path("state/tansy/history") + ": ";
    EXPECT_EQ(count(r.out, "tansy: history file "), 1u) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(warning + c.cause + "\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("one \r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("two \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Terminal, UnkeptHistory,
                         testing::Values(unkept_case{"a directory stands where the file goes", true,
                                                     "", "Is a directory"},
                                         unkept_case{"the file is removed while the shell runs",
                                                     false, "/bin/rm -r state\n",
                                                     "No such file or directory"}),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST(Terminal, ResizeWhileAProgramRunsIsSeenAtTheNextPrompt) {
    // stty narrows the terminal while the shell waits for it, as a resize inside a pager
    // would. The next line is long enough to wrap at the new width only; going back to its
    // start must move the cursor up a row, which a shell still at the old width never does.
    // The shell runs in "/", so that its prompt stays short of the narrow row wherever the
    // sandbox lies: a prompt that filled the row would end in a wrap, not in "$ ", and the
    // next line would never be typed.
    Sandbox s;
    Options o = at_terminal(s, kUnbracketed, "xterm");
    o.cwd = "/";
    std::string word(100, 'x');
    // The session ends with exit, not Ctrl-D: the line redrawn after Ctrl-A ends in the
    // prompt, which the driver may take for the next one and send the next keys while the
    // line runs. The terminal is in line mode then, and keeps a Ctrl-D as an end of file
    // that readline later reads as a NUL byte.
    Result r = s.run("stty cols 40\necho " + word + "\x01\nexit\n", o);
    size_t typed = r.out.find("stty cols 40");
    ASSERT_NE(typed, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\x1b[A", typed), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(word + " \r\n"), std::string::npos) << r.out;
    // Ended by the exit typed last, not by the driver's time-out.
    EXPECT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
}

// The keys that follow a paste go with it: typed while a line runs, they would meet the
// terminal between two prompts, where Ctrl-D is not a key.
TEST(Terminal, PastedLinesRunOneByOne) {
    Sandbox s;
    // Two steps up recall the first pasted line: each went into the history on its own.
    Result r = s.run("", pasting(s, "echo one\necho two\n\x1b[A\x1b[A\nexit\n", kUnbracketed));
    EXPECT_EQ(count(r.out, "one \r\n"), 2u) << r.out;
    EXPECT_EQ(count(r.out, "two \r\n"), 1u) << r.out;
    EXPECT_EQ(s.read("state/tansy/history"), "echo one\necho two\necho one\nexit\n");
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Terminal, PastedHereDocumentReadsItsBodyFromThePaste) {
    Sandbox s;
    Result r = s.run("", pasting(s, "cat << E\nhello\nworld\nE\necho after\nexit\n", kUnbracketed));
    EXPECT_NE(r.out.find("hello\r\nworld\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("after \r\n"), std::string::npos) << r.out;
    EXPECT_EQ(s.read("state/tansy/history"), "cat << E\necho after\nexit\n");
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Terminal, InputrcCanTurnBracketedPasteBackOn) {
    // The inputrc turns the mode off for every program, then on again for the shell by its
    // name: the marks come only when the later line has the last word and the name is the
    // shell's own.
    Sandbox s;
    Result r = s.run("\x04", at_terminal(s,
                                         "set enable-bracketed-paste off\n"
                                         "$if tansy\nset enable-bracketed-paste on\n$endif\n",
                                         "xterm"));
    EXPECT_NE(r.out.find("\x1b[?2004h"), std::string::npos) << r.out;
}

} // namespace

namespace {

// Keys that move through the history and edit in vi's movement mode, then Enter: a line's
// undo list must be left to readline, which keeps pointers into it across those keys (the
// shell once freed it itself, and then used or freed it again). Each session ends with exit.
TEST(Terminal, EnterAfterHistoryAndViMovementKeys) {
    Sandbox s;
    struct Case {
        const char *name;
        std::string keys;
        bool vi;
    };
    const Case cases[] = {
        {"Enter in movement mode", "echo a\necho b\x1b\n", true},
        {"up and down, then Enter", "echo a\necho b\x1bkj\n", true},
        {"an edited recalled line", "echo a\n\x1bkx\n", true},
        {"change-char, then up", "echo abc\x1brxk\n", true},
        {"undo in movement mode", "echo a\x1bu\n", true},
        {"up, edit, down, Enter", "echo a\n\x10x\x0e\n", false},
        {"revert-line after an edit", "echo a\n\x10x\x1br\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Options o = at_terminal(s, c.vi ? "set editing-mode vi\n" : "", "xterm");
        o.timeout_ms = 5000;
        Result r = s.run(c.keys + "exit\n", o);
        EXPECT_EQ(r.signal, 0) << r.out;
        EXPECT_FALSE(r.timed_out) << r.out;
        EXPECT_EQ(r.status, 0) << r.out;
    }
}

} // namespace
