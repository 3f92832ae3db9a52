// line_cases.h - what the tests of the line stages share: exact-size copies of their inputs,
// the capture of standard error, generated lines, and the step-by-step forms of the
// normalizer, the syntax checks and the quote-aware splitter.
//
// The step-by-step forms do the work the slow, obvious way: they ask ox_is_in_quote from the
// start of the text at every position, measure the text again at every step, and splice a
// fresh copy of the whole text (ox_strreplace) or shift its tail (ox_strshift) for every
// single change. The stages carry the quote state along instead, and must give the same
// results byte for byte, messages included.
#ifndef TANSY_TESTS_LINE_CASES_H
#define TANSY_TESTS_LINE_CASES_H

#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/unique_text.h"
#include "tansy.h"
#include "text_helpers.h"

namespace line_cases {

using tansy_test::exact;
using tansy_test::table_of;

// What the normalizer makes of raw, or nothing when it gives null; raw is only read.
inline std::optional<std::string> normalize(const std::string &raw) {
    ox::unique_text in = exact(raw);
    ox::unique_text out(ox_normalizer(in.get()));
    EXPECT_EQ(in.get(), raw) << "the raw line is only read";
    if (!out)
        return std::nullopt;
    return std::string(out.get());
}

// Runs fn with standard error going into a temporary file, and returns what was written.
template <class Fn>
std::string stderr_of(Fn fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

// count texts over alphabet, each of 0 to max_len characters; seeded, so that a failure
// names a text that can be replayed.
inline std::vector<std::string> random_texts(std::string_view alphabet, unsigned seed,
                                             size_t max_len, size_t count) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> len_dist(0, max_len);
    std::uniform_int_distribution<size_t> char_dist(0, alphabet.size() - 1);
    std::vector<std::string> out;
    for (size_t n = 0; n < count; n++) {
        std::string s(len_dist(rng), ' ');
        for (char &ch : s)
            ch = alphabet[char_dist(rng)];
        out.push_back(s);
    }
    return out;
}

// The syntax checks' messages, byte for byte.
inline const std::string quote_msg = "tansy: Quote is note closed";
inline const std::string pipe_msg =
    "tansy: Pipe must be followed and preced by a command or redirection\n";

inline std::string empty_msg(const std::string &line) {
    return "tansy: " + line + ": command not found \n";
}

inline std::string run_msg(char c) {
    return std::string("tansy: to many ") + c + " in a row";
}

// What the syntax checks give for a line: the result and every byte written to standard
// error.
struct verdict {
    int result;
    std::string err;
    bool operator==(const verdict &) const = default;
};

inline void PrintTo(const verdict &v, std::ostream *os) {
    *os << v.result << " [" << v.err << ']';
}

// Lines from the worked cases of each stage: spacing, quotes of both kinds, unclosed
// quotes, operator runs at both ends, references next to quotes and to each other.
inline const std::vector<std::string> &fixed_lines() {
    static const std::vector<std::string> lines = {
        "",
        " ",
        "   ",
        "ls|wc",
        "cat<<EOF",
        "echo a>>b",
        "ls|wc>>out",
        "echo \"a|b\"",
        "echo '>'",
        "echo \"hello\">file",
        "echo 'a   b'  |  cat",
        "|ls",
        ">>out",
        "<in cat",
        "cat <in>out",
        "a<>b",
        "a|||b",
        "<<<a",
        "ls >",
        "ls >>",
        "   ls   -l   ",
        "echo 'abc",
        "echo \"abc",
        "ls\t|wc",
        "a>>b>>c",
        "''|''",
        "|",
        ">",
        "||",
        "<<",
        "  x  ",
        ">'f'",
        "'a'|x",
        "x\"'\"|'\"'y",
        "echo \"$HOME\" '$HOME' $USER$HOME a$X $ $? \"$?x\" $HOME/bin",
        "\"$USER\"'$HOME'",
        "$Q$USER",
        "$Q\"x\"$USER",
        "\"$Q $USER\"",
        "$V",
        "$$$",
        "$\"x\"",
        "\"'$USER'\"",
        "'\"$USER\"'",
        "\"a'\"'b'",
        "''a''",
        "'a\"b\"",
        "a\"b\"c'd'",
        "ls | > out",
        "echo '| |'",
        "cat <<< x",
        "echo a >>> b",
        "echo \">>>\"",
        "cat < > x",
        "| \"abc",
        "echo a | echo $B",
        "ls -l | \"$HOME\" | x",
        "a |   | b",
        "echo $X a",
        "echo \"a | b\"",
        "echo 'x  y'  z",
        ">|<",
        "a|",
        "a||",
        "|a|",
        "$a$1$a1$aa$2$a?$?$9",
        "\"$aa\"$a'$a'",
        "$2 x $a",
    };
    return lines;
}

// Lines over the characters that matter to the stages, mostly short, some a few hundred
// characters long; seeded, so that a failure names a line that can be replayed.
inline std::vector<std::string> generated_lines(unsigned seed, size_t count) {
    static constexpr std::string_view alphabet = "aa  \t<>|'\"$?=0123456789";
    std::mt19937 rng(seed);
    std::vector<std::string> lines;
    for (size_t n = 0; n < count; n++) {
        size_t length = n % 10 == 0 ? rng() % 301 : rng() % 41;
        std::string line(length, ' ');
        for (char &c : line)
            c = alphabet[rng() % alphabet.size()];
        lines.push_back(line);
    }
    return lines;
}

// The worked lines and 3000 generated ones.
inline std::vector<std::string> all_lines(unsigned seed) {
    std::vector<std::string> lines = fixed_lines();
    for (std::string &line : generated_lines(seed, 3000))
        lines.push_back(line);
    return lines;
}

} // namespace line_cases

namespace stepwise {

inline size_t len(const char *s) {
    return std::strlen(s);
}

inline int state(const char *s, size_t i) {
    return ox_is_in_quote(s, i);
}

inline bool is_operator(char c) {
    return ox_is_in("><|", c) != 0;
}

inline void insert_blank(ox::unique_text &out, size_t i) {
    out.reset(ox_strreplace(out.get(), " ", i, i));
}

// A blank after every run of operator characters outside quotes.
inline std::string spacer_after(const std::string &str) {
    ox::unique_text out(ox_strdup(str.c_str()));
    size_t i = 1;
    while (i < len(out.get())) {
        while (i < len(out.get()) && state(out.get(), i) != 0)
            i++;
        if (i >= len(out.get()))
            break;
        if (is_operator(out.get()[i - 1])) {
            while (out.get()[i] == out.get()[i - 1])
                i++;
            insert_blank(out, i);
        }
        i++;
    }
    return out.get();
}

// A blank before every run of operator characters outside quotes.
inline std::string spacer_before(const std::string &str) {
    ox::unique_text out(ox_strdup(str.c_str()));
    size_t i = 0;
    while (i + 1 < len(out.get())) {
        while (i + 1 < len(out.get()) && state(out.get(), i + 1) != 0)
            i++;
        if (i + 1 >= len(out.get()))
            break;
        if (is_operator(out.get()[i + 1])) {
            if (out.get()[i] == ' ')
                i++;
            while (out.get()[i] == out.get()[i + 1])
                i++;
            insert_blank(out, i + 1);
        }
        i++;
    }
    return out.get();
}

// Every run of blanks outside quotes down to one blank.
inline std::string space_simplifier(std::string text) {
    char *str = text.data();
    size_t i = 0;
    while (str[i]) {
        while (str[i] && state(str, i) != 0)
            i++;
        if (!str[i])
            break;
        size_t y = 0;
        while (str[i + y] == ' ')
            y++;
        if (y > 1)
            ox_strshift(str + i, 1 - static_cast<int>(y));
        i++;
    }
    return str;
}

inline std::string normalizer(const std::string &str) {
    if (ox_str_is_empty(str.c_str()))
        return " ";
    std::string out = space_simplifier(spacer_before(spacer_after(str)));
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The four checks in order: quotes closed, not blank, bars between commands, operator runs.
inline line_cases::verdict syntax_checks(const std::string &line) {
    using namespace line_cases;
    const char *str = line.c_str();
    if (state(str, line.size()) != 0)
        return {1, quote_msg};
    if (line.find_first_not_of(' ') == std::string::npos)
        return {1, empty_msg(line)};
    int seen = 0;
    for (size_t i = 0; str[i]; i++) {
        while (str[i] == ' ')
            i++;
        if (!str[i])
            break;
        if (str[i] != '|')
            seen = 1;
        else if (seen == 0)
            return {1, pipe_msg};
        else
            seen = 0;
    }
    if (seen == 0)
        return {1, pipe_msg};
    size_t i = 0;
    while (str[i]) {
        while (str[i] && state(str, i) != 0)
            i++;
        if (!str[i])
            break;
        if (ox_is_in("|<>", str[i])) {
            size_t y = 0;
            while (str[i + y] == str[i])
                y++;
            if (str[i] != '|' && y >= 3)
                return {1, run_msg(str[i])};
            i += y;
        } else {
            i++;
        }
    }
    return {0, ""};
}

// The segments of text between the separators c that stand outside quotes.
inline std::vector<std::string> split_quoted(const std::string &text, char c) {
    const char *s = text.c_str();
    std::vector<std::string> segments;
    size_t i = 0;
    while (s[i]) {
        while (s[i] && (s[i] == c || state(s, i) != 0))
            i++;
        size_t start = i;
        while (s[i] && (s[i] != c || state(s, i) != 0))
            i++;
        if (i > start)
            segments.emplace_back(s + start, i - start);
    }
    return segments;
}

} // namespace stepwise

#endif
