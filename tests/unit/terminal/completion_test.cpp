// completion_test.cpp - the words that completion writes, read back by the shell's own
// stages, and the matches it finds for a line.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <readline/readline.h>

#include "env_fixture.h"
#include "fd_helpers.h"
#include "support/unique_text.h"
#include "terminal/completion.h"
#include "terminal/quoting.h"

namespace {

namespace fs = std::filesystem;
using tansy_test::put;
using tansy_test::scratch_dir;

std::string text(char *owned) {
    ox::unique_text t(owned);
    return t ? t.get() : "<null>";
}

// The words the shell makes of line, as a command receives them; a marker instead when
// the line is refused, redirected or cut into several commands.
std::vector<std::string> words_of(t_list **env, const std::string &line) {
    ox::unique_text clean(ox_normalizer(line.c_str()));
    if (!clean || ox_syntatic_verif(clean.get()) != 0)
        return {"<refused>"};
    int out = ox_outfile(clean.get());
    int in = ox_infile(clean.get());
    if (out != 1 || in != 0)
        return {"<redirected>"};
    t_list **cmds = ox_parse_cmds(clean.get(), env, 0, 1);
    if (cmds == nullptr)
        return {"<failed>"};
    std::vector<std::string> words;
    if ((*cmds)->next != nullptr)
        words = {"<piped>"};
    else
        for (char **arg = static_cast<t_cmd *>((*cmds)->content)->args; *arg; arg++)
            words.push_back(*arg);
    ox_lstclear(cmds, ox_cmddel);
    std::free(cmds);
    return words;
}

class Quoting : public EnvFixture {
  protected:
    void SetUp() override { build_env({"HOME=/h", "V=it's"}); }
    scratch_dir dir_{"tansy-quoting"}; // where a redirection slipping through would land
};

TEST_F(Quoting, EachNameIsWrittenAsOneWordThatReadsBackAsTheName) {
    struct {
        std::string name, word;
    } cases[] = {
        {"plain", "plain"},
        {"my file", "'my file'"},
        {"trailing ", "'trailing '"},
        {"a<b>c|d", "'a<b>c|d'"},
        {"a|b", "'a|b'"},
        {"a<b", "'a<b'"},
        {"a>b", "'a>b'"},
        {"|", "'|'"},
        {"x<", "'x<'"},
        {">x", "'>x'"},
        {"cost $5", "'cost $5'"},
        {"$HOME", "'$HOME'"},
        {"say \"hi\"", "'say \"hi\"'"},
        {"it's", "\"it's\""},
        {"it's $5", "\"it's \"'$5'"},
        {"a\"b'c", "'a\"b'\"'c\""},
        {"$'\"", "'$'\"'\"'\"'"},
        {"tab\there", "tab\there"},
    };
    for (const auto &c : cases) {
        std::string word = text(ox::quote_onto({}, c.name, true));
        EXPECT_EQ(word, c.word) << c.name;
        EXPECT_EQ(words_of(env_, word), std::vector<std::string>{c.name}) << word;
    }
}

TEST_F(Quoting, WhatWasTypedIsKeptAndGoneOnFrom) {
    struct {
        std::string typed, name;
        bool close;
        std::string word;
        std::string read_back; // the closed word as a command receives it
    } cases[] = {
        {"'my fi", "le", true, "'my file'", "my file"},
        {"'my fi", "le", false, "'my file", ""},
        {"\"my", " file", true, "\"my file\"", "my file"},
        {"\"a", "$b", true, "\"a\"'$b'", "a$b"},
        {"'a", "b'c", true, "'ab'\"'c\"", "ab'c"},
        {"\"$HOME\"/", "x y", true, "\"$HOME\"/'x y'", "/h/x y"},
        {"$HO", "ME", true, "$HOME", "/h"},
        {"\"$HO", "ME", true, "\"$HOME\"", "/h"},
        {"a", "", true, "a", "a"},
    };
    for (const auto &c : cases) {
        std::string word = text(ox::quote_onto(c.typed, c.name, c.close));
        EXPECT_EQ(word, c.word) << c.typed << " + " << c.name;
        if (c.close) {
            EXPECT_EQ(words_of(env_, word), std::vector<std::string>{c.read_back}) << word;
        }
    }
}

TEST_F(Quoting, ValueOfAWordBeingTyped) {
    struct {
        std::string word, value;
    } cases[] = {
        {"plain", "plain"},       {"'my fi", "my fi"},
        {"\"my fi", "my fi"},     {"\"$HOME\"/x", "/h/x"},
        {"'$HOME'", "$HOME"},     {"a'b'\"c", "abc"},
        {"$V\"x\"", "it's\"x\""}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text(ox::word_value(env_, c.word)), c.value) << c.word;
}

// Whether word begins with typed, give or take quotes: reading word from its start and
// passing over quote characters only, every character of typed is met in its order.
bool keeps(const std::string &typed, const std::string &word) {
    size_t j = 0;
    for (size_t i = 0; i < word.size() && j < typed.size(); i++) {
        if (word[i] == typed[j])
            j++;
        else if (word[i] != '\'' && word[i] != '"')
            return false;
    }
    return j == typed.size();
}

TEST_F(Quoting, AReferenceEndsWhereItsWriterMeantIt) {
    struct {
        std::string word, closed;
        std::string read_back; // the closed word as a command receives it
    } cases[] = {
        // The shell would read the names HOME/bin, A/ and B/x.
        {"$HOME/bin", "\"$HOME\"/bin", "/h/bin"},
        {"a$HOME/x", "a\"$HOME\"/x", "a/h/x"},
        {"$HOME/$V/x", "\"$HOME\"/\"$V\"/x", "/h/it's/x"},
        {"\"$HOME/my f\"", "\"$HOME\"\"/my f\"", "/h/my f"},
        {"\"a $HOME/b\"", "\"a $HOME\"\"/b\"", "a /h/b"},
        // Names that end where they are meant to, and text that names nothing.
        {"$HOME", "$HOME", "/h"},
        {"\"$HOME\"/x", "\"$HOME\"/x", "/h/x"},
        {"$HOME\"/x\"", "$HOME\"/x\"", "/h/x"},
        {"'$HOME/x'", "'$HOME/x'", "$HOME/x"},
        {"$$/x", "$$/x", "/x"},
        {"$/x", "$/x", ""},
        {"$H'x/y'", "$H'x/y'", ""},
        {"plain/x", "plain/x", "plain/x"},
    };
    for (const auto &c : cases) {
        std::string closed = text(ox::close_references(c.word));
        EXPECT_EQ(closed, c.closed) << c.word;
        EXPECT_TRUE(keeps(c.word, closed)) << c.word << " -> " << closed;
        EXPECT_EQ(words_of(env_, closed), std::vector<std::string>{c.read_back}) << closed;
    }
}

// A scratch working directory with files to complete, and a PATH directory in it.
class Completing : public EnvFixture {
  protected:
    void SetUp() override {
        home_ = dir_.dir().string();
        fs::create_directories("bin/tansyqdir");
        fs::create_directories("sub");
        put("bin/tansyqprog", "", 0755);
        put("bin/tansyqdata", "", 0644);
        fs::create_symlink("tansyqprog", "bin/tansyqlink");
        put("my file", "");
        put("it's \"$5\"", "");
        // Readline expands '~' from the process's HOME, which the store copies at start-up.
        const char *home = std::getenv("HOME");
        saved_home_ = home ? home : "";
        setenv("HOME", home_.c_str(), 1);
        build_env({"PATH=" + home_ + "/bin", "HOME=" + home_, "TANSYQVAR=v", "TANSYQ BAD=x"});
        // Readline set up as the session's set-up does at the terminal: its file-name
        // completion expands '~'.
        rl_variable_bind("expand-tilde", "on");
        completer_.emplace(env_);
    }

    // The matches for line, with @ in expected texts standing for the scratch directory.
    struct found {
        size_t start = 0;
        std::vector<std::string> matches;
        std::vector<std::string> shown;
        bool ends_word = false;
    };
    found complete(const std::string &line) {
        found f;
        ox::completion c;
        ox::text_list shown;
        EXPECT_TRUE(ox::complete_word(env_, cache_, line, c, shown));
        f.start = c.start;
        f.ends_word = c.ends_word;
        for (char **m = c.matches; m && *m; m++)
            f.matches.push_back(*m);
        for (char *s : shown)
            f.shown.push_back(s);
        ox_freer_tab(c.matches);
        return f;
    }
    std::string at_home(std::string s) const {
        for (size_t at; (at = s.find('@')) != std::string::npos;)
            s.replace(at, 1, home_);
        return s;
    }

    void TearDown() override {
        completer_.reset();
        setenv("HOME", saved_home_.c_str(), 1);
        EnvFixture::TearDown();
    }

    scratch_dir dir_{"tansy-completing"};
    std::string home_;
    std::string saved_home_;
    std::optional<ox::completer> completer_;
    ox::path_cache cache_;
};

TEST_F(Completing, MatchesForEachKindOfWord) {
    struct {
        const char *line;
        size_t start;
        std::vector<std::string> matches; // what replaces the word, then each match
        bool ends_word;
    } cases[] = {
        // Programs: executables of PATH, links to them included, and the builtins.
        {"tansyq", 0, {"tansyq", "tansyqlink", "tansyqprog"}, false},
        {"tansyqp", 0, {"tansyqprog"}, true},
        {"tansyqd", 0, {}, false},
        {"ec", 0, {"echo"}, true},
        {"ex", 0, {"ex", "exit", "export"}, false},
        {"echo a|tansyqp", 7, {"tansyqprog"}, true},
        {"> f tansyqp", 4, {"tansyqprog"}, true},
        {"'tansyqp", 0, {"'tansyqprog'"}, true},
        {"bin/tansyqp", 0, {"bin/tansyqprog"}, true},
        // Not the command word: file names.
        {"echo tansyqp", 5, {}, false},
        {"cat < tansyqp", 6, {}, false},
        // Variables, by the reference the word ends in.
        {"echo $TANSYQ", 5, {"$TANSYQVAR"}, true},
        {"echo \"$TANSYQ", 5, {"\"$TANSYQVAR\""}, true},
        {"echo a$TANSYQ", 5, {"a$TANSYQVAR"}, true},
        {"echo '$TANSYQ", 5, {}, false},
        // File names, quoted the shell's way.
        {"cat my", 4, {"'my file'"}, true},
        {"cat 'my f", 4, {"'my file'"}, true},
        {"cat \"my f", 4, {"\"my file\""}, true},
        {"cat \"my\" f", 9, {}, false},
        {"cat it", 4, {"\"it's \"'\"$5\"'"}, true},
        {"cat su", 4, {"sub/"}, false},
        {"cat ~/my", 4, {"'@/my file'"}, true},
        {"cat \"$HOME\"/my", 4, {"\"$HOME\"/my' file'"}, true},
        // A path under a variable's value keeps the reference, ended where it was meant.
        {"cat $HOME/my", 4, {"\"$HOME\"/my' file'"}, true},
        {"cat \"$HOME/my", 4, {"\"$HOME\"\"/my file\""}, true},
        {"cat $HOME/su", 4, {"\"$HOME\"/sub/"}, false},
        {"cat $HOME/",
         4,
         {"\"$HOME\"/", "\"$HOME\"/bin/", "\"$HOME\"/\"it's \"'\"$5\"'", "\"$HOME\"/'my file'",
          "\"$HOME\"/sub/"},
         false},
        {"$HOME/bin/tansyqp", 0, {"\"$HOME\"/bin/tansyqprog"}, true},
    };
    for (const auto &c : cases) {
        found f = complete(c.line);
        std::vector<std::string> expected;
        for (const auto &m : c.matches)
            expected.push_back(at_home(m));
        EXPECT_EQ(f.matches, expected) << c.line;
        if (!expected.empty()) {
            EXPECT_EQ(f.start, c.start) << c.line;
            EXPECT_EQ(f.ends_word, c.ends_word) << c.line;
        }
    }
}

// With readline's completion-ignore-case, a name may be spelled otherwise than typed in its
// last part; the folder it lies in stays as typed, a reference to a variable included.
TEST_F(Completing, ANameSpelledOtherwiseKeepsTheFolderAsTyped) {
    rl_variable_bind("completion-ignore-case", "on");
    struct {
        const char *line;
        std::vector<std::string> matches;
    } cases[] = {
        {"cat MY", {"'my file'"}},
        {"cat \"$HOME\"/MY", {"\"$HOME\"/'my file'"}},
        {"cat $HOME/MY", {"\"$HOME\"/'my file'"}},
        {"cat \"$HOME/SU", {"\"$HOME\"\"/sub/"}},
        {"cat 'sub'/../MY", {"'sub'/../'my file'"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(complete(c.line).matches, c.matches) << c.line;
    rl_variable_bind("completion-ignore-case", "off");
}

// Whatever a word completes to, what replaces it begins with what was typed, give or take
// the quotes that make the shell read it as meant; and each whole match names a file that
// is there. Only a '~', which the shell never expands, is written as the directory it
// stands for.
TEST_F(Completing, WhatReplacesTheWordKeepsWhatWasTyped) {
    put("my other", "");
    put("sub/a b", "");
    put("sub/a c", "");
    const std::vector<std::string> starts = {"",         "'",          "\"",           "$HOME/",
                                             "\"$HOME/", "\"$HOME\"/", "$HOME\"/\"",   "sub/",
                                             "'sub/'",   "$HOME/sub/", "\"$HOME/sub/", "~/"};
    const std::vector<std::string> stems = {"", "m", "my", "my ", "my f", "it", "it'", "su", "a"};
    size_t completed = 0;
    for (const auto &start : starts) {
        for (const auto &stem : stems) {
            std::string word = start + stem;
            size_t blank = word.find(' ');
            if (blank != word.npos && ox_is_in_quote(word.c_str(), blank) == OX_NO_QUOTE)
                continue; // the blank ends the word: the next one begins after it
            found f = complete("cat " + word);
            if (f.matches.empty())
                continue;
            completed++;
            EXPECT_EQ(f.start, 4u) << word;
            for (size_t i = 0; i < f.matches.size(); i++) {
                const std::string &m = f.matches[i];
                if (start != "~/") {
                    EXPECT_TRUE(keeps(word, m)) << word << " -> " << m;
                }
                if (i == 0 && f.matches.size() > 1)
                    continue; // the common beginning, no whole name
                std::string path = text(ox::word_value(env_, m));
                EXPECT_TRUE(fs::exists(path)) << word << " -> " << m << " names " << path;
            }
        }
    }
    // Most of the words find something: the table is not empty by mistake.
    EXPECT_GT(completed, starts.size() * 2);
}

TEST_F(Completing, SeveralMatchesAreListedByTheirPlainNames) {
    put("my other", "");
    put("sub/a b", "");
    put("sub/a c", "");
    // A directory is listed by its own name and its '/', not by what follows that '/'.
    fs::create_directories("listed/one");
    fs::create_directories("listed/two");
    fs::create_directories("sure");
    struct {
        const char *line;
        std::vector<std::string> shown; // matches[0]'s place first
    } cases[] = {
        {"cat my", {"", "my file", "my other"}},
        {"cat sub/", {"", "a b", "a c"}},
        {"echo $", {"", "$?", "$HOME", "$PATH", "$TANSYQVAR"}},
        {"cat listed/", {"", "one/", "two/"}},
        {"cat su", {"", "sub/", "sure/"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(complete(c.line).shown, c.shown) << c.line;
    EXPECT_EQ(complete("cat my").matches,
              (std::vector<std::string>{"'my ", "'my file'", "'my other'"}));
}

// The shell can write a control byte only raw, where a newline would split the line into
// commands and an escape would act on the terminal. A name whose match would write one is
// no match, whatever completes it; a list still shows it, in caret notation.
TEST_F(Completing, NoMatchWritesAControlByte) {
    put("report\ntansyqran\nx", "");
    put("rest\x1b[2J", "");
    put("tab\tfile", "");
    put("del\x7f", "");
    put("bin/tansyqnl\nid", "", 0755);
    ASSERT_EQ(create_value_by_key_dup("TANSYQ\nNL", "x", env_), 0);
    struct {
        const char *line;
        std::vector<std::string> matches;
        std::vector<std::string> shown;
    } cases[] = {
        {"cat rep", {}, {"", "report^Jtansyqran^Jx"}},
        {"cat re", {}, {"", "report^Jtansyqran^Jx", "rest^[[2J"}},
        {"cat de", {}, {"", "del^?"}},
        {"tansyqn", {}, {"", "tansyqnl^Jid"}},
        {"echo $TANSYQ", {"$TANSYQVAR"}, {"", "$TANSYQ^JNL", "$TANSYQVAR"}},
        // A control byte the user typed is in the line already; the match only keeps it.
        {"cat 'tab\t", {"'tab\tfile'"}, {"", "tab^Ifile"}},
    };
    for (const auto &c : cases) {
        found f = complete(c.line);
        EXPECT_EQ(f.matches, c.matches) << c.line;
        EXPECT_EQ(f.shown, c.shown) << c.line;
    }
}

// A directory whose name needs quotes is written with them closed before its '/': the
// word runs as it stands, and completing again goes on inside the directory.
TEST_F(Completing, ADirectoryThatNeedsQuotesIsWrittenClosed) {
    fs::create_directories("dir with space");
    fs::create_directories("what's");
    put("dir with space/inner file", "");
    struct {
        const char *line;
        const char *match;
    } cases[] = {
        {"cd dir", "'dir with space'/"},
        {"cd 'dir w", "'dir with space'/"},
        {"cd \"dir w", "\"dir with space\"/"},
        {"cd wh", "\"what's\"/"},
        {"cd \"$HOME\"/dir", "\"$HOME\"/dir' with space'/"},
        {"cat 'dir with space'/", "'dir with space'/'inner file'"},
    };
    for (const auto &c : cases) {
        found f = complete(c.line);
        ASSERT_EQ(f.matches, std::vector<std::string>{c.match}) << c.line;
        std::string word = c.match;
        EXPECT_EQ(ox_is_in_quote(word.c_str(), word.size()), OX_NO_QUOTE) << word;
        std::string line = c.line;
        std::string command = line.substr(0, line.find(' '));
        std::string path = text(ox::word_value(env_, word));
        EXPECT_EQ(words_of(env_, command + " " + word), (std::vector<std::string>{command, path}))
            << word;
        EXPECT_TRUE(fs::exists(path)) << word;
    }
}

} // namespace
