// suggestion_test.cpp - which history line is suggested, how the decorations are styled
// from the environment, and where readline lays the line out.
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "env_fixture.h"
#include "fd_helpers.h"
#include "terminal/decoration_style.h"
#include "terminal/screen_layout.h"
#include "terminal/suggestion_choice.h"
#include "terminal/word_colour.h"

namespace {

using tansy_test::put;
using tansy_test::scratch_dir;

const char *oldest_last(void *ctx, std::size_t age) {
    auto *lines = static_cast<std::vector<std::string> *>(ctx);
    return (*lines)[lines->size() - 1 - age].c_str();
}

struct test_ctx {
    t_list **env;
};

bool runs(void *ctx, std::string_view line) {
    ox::verdict_memo memo;
    return ox::line_runs_now(static_cast<test_ctx *>(ctx)->env, line, memo);
}

// A scratch directory with a program "prog" on PATH, a directory "d" and HOME "h".
class Suggestion : public EnvFixture {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(dir_.dir() / "bin");
        std::filesystem::create_directory(dir_.dir() / "d");
        std::filesystem::create_directory(dir_.dir() / "h");
        put((dir_.dir() / "bin" / "prog").string(), "#!/bin/sh\n", 0755);
        build_env({"PATH=" + (dir_.dir() / "bin").string(), "HOME=" + (dir_.dir() / "h").string(),
                   "P=prog"});
    }

    // What is suggested after typed, with history oldest first, in the directory cwd
    // (relative to the scratch directory).
    std::string suggested(std::vector<std::string> history, const std::string &typed,
                          const std::string &cwd = ".") {
        std::filesystem::current_path(dir_.dir() / cwd);
        test_ctx ctx{env_};
        ox::history_lines lines{history.size(), oldest_last, &history};
        long age = finder_.find(typed, lines, {runs, &ctx});
        std::filesystem::current_path(dir_.dir());
        if (age < 0)
            return "<none>";
        return oldest_last(&history, static_cast<std::size_t>(age)) + typed.size();
    }

    scratch_dir dir_{"tansy suggestion é"};
    ox::suggestion_finder finder_;
};

TEST_F(Suggestion, TheNewestLineThatRunsAndGoesOnFromTheTypedText) {
    struct row {
        std::vector<std::string> history;
        std::string typed, cwd, expected;
    };
    const row rows[] = {
        {{"echo one", "echo two"}, "echo ", ".", "two"},
        {{"echo one", "echo two"}, "echo o", ".", "ne"},
        {{"echo two", "echo"}, "ech", ".", "o"},
        // Only longer lines, and byte for byte: no other case.
        {{"echo"}, "echo", ".", "<none>"},
        {{"Echo x"}, "echo", ".", "<none>"},
        // A command word that would not run is no help, older lines are looked at.
        {{"prog a", "gut status"}, "g", ".", "<none>"},
        {{"prog a", "prg b"}, "pr", ".", "og a"},
        {{"prog | nope", "prog | echo"}, "prog |", ".", " echo"},
        {{"prog | echo", "prog | nope"}, "prog |", ".", " echo"},
        {{"<in prog x", "<in nope x"}, "<in", ".", " prog x"},
        {{"$P x", "$NOPE x"}, "$", ".", "P x"},
        {{"'pro'g 1"}, "'", ".", "pro'g 1"},
        {{"./bin/prog 1"}, "./", ".", "bin/prog 1"},
        {{"./bin/prog 1"}, "./", "d", "<none>"},
        // cd only to a directory that exists and is not the working one.
        {{"cd d", "cd e"}, "cd ", ".", "d"},
        {{"cd d"}, "cd", "d", "<none>"},
        {{"cd .."}, "cd", "d", " .."},
        {{"cd h", "cd"}, "c", ".", "d"},
        {{"cd ..", "cd"}, "c", "h", "d .."},
        {{"cd >out d"}, "cd", ".", " >out d"},
        // A control character could not be shown as it stands.
        {{"echo a\tb", "echo a\x1b[2Jb"}, "echo a", ".", "<none>"},
        // Nothing typed, or only blanks, suggests nothing.
        {{"prog a"}, "", ".", "<none>"},
        {{" prog a"}, " ", ".", "<none>"},
    };
    for (const row &r : rows) {
        finder_.restart();
        EXPECT_EQ(suggested(r.history, r.typed, r.cwd), r.expected)
            << "typed [" << r.typed << "] in " << r.cwd << " after " << r.history.back();
    }
}

TEST_F(Suggestion, NoLineIsLookedAtOnceAnEndedCommandWordWouldNotRun) {
    struct row {
        std::string typed;
        bool run;
    };
    const row rows[] = {
        {"gut", true}, // still being typed: "gutter" may follow
        {"gut ", false},       {"gut|", false},
        {"prog x | gu", true}, {"prog x | gut s", false},
        {"<in gut", true},     {"'gut' ", false},
        {"$P ", true},         {"cd nowhere", true}, // a directory is no command word
    };
    for (const row &r : rows) {
        ox::verdict_memo memo;
        EXPECT_EQ(ox::settled_words_run(env_, r.typed, memo), r.run) << r.typed;
    }
}

TEST_F(Suggestion, AWordBeingTypedIsRedOnlyWhenNothingBeginsWithIt) {
    struct row {
        const char *word;
        bool being_typed;
        ox::word_colour colour;
    };
    using enum ox::word_colour;
    const row rows[] = {
        {"echo", false, builtin}, {"ech", true, plain},      {"ech", false, error},
        {"prog", false, plain},   {"pr", true, plain},       {"pr", false, error},
        {"zz", true, error},      {"./bi", true, plain},     {"./bi", false, error},
        {"./zz", true, error},    {"./bin/pr", true, plain}, {"./bin/prog", false, plain},
    };
    std::string path = (dir_.dir() / "bin").string();
    ox::path_cache cache;
    for (const row &r : rows)
        EXPECT_EQ(ox::colour_of_command(r.word, path.c_str(), r.being_typed, cache), r.colour)
            << r.word << (r.being_typed ? " being typed" : "");
}

TEST_F(Suggestion, TheSearchGoesOnFromWhereTheLastStoppedWhileTheTextGrows) {
    std::vector<std::string> history = {"echo abc", "echo abx", "echo b"};
    EXPECT_EQ(suggested(history, "echo "), "b");
    EXPECT_EQ(suggested(history, "echo a"), "bx");
    EXPECT_EQ(suggested(history, "echo abc"), "<none>");
    // A shorter text starts afresh from the newest line.
    EXPECT_EQ(suggested(history, "echo a"), "bx");
    EXPECT_EQ(suggested(history, "echo ab"), "x");
    // The history changed: the newest line is looked at again.
    history.push_back("echo aby");
    finder_.restart();
    EXPECT_EQ(suggested(history, "echo ab"), "y");
}

TEST_F(Suggestion, NoLineOlderThanTheLimitIsLookedAt) {
    std::vector<std::string> history(ox::kSuggestionLines, "echo x");
    history.insert(history.begin(), "echo old");
    EXPECT_EQ(suggested(history, "echo o"), "<none>");
    history.erase(history.begin() + 1);
    finder_.restart();
    EXPECT_EQ(suggested(history, "echo o"), "ld");
}

TEST(DecorationStyle, TheEnvironmentAndTheTerminalDecide) {
    struct row {
        const char *suggest, *colours, *no_color, *term;
        bool moves, dim;
        int colours_n;
        const char *expected; // suggest?colour? suggestion|error|builtin
    };
    const row rows[] = {
        {nullptr, nullptr, nullptr, "xterm", true, true, 256, "on on 2|31|1"},
        {nullptr, nullptr, nullptr, "dumb", true, true, 256, "off off ||"},
        {nullptr, nullptr, nullptr, nullptr, true, true, 256, "off off ||"},
        {"off", nullptr, nullptr, "xterm", true, true, 8, "off on 2|31|1"},
        {"0", nullptr, nullptr, "xterm", true, true, 8, "off on 2|31|1"},
        {"No", nullptr, nullptr, "xterm", true, true, 8, "off on 2|31|1"},
        {"FALSE", nullptr, nullptr, "xterm", true, true, 8, "off on 2|31|1"},
        {"on", nullptr, nullptr, "xterm", true, true, 8, "on on 2|31|1"},
        // No dim: bright black where there are sixteen colours, else no suggestion.
        {nullptr, nullptr, nullptr, "rxvt", true, false, 88, "on on 90|31|1"},
        {nullptr, nullptr, nullptr, "vt100", true, false, -1, "off on |31|1"},
        // A terminal of no known description, or one that cannot move as the drawing does.
        {nullptr, nullptr, nullptr, "nosuchterm", false, false, -1, "off off ||"},
        {nullptr, nullptr, nullptr, "xterm", false, true, 256, "off off ||"},
        // NO_COLOR takes the colours, not the faint attribute; an explicit setting wins.
        {nullptr, nullptr, "1", "xterm", true, true, 256, "on off 2||"},
        {nullptr, nullptr, "", "xterm", true, true, 256, "on on 2|31|1"},
        {nullptr, nullptr, "1", "rxvt", true, false, 88, "off off ||"},
        {nullptr, "error=35", "1", "xterm", true, true, 256, "on on 2|35|"},
        {nullptr, "", nullptr, "xterm", true, true, 256, "off off ||"},
        {nullptr, "builtin=:suggestion=4;2", nullptr, "xterm", true, true, 256, "on on 4;2|31|"},
        {nullptr, "error=1;38;5;196:bogus=3:builtin=x", nullptr, "xterm", true, true, 256,
         "on on 2|1;38;5;196|1"},
    };
    for (const row &r : rows) {
        ox::decoration_style s = ox::choose_style(r.suggest, r.colours, r.no_color,
                                                  {r.term, r.moves, r.dim, r.colours_n});
        std::string got = std::string(s.suggest ? "on " : "off ") + (s.colour ? "on " : "off ") +
                          s.suggestion.text + "|" + s.error.text + "|" + s.builtin.text;
        EXPECT_EQ(got, r.expected)
            << (r.suggest ? r.suggest : "-") << " " << (r.colours ? r.colours : "-") << " "
            << (r.no_color ? r.no_color : "-") << " " << (r.term ? r.term : "-");
    }
}

// The cells as "row.col" for each byte of the line, then the end.
std::string cells_of(const std::string &prompt, const std::string &line, int width) {
    std::vector<ox::cell> at(line.size() + 1);
    if (!ox::lay_out(prompt, line, width, at.data()))
        return "<unsure>";
    std::string out;
    for (const ox::cell &c : at)
        out += std::to_string(c.row) + "." + std::to_string(c.col) + " ";
    return out;
}

TEST(ScreenLayout, EachCharacterWhereReadlineShowsIt) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    struct row {
        std::string prompt, line;
        int width;
        std::string expected;
    };
    const row rows[] = {
        {"$ ", "ab", 10, "0.2 0.3 0.4 "},
        {"\001\033[1m\002$ \001\033[0m\002", "ab", 10, "0.2 0.3 0.4 "},
        // Filled to the row's end: what follows starts the next row.
        {"$ ", "abc", 5, "0.2 0.3 0.4 1.0 "},
        {"$ ", "abcd", 5, "0.2 0.3 0.4 1.0 1.1 "},
        // A wide character that would cross the row's end starts the next.
        {"$ ", "a\xe4\xb8\xad", 4, "0.2 1.0 1.0 1.0 1.2 "},
        {"$ ", "\xe4\xb8\xad", 4, "0.2 0.2 0.2 1.0 "},
        // A combining mark shares its base's cell.
        {"$ ", "e\xcc\x81x", 10, "0.2 0.2 0.2 0.3 0.4 "},
        {"$ ", "a\tb", 10, "<unsure>"},
        {"$ ", "a\xff", 10, "<unsure>"},
        {"\xc3\xa9$ ", "a", 4, "0.3 1.0 "},
    };
    for (const row &r : rows)
        EXPECT_EQ(cells_of(r.prompt, r.line, r.width), r.expected) << r.line << " " << r.width;
    std::setlocale(LC_ALL, "C");
}

TEST(ScreenLayout, TheSuggestionStopsBeforeWidthsTerminalsDisputeAndCombiningMarks) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    struct row {
        std::string text;
        int width;
        std::size_t bytes;
    };
    const row rows[] = {
        {"a", 1, 1},
        {"\xe4\xb8\xad", 2, 3},
        {"\xc3\xa9", 1, 2},
        {"\xf0\x9f\x98\x80", 0, 0}, // an emoji
        {"\xe2\x9c\x94", 0, 0},     // a dingbat
        {"\xef\xb8\x8f", 0, 0},     // a variation selector
        {"\xe2\x80\x8d", 0, 0},     // the zero-width joiner
        {"\xcc\x81", 0, 0},         // a combining mark
        {"\x1b", 0, 0},
        {"\xff", 0, 0},
    };
    for (const row &r : rows) {
        ox::measured m = ox::measure_agreed(r.text);
        EXPECT_EQ(m.width, r.width) << r.text;
        EXPECT_EQ(m.bytes, r.bytes) << r.text;
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
