// quote_test.cpp - unit tests of the quote state, the quote-aware splitter and the in-place
// text editing routines.
//
// Inputs live in heap blocks of exactly their size, so that the sanitizer build reports any
// read past a terminator. The splitter carries the quote state along instead of asking for
// it at every position; a plain position-by-position transcription (line_cases.h) is the
// reference it must match on many generated texts.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "line_cases.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace {

using namespace line_cases;

TEST(QuoteState, PositionByPosition) {
    auto text = exact("a'b\"c'd");
    const int expected[] = {0, 0, 1, 1, 1, 1, 0, 0};
    for (size_t n = 0; n < std::size(expected); n++)
        EXPECT_EQ(ox_is_in_quote(text.get(), n), expected[n]) << "position " << n;
}

TEST(QuoteState, KindOfQuoteAndEndOfText) {
    struct row {
        const char *text;
        size_t n;
        int state;
    };
    const row rows[] = {
        {"\"a|b\"", 2, OX_DOUBLE_QUOTE},
        {"'a|b'", 2, OX_SINGLE_QUOTE},
        {"'abc'", 0, OX_NO_QUOTE},
        {"\"abc", 0, OX_NO_QUOTE},
        // At the length of the text: 0 exactly when every quote is closed.
        {"echo \"it's\"", 11, OX_NO_QUOTE},
        {"'abc", 4, OX_SINGLE_QUOTE},
        {"\"abc", 4, OX_DOUBLE_QUOTE},
        {"'a\"b'\"", 6, OX_DOUBLE_QUOTE},
        {"ab'", 3, OX_SINGLE_QUOTE},
        {"", 0, OX_NO_QUOTE},
        // Past the end, the scan stops at the terminator.
        {"'abc", 1000, OX_SINGLE_QUOTE},
        {"'a'", SIZE_MAX, OX_NO_QUOTE},
    };
    for (const row &r : rows) {
        auto text = exact(r.text);
        EXPECT_EQ(ox_is_in_quote(text.get(), r.n), r.state) << r.text << " at " << r.n;
    }
}

TEST(SplitQuoted, Segments) {
    struct row {
        const char *text;
        char sep;
        std::vector<std::string> segments;
    };
    const row rows[] = {
        {"", ' ', {}},
        {"   ", ' ', {}},
        {"|||", '|', {}},
        {"a  b", ' ', {"a", "b"}},
        {"  a b  ", ' ', {"a", "b"}},
        {"echo \"a b\" 'c d'", ' ', {"echo", "\"a b\"", "'c d'"}},
        {"\"it's\" x", ' ', {"\"it's\"", "x"}},
        {"a\"b c\"d e", ' ', {"a\"b c\"d", "e"}},
        {"echo \"a | b\" | cat", '|', {"echo \"a | b\" ", " cat"}},
        // The bar split keeps the blanks, so a bar with only blanks around it makes a
        // segment of blanks.
        {"ls | | wc", '|', {"ls ", " ", " wc"}},
        {"a||b", '|', {"a", "b"}},
        {"'a b", ' ', {"'a b"}},
        {"a 'b c", ' ', {"a", "'b c"}},
        {"x ab'", ' ', {"x", "ab'"}},
        {"'' \"\"", ' ', {"''", "\"\""}},
        {"a\tb c", ' ', {"a\tb", "c"}},
    };
    for (const row &r : rows) {
        auto text = exact(r.text);
        ox::unique_tab tab(ox_split_quoted(text.get(), r.sep));
        ASSERT_NE(tab, nullptr) << r.text;
        EXPECT_EQ(table_of(tab.get()), r.segments) << r.text;
        EXPECT_EQ(ox_seglen_quoted(text.get(), r.sep), r.segments.size()) << r.text;
    }
}

TEST(SplitQuoted, NullText) {
    EXPECT_EQ(ox_split_quoted(nullptr, ' '), nullptr);
    EXPECT_EQ(ox_seglen_quoted(nullptr, ' '), 0u);
}

TEST(SplitQuoted, MatchesPositionByPositionReference) {
    // Texts over the characters that matter to the splitter and the quote state; then
    // short words and separators in texts long enough for 10 to 40 segments, so that
    // counts on both sides of any small bound of the splitter's own are met; then the
    // lines that every line stage is held to.
    std::vector<std::string> texts = random_texts("ab  ||<>'\"\t", 20240531, 24, 20000);
    for (std::string &s : random_texts("a  ||'\"", 20250611, 90, 4000))
        texts.push_back(std::move(s));
    for (std::string &s : all_lines(13))
        texts.push_back(std::move(s));
    for (const std::string &s : texts) {
        auto text = exact(s);
        for (char sep : {' ', '|'}) {
            std::vector<std::string> expected = stepwise::split_quoted(s, sep);
            ox::unique_tab tab(ox_split_quoted(text.get(), sep));
            ASSERT_NE(tab, nullptr);
            ASSERT_EQ(table_of(tab.get()), expected) << '[' << s << "] at '" << sep << "'";
            ASSERT_EQ(ox_seglen_quoted(text.get(), sep), expected.size()) << s;
        }
    }
}

TEST(SplitQuoted, LongLine) {
    // 300 000 characters of words, quoted blanks and bars, one unclosed quote at the end.
    const std::string word = "ab \"c d|e\" 'f|g h' i|j ";
    std::string line;
    size_t copies = 0;
    while (line.size() < 300000) {
        line += word;
        copies++;
    }
    line += "'k l|m";
    auto text = exact(line);

    ox::unique_tab words(ox_split_quoted(text.get(), ' '));
    ASSERT_NE(words, nullptr);
    std::vector<std::string> got = table_of(words.get());
    ASSERT_EQ(got.size(), 4 * copies + 1);
    EXPECT_EQ(got[1], "\"c d|e\"");
    EXPECT_EQ(got[2], "'f|g h'");
    EXPECT_EQ(got.back(), "'k l|m");

    ox::unique_tab cmds(ox_split_quoted(text.get(), '|'));
    ASSERT_NE(cmds, nullptr);
    got = table_of(cmds.get());
    ASSERT_EQ(got.size(), copies + 1);
    EXPECT_EQ(got[0], "ab \"c d|e\" 'f|g h' i");
    EXPECT_EQ(got[1], "j ab \"c d|e\" 'f|g h' i");
    EXPECT_EQ(got.back(), "j 'k l|m");
}

TEST(Strncpy, CopiesExactlyNBytes) {
    const char src[] = {'a', 'b', '\0', 'c', 'd'};
    char dst[] = "xxxxxxx";
    EXPECT_EQ(ox_strncpy(dst, src, 5), 5u);
    EXPECT_EQ(std::memcmp(dst, "ab\0cdxx", 8), 0);

    char unterminated[] = "xxxx";
    EXPECT_EQ(ox_strncpy(unterminated, "ab", 2), 2u);
    EXPECT_STREQ(unterminated, "abxx");

    EXPECT_EQ(ox_strncpy(nullptr, nullptr, 0), 0u);
}

TEST(Strreplace, Splices) {
    struct row {
        const char *str;
        const char *fill;
        size_t start;
        size_t stop;
        const char *expected;
    };
    const row rows[] = {
        {"abc", " ", 1, 1, "a bc"},
        {"abc", "X", 3, 3, "abcX"},
        {"abc", "", 0, 3, ""},
        {"abc", "XY", 0, 1, "XYbc"},
        {"echo $HOME!", "/root", 5, 10, "echo /root!"},
        {"", "fill", 0, 0, "fill"},
        // Bounds beyond the text are taken as its end.
        {"abc", "X", 7, 9, "abcX"},
        {"abc", "X", 1, 9, "aX"},
        {"abc", "X", 2, 1, "aXbc"},
    };
    for (const row &r : rows) {
        auto str = exact(r.str);
        auto fill = exact(r.fill);
        ox::unique_text out(ox_strreplace(str.get(), fill.get(), r.start, r.stop));
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out.get(), r.expected) << r.str << " " << r.start << ".." << r.stop;
        EXPECT_STREQ(str.get(), r.str);
    }
    EXPECT_EQ(ox_strreplace(nullptr, "x", 0, 0), nullptr);
}

TEST(Strnchr, FindsFirstOccurrence) {
    auto text = exact("abcabc");
    EXPECT_EQ(ox_strnchr(text.get(), 'a'), 0);
    EXPECT_EQ(ox_strnchr(text.get(), 'c'), 2);
    EXPECT_EQ(ox_strnchr(text.get(), 'z'), -1);
    EXPECT_EQ(ox_strnchr(text.get(), '\0'), -1);
    EXPECT_EQ(ox_strnchr(exact("").get(), 'a'), -1);
}

TEST(Strshift, DeletesLeadingCharacters) {
    struct row {
        const char *text;
        int shift;
        const char *expected;
    };
    const row rows[] = {
        {"a", -1, ""},
        {"abc", -1, "bc"},
        {"abc", -2, "c"},
        {"abc", -3, ""},
        {"abc", 0, "abc"},
        {"abc", 5, "abc"},
        {"", 0, ""},
        {"ab  cd", -2, "  cd"},
        // A shift longer than the text empties it and reads nothing beyond it.
        {"abc", -4, ""},
        {"abc", -100, ""},
        {"", -1, ""},
        {"abc", INT_MIN, ""},
    };
    for (const row &r : rows) {
        auto text = exact(r.text);
        ox_strshift(text.get(), r.shift);
        EXPECT_STREQ(text.get(), r.expected) << r.text << " by " << r.shift;
    }
}

TEST(Strshift, DeletesInsideLongerText) {
    auto text = exact("cat < in | wc");
    ox_strshift(text.get() + 4, -5);
    EXPECT_STREQ(text.get(), "cat | wc");
}

TEST(QuoteRemover, PairsByKindFromLeftToRight) {
    struct row {
        const char *text;
        const char *expected;
    };
    const row rows[] = {
        {"\"a b\"", "a b"},
        {"'a\"b'", "a\"b"},
        {"\"a'b\"", "a'b"},
        {"a\"b\"c'd'", "abcd"},
        {"''", ""},
        {"\"\"\"\"", ""},
        {"'a", "'a"},
        {"ab'", "ab'"},
        {"\"", "\""},
        // The single quote before the double quotes is never closed, so all of it stays.
        {"'a\"b\"", "'a\"b\""},
        // The scan goes on with the character that followed a removed pair.
        {"\"a'\"'b'", "a'b"},
        {"''a''", "a"},
        {"\"'\"'\"'", "'\""},
        {"plain", "plain"},
        {"", ""},
    };
    for (const row &r : rows) {
        auto text = exact(r.text);
        char *p = text.get();
        EXPECT_EQ(ox_quote_remover(p), p);
        EXPECT_STREQ(p, r.expected) << r.text;
    }
    EXPECT_EQ(ox_quote_remover(nullptr), nullptr);
}

TEST(StrIsEmpty, OnlyTheSpaceIsBlank) {
    struct row {
        const char *text;
        int empty;
    };
    const row rows[] = {
        {"", 1}, {"   ", 1}, {" ", 1}, {"\t", 0}, {" \t ", 0}, {"a", 0}, {"  a  ", 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(ox_str_is_empty(exact(r.text).get()), r.empty) << '[' << r.text << ']';
}

} // namespace
