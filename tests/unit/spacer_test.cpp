// spacer_test.cpp - unit tests of the line normalizer.
//
// The normalizer's passes carry the quote state along as they walk. The reference is the
// plain step-by-step form of the same three passes (line_cases.h); the normalizer must give
// its results byte for byte, on the worked lines and on many generated ones. The reference
// also shows what each pass leaves behind, which the normalizer itself does not expose.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_cases.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace {

using namespace line_cases;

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
    // The final blank goes even after an unclosed quote.
    {"echo 'abc ", "echo 'abc"},
    {"a'b c'd|e", "a'b c'd | e"},
    {"x\"'\"|'\"'y", "x\"'\" | '\"'y"},
};

TEST(Normalizer, WorkedExamples) {
    for (const example &e : examples) {
        EXPECT_EQ(normalize(e.raw), e.working) << '[' << e.raw << ']';
        EXPECT_EQ(stepwise::normalizer(e.raw), e.working) << "reference, [" << e.raw << ']';
    }
}

TEST(Normalizer, EachPassOnAnAppend) {
    const std::string after = stepwise::spacer_after("echo a>>b");
    EXPECT_EQ(after, "echo a>> b");
    const std::string before = stepwise::spacer_before(after);
    EXPECT_EQ(before, "echo a >>  b");
    EXPECT_EQ(stepwise::space_simplifier(before), "echo a >> b");
    EXPECT_EQ(normalize("echo a>>b"), "echo a >> b");
}

TEST(Normalizer, NullLine) {
    EXPECT_EQ(ox_normalizer(nullptr), nullptr);
}

TEST(Normalizer, MatchesStepByStepReference) {
    // Short texts over the normalizer's own characters, then the lines that every line
    // stage is held to: the worked ones, and generated ones up to a few hundred long.
    std::vector<std::string> lines = random_texts("ab   |<>'\"\t", 7, 24, 20000);
    for (std::string &line : all_lines(11))
        lines.push_back(std::move(line));
    for (const std::string &raw : lines)
        ASSERT_EQ(normalize(raw), stepwise::normalizer(raw)) << '[' << raw << ']';
}

} // namespace
