// ox_getstr_test.cpp - the word around a position, from the ox_getstr module.
//
// The module is linked with the shell's quote-state routine and the support library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

extern "C" char *ox_getstr(const char *str, size_t n);

namespace {

// The word as a string, or nothing for a null result; the result is released here.
std::optional<std::string> word_at(const char *str, size_t n) {
    char *word = ox_getstr(str, n);
    if (!word)
        return std::nullopt;
    std::string copy(word);
    free(word);
    return copy;
}

struct Case {
    const char *str;
    size_t n;
    std::optional<std::string> word;
};

void expect_words(const Case *begin, const Case *end) {
    for (const Case *c = begin; c != end; c++)
        EXPECT_EQ(word_at(c->str, c->n), c->word) << "'" << c->str << "' at " << c->n;
}

TEST(Getstr, OutsideQuotesTheWordEndsAtBlanks) {
    const Case cases[] = {
        {"echo hello", 7, "hello"},
        {"echo hello", 0, "echo"},
        {"echo hello", 3, "echo"},
        {"echo hello", 4, "echo"}, // on the blank: the word that ends there
        {"echo hello", 5, "hello"},
        {"echo hello", 10, "hello"}, // on the terminator: the last word
        {"a  b", 2, ""},             // a blank after a blank: a fresh empty word
        {"ab ", 3, std::nullopt},    // starts at the terminator
        {"", 0, std::nullopt},
        // The scans do not look at quotes: outside them, a quoted blank still ends a word.
        {"a'b c'd", 0, "a'b"},
        {"echo 'a b'", 5, "'a"},
    };
    expect_words(std::begin(cases), std::end(cases));
}

TEST(Getstr, InsideQuotesTheWordIsTheQuotedContent) {
    // "echo 'a b' x": the quoted content spans positions 6 to 8, the closing quote is at 9.
    const Case cases[] = {
        {"echo 'a b' x", 6, "a b"},
        {"echo 'a b' x", 7, "a b"},
        {"echo 'a b' x", 8, "a b"},
        {"echo 'a b' x", 9, "a b"},
        {"echo \"c d\" y", 6, "c d"},
        {"echo \"c d\" y", 7, "c d"},
        {"echo \"c d\" y", 9, "c d"},
        {"\"it's\"", 3, "it's"},
        {"'x \"y' z", 3, "x \"y"},
        {"echo 'a b", 9, "a b"}, // never closed
        {"''", 1, ""},
    };
    expect_words(std::begin(cases), std::end(cases));
}

TEST(Getstr, APositionPastTheEndIsTakenAsTheEnd) {
    const Case cases[] = {
        {"echo hello", 11, "hello"}, {"echo hello", 4096, "hello"}, {"ab ", 50, std::nullopt},
        {"", 3, std::nullopt},       {"echo 'a b", 100, "a b"},
    };
    expect_words(std::begin(cases), std::end(cases));
}

TEST(Getstr, ANullTextHasNoWord) {
    EXPECT_EQ(ox_getstr(nullptr, 0), nullptr);
}

} // namespace
