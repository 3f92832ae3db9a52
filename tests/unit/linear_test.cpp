// linear_test.cpp - the later line stages against plain step-by-step forms of the same
// algorithms, and every line stage on long lines and under failing allocations.
//
// The stages walk a line once, carrying the quote state along and building each new text
// in one go. The forms in namespace stepwise here do the same work for quote removal,
// expansion and the command list the slow, obvious way; the stages must give their results
// byte for byte, on the lines of the worked cases and on many generated ones (line_cases.h).
// The earlier stages meet their own step-by-step forms, on the same lines, in their own
// tests (spacer_test, syntatics_test, utils/quote_test).
// Words expanded here meet values that hold quotes, `$` and blanks, so the quote state
// after an inserted value is exercised too. The long-line cases check a stage on a line
// of some 200 000 characters against a result that is cheap to state; the step-by-step
// forms would take minutes there. An allocation hook fails each allocation in turn.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "env_fixture.h"
#include "line_cases.h"
#include "support/unique_text.h"
#include "tansy.h"

// The step-by-step forms of the later stages, beside the shared ones.
namespace stepwise {
namespace {

std::string quote_remover(std::string text) {
    char *str = text.data();
    bool open = false;
    size_t start = 0;
    size_t i = 0;
    while (str[i]) {
        if (str[i] == '\'' || str[i] == '"') {
            if (!open) {
                open = true;
                start = i;
            } else if (str[i] == str[start]) {
                ox_strshift(str + start, -1);
                ox_strshift(str + i - 1, -1);
                open = false;
                i = i - 1;
                continue;
            }
        }
        i++;
    }
    return str;
}

std::string get_key(const char *str) {
    if (str[1] == '$')
        return "$";
    if (str[1] == ' ' || str[1] == '\0')
        return "";
    size_t n = 0;
    while (str[1 + n] && str[1 + n] != '$' && str[1 + n] != ' ' && str[1 + n] != '"')
        n++;
    return std::string(str + 1, n);
}

std::string env_filler(t_list **env, const std::string &word) {
    ox::unique_text out(ox_strdup(word.c_str()));
    size_t i = 0;
    while (out.get()[i]) {
        while (out.get()[i] && state(out.get(), i) == 1)
            i++;
        while (out.get()[i] == '$') {
            std::string key = get_key(out.get() + i);
            const char *value = get_value_by_key(key.c_str(), env);
            if (!value)
                value = "";
            out.reset(ox_strreplace(out.get(), value, i, i + key.size() + 1));
            i += len(value);
        }
        if (out.get()[i])
            i++;
    }
    return out.get();
}

// The words of each command: cut at bars, then at blanks, each word expanded and then
// unquoted.
std::vector<std::vector<std::string>> command_words(t_list **env, const std::string &line) {
    std::vector<std::vector<std::string>> commands;
    for (const std::string &segment : split_quoted(line, '|')) {
        std::vector<std::string> words;
        for (const std::string &word : split_quoted(segment, ' '))
            words.push_back(quote_remover(env_filler(env, word)));
        commands.push_back(words);
    }
    return commands;
}

} // namespace
} // namespace stepwise

namespace {

using namespace line_cases;

// Equality of two long texts, reported by the first place where they differ rather than
// by printing both.
testing::AssertionResult same(const std::optional<std::string> &got, const std::string &want) {
    if (!got)
        return testing::AssertionFailure() << "no result";
    if (*got == want)
        return testing::AssertionSuccess();
    size_t at = 0;
    while (at < got->size() && at < want.size() && (*got)[at] == want[at])
        at++;
    return testing::AssertionFailure()
           << "lengths " << got->size() << " and " << want.size() << ", first difference at " << at
           << ": [" << got->substr(at, 40) << "] instead of [" << want.substr(at, 40) << "]";
}

std::string repeat(std::string_view unit, size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (size_t i = 0; i < times; i++)
        s += unit;
    return s;
}

// What the stages under test give, as plain values.

std::optional<std::vector<std::string>> split(const std::string &text, char c) {
    ox::unique_text in = exact(text);
    ox::unique_tab tab(ox_split_quoted(in.get(), c));
    if (!tab)
        return std::nullopt;
    std::vector<std::string> segments = table_of(tab.get());
    EXPECT_EQ(ox_seglen_quoted(in.get(), c), segments.size()) << '[' << text << ']';
    return segments;
}

std::string unquote(const std::string &text) {
    ox::unique_text in = exact(text);
    EXPECT_EQ(ox_quote_remover(in.get()), in.get());
    return in.get();
}

// Words made of the references that the environment below can resolve, quotes and plain
// characters, so that most references hit a value.
std::vector<std::string> generated_words(unsigned seed, size_t count) {
    static constexpr const char *tokens[] = {
        "$a", "$1", "$a1", "$aa", "$2", "$a?", "$?", "$", "$$", "$9",  "$a'", "$sp",
        "'",  "\"", "'",   "\"",  "a",  " ",   "=",  "1", "\t", "$\"", "x",   "$nope",
    };
    std::mt19937 rng(seed);
    std::vector<std::string> words;
    for (size_t n = 0; n < count; n++) {
        std::string word;
        for (size_t k = rng() % 24; k > 0; k--)
            word += tokens[rng() % std::size(tokens)];
        words.push_back(word);
    }
    return words;
}

class LineStages : public EnvFixture {
  protected:
    // Values that hold single and double quotes, `$`, blanks and references of their own.
    void SetUp() override {
        build_env({"a=it's", "1=$a", "a1=\"q\"", "aa='", "2=\"'$", "a?=$$", "9=$?", "a'=''x''",
                   "sp=a b $", "HOME=/h", "USER=u", "Q=it's", "V=$HOME", "B=b", "U=u", "a'$a'=no"});
    }

    std::string expand(const std::string &word) {
        ox::unique_text in = exact(word);
        ox::unique_text out(ox_env_filler(env_, in.get()));
        EXPECT_EQ(in.get(), word) << "the word is only read";
        return out ? out.get() : "<null>";
    }

    // The words of each record of the list built from line, with the descriptors checked:
    // the line's own on the first and last record, -1 wherever a pipe will go.
    std::optional<std::vector<std::vector<std::string>>> commands(const std::string &line) {
        ox::unique_text in = exact(line);
        t_list **cmds = ox_parse_cmds(in.get(), env_, 5, 7);
        EXPECT_EQ(in.get(), line) << "the line is only read";
        if (!cmds)
            return std::nullopt;
        std::vector<std::vector<std::string>> records;
        for (const t_list *node = *cmds; node; node = node->next) {
            const t_cmd *cmd = static_cast<const t_cmd *>(node->content);
            EXPECT_EQ(cmd->fd_in, node == *cmds ? 5 : -1) << '[' << line << ']';
            EXPECT_EQ(cmd->fd_out, node->next ? -1 : 7) << '[' << line << ']';
            EXPECT_EQ(cmd->executable, cmd->args[0]) << '[' << line << ']';
            std::vector<std::string> words;
            for (char **arg = cmd->args; *arg; arg++)
                words.emplace_back(*arg);
            records.push_back(words);
        }
        ox_lstclear(cmds, ox_cmddel);
        std::free(cmds);
        return records;
    }
};

TEST_F(LineStages, QuoteRemoverMatchesStepByStep) {
    for (const std::string &text : all_lines(14))
        ASSERT_EQ(unquote(text), stepwise::quote_remover(text)) << '[' << text << ']';
}

TEST_F(LineStages, ExpansionMatchesStepByStep) {
    std::vector<std::string> words = all_lines(15);
    for (std::string &word : generated_words(16, 3000))
        words.push_back(word);
    std::string err = stderr_of([&] {
        for (const std::string &word : words)
            ASSERT_EQ(expand(word), stepwise::env_filler(env_, word)) << '[' << word << ']';
    });
    EXPECT_EQ(err, "") << "an expansion that succeeds writes nothing";
}

TEST_F(LineStages, CommandListMatchesStepByStep) {
    std::vector<std::string> lines = all_lines(17);
    // Words that resolve, joined into pipelines.
    std::vector<std::string> words = generated_words(18, 1500);
    for (size_t i = 0; i + 2 < words.size(); i += 3)
        lines.push_back(words[i] + " | " + words[i + 1] + " " + words[i + 2]);
    for (const std::string &line : lines) {
        auto got = commands(line);
        ASSERT_TRUE(got.has_value()) << '[' << line << ']';
        ASSERT_EQ(*got, stepwise::command_words(env_, line)) << '[' << line << ']';
    }
}

// Each allocation that a stage makes fails in turn: the stage gives null, keeps nothing,
// and writes the allocation message exactly once when it is one that reports, never
// otherwise.
TEST_F(LineStages, EveryFailedAllocationGivesNullAndLeavesNothing) {
    const std::string malloc_msg = "tansy: malloc failed\n";
    struct Case {
        const char *text;
        enum { Normalizer, Expansion, CommandList } stage;
    };
    const Case cases[] = {
        {"ls|wc>>out", Case::Normalizer},
        {"echo 'a  b'  |<in  cat>x", Case::Normalizer},
        {"a<>b|||c", Case::Normalizer},
        {"$a$1\"$2\"$a?'$a'$sp", Case::Expansion},
        {"$Q$USER$V x$$", Case::Expansion},
        {"plain", Case::Expansion},
        {"echo $a | $sp'x' \"$2\" | cat", Case::CommandList},
    };
    for (const Case &c : cases) {
        ox::unique_text in = exact(c.text);
        // Whether the stage gave a result; the result itself is released at once.
        auto run = [&]() -> bool {
            switch (c.stage) {
            case Case::Normalizer: {
                ox::unique_text out(ox_normalizer(in.get()));
                return out != nullptr;
            }
            case Case::Expansion: {
                ox::unique_text out(ox_env_filler(env_, in.get()));
                return out != nullptr;
            }
            case Case::CommandList:
                break;
            }
            t_list **cmds = ox_parse_cmds(in.get(), env_, 0, 1);
            if (!cmds)
                return false;
            ox_lstclear(cmds, ox_cmddel);
            std::free(cmds);
            return true;
        };
        long total = 0;
        {
            AllocWindow window;
            EXPECT_TRUE(run()) << c.text;
            total = window.count();
        }
        ASSERT_GT(total, 0) << c.text;
        for (long n = 0; n < total; n++) {
            bool made = true;
            size_t live = 0;
            std::string err = stderr_of([&] {
                AllocWindow window(n);
                made = run();
                window.close();
                live = window.live();
            });
            EXPECT_FALSE(made) << c.text << ", allocation " << n;
            EXPECT_EQ(live, 0u) << c.text << ", allocation " << n;
            if (c.stage == Case::Normalizer)
                EXPECT_EQ(err, "") << c.text << ", allocation " << n;
            else if (c.stage == Case::Expansion)
                EXPECT_EQ(err, malloc_msg) << c.text << ", allocation " << n;
            else
                EXPECT_TRUE(err.empty() || err == malloc_msg) << c.text << ", allocation " << n;
            EXPECT_EQ(in.get(), std::string(c.text));
        }
    }
}

// Lines of some 200 000 characters, each through one stage, against a result that is
// cheap to state. A stage that went back to the start of the line for every position, or
// copied the line for every change, would take minutes here.
constexpr size_t long_units = 20000;

TEST_F(LineStages, LongLineNormalizer) {
    // Runs at both ends of every unit, doubled blanks outside quotes, a quoted bar and
    // quoted blanks that stay as they are.
    std::string raw = repeat("w>>'q|  r'  x|", long_units) + "end";
    std::string want = repeat("w >> 'q|  r' x | ", long_units) + "end";
    EXPECT_TRUE(same(normalize(raw), want));
    EXPECT_TRUE(same(normalize("  " + repeat("a  ", long_units * 3)),
                     " " + repeat("a ", long_units * 3).substr(0, long_units * 6 - 1)));
}

TEST_F(LineStages, LongLineSyntaxChecks) {
    std::string line = repeat("a | b < c >> d '>>>' ", long_units) + "e";
    ox::unique_text ok = exact(line);
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(ox_syntatic_verif(ok.get()), 0); }), "");
    // The refusals that only the end of the line can bring.
    ox::unique_text run = exact(line + " >>> f");
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(ox_syntatic_verif(run.get()), 1); }),
              "tansy: to many > in a row");
    ox::unique_text quote = exact(line + " 'f");
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(ox_syntatic_verif(quote.get()), 1); }),
              "tansy: Quote is note closed");
}

TEST_F(LineStages, LongLineSplit) {
    auto words = split(repeat("ab 'c d'  \"e|f\" ", long_units), ' ');
    ASSERT_TRUE(words.has_value());
    ASSERT_EQ(words->size(), 3 * long_units);
    for (size_t i = 0; i < words->size(); i += 3) {
        ASSERT_EQ((*words)[i], "ab");
        ASSERT_EQ((*words)[i + 1], "'c d'");
        ASSERT_EQ((*words)[i + 2], "\"e|f\"");
    }
    auto segments = split(repeat("a '|' b | ", long_units), '|');
    ASSERT_TRUE(segments.has_value());
    // The blank after the last bar is a segment of its own.
    EXPECT_EQ(segments->size(), long_units + 1);
}

TEST_F(LineStages, LongLineQuoteRemover) {
    EXPECT_TRUE(same(unquote(repeat("'a\"'\"b'\"", long_units)), repeat("a\"b'", long_units)));
    // A quote that never closes keeps everything after it.
    std::string tail = "'" + repeat("\"x\"", long_units);
    EXPECT_TRUE(same(unquote(repeat("''", long_units) + tail), tail));
}

TEST_F(LineStages, LongLineExpansion) {
    // A key runs up to a double quote, but a single quote belongs to it.
    EXPECT_TRUE(same(expand(repeat("\"$U\"'$U'", long_units)), repeat("\"u\"'$U'", long_units)));
    // A $ right after a value is expanded at once; a quote inside a value puts what follows
    // it in single quotes, far along the word.
    EXPECT_TRUE(same(expand("$Q" + repeat("$U", long_units)), "it's" + repeat("u", long_units)));
    EXPECT_TRUE(
        same(expand("$Q x" + repeat("$U", long_units)), "it's x" + repeat("$U", long_units)));
}

TEST_F(LineStages, LongLineCommandList) {
    auto records = commands(repeat("echo \"$U\"'x' \"a b\" | ", long_units) + "cat");
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), long_units + 1);
    const std::vector<std::string> echo = {"echo", "ux", "a b"};
    for (size_t i = 0; i < long_units; i++)
        ASSERT_EQ((*records)[i], echo) << "record " << i;
    EXPECT_EQ(records->back(), std::vector<std::string>{"cat"});

    auto word = commands("echo " + repeat("a\"$U\"'b'c", long_units));
    ASSERT_TRUE(word.has_value());
    ASSERT_EQ(word->size(), 1u);
    EXPECT_EQ((*word)[0], (std::vector<std::string>{"echo", repeat("aubc", long_units)}));
}

TEST_F(LineStages, LongLineRedirections) {
    // Both sides on one long line: every redirection is cut out and the other words keep
    // their order behind single blanks.
    std::string body = repeat("a 'b c' | ", long_units) + "d";
    std::string line = "x > /dev/null " + body + " < /dev/null > /dev/null";
    ox::unique_text in = exact(line);
    int out_fd = ox_outfile(in.get());
    ASSERT_GE(out_fd, 3);
    close(out_fd);
    int in_fd = ox_infile(in.get());
    ASSERT_GE(in_fd, 3);
    close(in_fd);
    EXPECT_TRUE(same(std::string(in.get()), "x " + body));
}

} // namespace
