// spacer_test.cpp - unit tests of the line normalizer.
//
// The normalizer's passes carry the quote state along as they walk. The reference below is
// the plain step-by-step form of the same three passes, which asks ox_is_in_quote from the
// start of the text at every position and measures the text again at every step; the
// normalizer must give its results byte for byte, on the worked lines and on many
// generated ones. The reference also shows what each pass leaves behind, which the
// normalizer itself does not expose.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tansy.h"
#include "unique_text.h"

namespace {

// A heap copy of s in a block of exactly its size, terminator included.
ox::unique_text exact(const std::string &s) {
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return ox::unique_text(p);
}

namespace reference {

bool is_operator(char c) {
    return ox_is_in("><|", c) != 0;
}

std::string after(const std::string &str) {
    ox::unique_text out(ox_strdup(str.c_str()));
    size_t i = 1;
    while (i < ox_strlen(out.get())) {
        while (i < ox_strlen(out.get()) && ox_is_in_quote(out.get(), i) != 0)
            i++;
        if (i >= ox_strlen(out.get()))
            break;
        if (is_operator(out.get()[i - 1])) {
            while (out.get()[i] == out.get()[i - 1])
                i++;
            out.reset(ox_strreplace(out.get(), " ", i, i));
        }
        i++;
    }
    return out.get();
}

std::string before(const std::string &str) {
    ox::unique_text out(ox_strdup(str.c_str()));
    size_t i = 0;
    while (i + 1 < ox_strlen(out.get())) {
        while (i + 1 < ox_strlen(out.get()) && ox_is_in_quote(out.get(), i + 1) != 0)
            i++;
        if (i + 1 >= ox_strlen(out.get()))
            break;
        if (is_operator(out.get()[i + 1])) {
            if (out.get()[i] == ' ')
                i++;
            while (out.get()[i] == out.get()[i + 1])
                i++;
            out.reset(ox_strreplace(out.get(), " ", i + 1, i + 1));
        }
        i++;
    }
    return out.get();
}

std::string simplify(const std::string &s) {
    ox::unique_text str(ox_strdup(s.c_str()));
    char *p = str.get();
    size_t i = 0;
    while (p[i]) {
        while (p[i] && ox_is_in_quote(p, i) != 0)
            i++;
        if (!p[i])
            break;
        int y = 0;
        while (p[i + y] == ' ')
            y++;
        if (y > 1)
            ox_strshift(p + i, 1 - y);
        i++;
    }
    return p;
}

std::string normalize(const std::string &str) {
    if (ox_str_is_empty(str.c_str()))
        return " ";
    std::string out = simplify(before(after(str)));
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace reference

std::string normalize(const std::string &raw) {
    auto in = exact(raw);
    ox::unique_text out(ox_normalizer(in.get()));
    EXPECT_STREQ(in.get(), raw.c_str()) << "the raw line was changed";
    if (!out) {
        ADD_FAILURE() << "null for [" << raw << "]";
        return {};
    }
    return out.get();
}

struct example {
    std::string raw;
    std::string working;
};

const example examples[] = {
    {"ls|wc", "ls | wc"},
    {"cat<<EOF", "cat << EOF"},
    {"echo a>>b", "echo a >> b"},
    {"ls|wc>>out", "ls | wc >> out"},
    {"echo \"a|b\"", "echo \"a|b\""},
    {"echo '>'", "echo '>'"},
    {"echo \"hello\">file", "echo \"hello\" > file"},
    {"echo 'a   b'  |  cat", "echo 'a   b' | cat"},
    {"|ls", "| ls"},
    {">>out", ">> out"},
    {"<in cat", "< in cat"},
    {"cat <in>out", "cat < in > out"},
    {"a<>b", "a < > b"},
    {"a|||b", "a ||| b"},
    {"<<<a", "<<< a"},
    {"ls >", "ls >"},
    {"ls >>", "ls >>"},
    {"   ls   -l   ", " ls -l"},
    {"", " "},
    {"     ", " "},
    {"echo 'abc", "echo 'abc"},
    {"echo \"abc", "echo \"abc"},
    {"ls\t|wc", "ls\t | wc"},
    {"a>>b>>c", "a >> b >> c"},
    {"echo \"a   b\"", "echo \"a   b\""},
    {"echo 'a'", "echo 'a'"},
    {"echo \"a\"", "echo \"a\""},
    {"''|''", "'' | ''"},
    {"|", "|"},
    {"  x  ", " x"},
    // An operator character right before an opening quote, or right after a closing one.
    {">'f'", "> 'f'"},
    {"'a'|x", "'a' | x"},
    // Runs at both ends of the line.
    {"||a||", "|| a ||"},
    {">>", ">>"},
    {"<", "<"},
    // Step 5 removes a final blank even after an unclosed quote.
    {"echo 'abc ", "echo 'abc"},
    {"a'b c'd|e", "a'b c'd | e"},
    {"x\"'\"|'\"'y", "x\"'\" | '\"'y"},
};

TEST(Normalizer, WorkedExamples) {
    for (const example &e : examples) {
        EXPECT_EQ(normalize(e.raw), e.working) << '[' << e.raw << ']';
        EXPECT_EQ(reference::normalize(e.raw), e.working) << "reference, [" << e.raw << ']';
    }
}

TEST(Normalizer, EachPassOnAnAppend) {
    const std::string after = reference::after("echo a>>b");
    EXPECT_EQ(after, "echo a>> b");
    const std::string before = reference::before(after);
    EXPECT_EQ(before, "echo a >>  b");
    EXPECT_EQ(reference::simplify(before), "echo a >> b");
    EXPECT_EQ(normalize("echo a>>b"), "echo a >> b");
}

TEST(Normalizer, NullLine) {
    EXPECT_EQ(ox_normalizer(nullptr), nullptr);
}

TEST(Normalizer, MatchesStepByStepReference) {
    static constexpr char alphabet[] = "ab   |<>'\"\t";
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> len_dist(0, 24);
    std::uniform_int_distribution<size_t> char_dist(0, sizeof alphabet - 2);
    for (int n = 0; n < 20000; n++) {
        std::string raw(len_dist(rng), ' ');
        for (char &ch : raw)
            ch = alphabet[char_dist(rng)];
        ASSERT_EQ(normalize(raw), reference::normalize(raw)) << '[' << raw << ']';
    }
}

} // namespace
