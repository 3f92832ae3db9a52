// syntatics_test.cpp - unit tests of the syntax checks, with the exact bytes they write.
//
// Standard error is redirected into a temporary file around each call. The run check
// carries the quote state along; a plain transcription of the four checks (line_cases.h),
// which asks ox_is_in_quote from the start at every position, is the reference it must
// match on many generated lines. The long lines pass the normalizer first, as every typed line
// does.
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "line_cases.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace {

using namespace line_cases;

// Runs the checks on line with standard error going into a temporary file.
verdict check(const std::string &line) {
    auto text = exact(line);
    int result = 0;
    std::string err = stderr_of([&] { result = ox_syntatic_verif(text.get()); });
    EXPECT_STREQ(text.get(), line.c_str()) << "the line was changed";
    return {result, err};
}

TEST(SyntaxChecks, RefusedAndPassedLines) {
    struct row {
        const char *line;
        verdict expected;
    };
    const row rows[] = {
        {"echo \"abc", {1, quote_msg}},
        {"echo 'abc", {1, quote_msg}},
        {"echo \"it's\"", {0, ""}},
        {"echo 'a'", {0, ""}},
        // The quote check runs first.
        {"| \"abc", {1, quote_msg}},
        {"", {1, empty_msg("")}},
        {" ", {1, empty_msg(" ")}},
        {"   ", {1, empty_msg("   ")}},
        {"\t", {0, ""}},
        {"| ls", {1, pipe_msg}},
        {"ls |", {1, pipe_msg}},
        {"ls | | wc", {1, pipe_msg}},
        {"ls || wc", {1, pipe_msg}},
        {"|", {1, pipe_msg}},
        {"a ||| b", {1, pipe_msg}},
        {"echo '| |'", {1, pipe_msg}},
        {"echo \"a||b\"", {1, pipe_msg}},
        {"echo \"a|b\"", {0, ""}},
        {"ls | > out", {0, ""}},
        {"< in | wc", {0, ""}},
        {"cat << EOF | wc", {0, ""}},
        {"cat <<< x", {1, run_msg('<')}},
        {"echo a >>> b", {1, run_msg('>')}},
        {"ls >>>", {1, run_msg('>')}},
        {"<<<<", {1, run_msg('<')}},
        {"echo 'a' >>>", {1, run_msg('>')}},
        {"echo \">>>\"", {0, ""}},
        {"echo '<<<' \"x\"", {0, ""}},
        {"cat < > x", {0, ""}},
        {"echo a >> b >> c", {0, ""}},
        {"cat << a << b", {0, ""}},
        {"<", {0, ""}},
    };
    for (const row &r : rows) {
        EXPECT_EQ(check(r.line), r.expected) << '[' << r.line << ']';
        EXPECT_EQ(stepwise::syntax_checks(r.line), r.expected) << "reference, [" << r.line << ']';
    }
}

TEST(SyntaxChecks, EmptyCheckAlone) {
    EXPECT_EQ(ox_empty_verif(exact("ls").get()), 0);
    EXPECT_EQ(ox_empty_verif(exact(" ls ").get()), 0);
}

// Runs the checks on each of lines, with one capture of standard error for all of them:
// each line's messages are closed by a mark of their own.
std::vector<verdict> checks(const std::vector<std::string> &lines) {
    static constexpr char mark[] = "\x01\n";
    std::vector<int> results;
    std::string err = stderr_of([&] {
        for (const std::string &line : lines) {
            auto text = exact(line);
            results.push_back(ox_syntatic_verif(text.get()));
            EXPECT_STREQ(text.get(), line.c_str()) << "the line was changed";
            ASSERT_EQ(write(STDERR_FILENO, mark, 2), 2);
        }
    });
    std::vector<verdict> out;
    size_t from = 0;
    for (int result : results) {
        size_t to = err.find(mark, from);
        if (to == std::string::npos)
            break;
        out.push_back({result, err.substr(from, to - from)});
        from = to + 2;
    }
    EXPECT_EQ(from, err.size()) << "messages after the last mark";
    return out;
}

TEST(SyntaxChecks, MatchesStepByStepReference) {
    // Short texts over the checks' own characters; the lines that every line stage is held
    // to, the worked ones and generated ones up to a few hundred long; and the working lines
    // the normalizer makes of those, which are what the checks normally read.
    std::vector<std::string> lines = random_texts("ab  |<<>>'\"", 11, 16, 3000);
    for (const std::string &raw : all_lines(12)) {
        lines.push_back(raw);
        if (std::optional<std::string> working = normalize(raw))
            lines.push_back(*working);
    }
    std::vector<verdict> got = checks(lines);
    ASSERT_EQ(got.size(), lines.size());
    for (size_t n = 0; n < lines.size(); n++)
        ASSERT_EQ(got[n], stepwise::syntax_checks(lines[n])) << '[' << lines[n] << ']';
}

// A raw line of over 300 000 characters: words, long quoted stretches holding blanks and
// operators, and operator runs on both sides of quotes. Every blank the normalizer inserts
// makes a new copy of the line, so the runs are spread out enough to keep the test quick.
struct long_line {
    std::string raw;
    std::string working;
};

long_line make_long_line() {
    const std::string piece =
        "echo \"a | b  c >> d\" 'x<<<y  z' words|wc>>out  \"it's, quoted: < and >\" "
        "and 'single \"double\" | quoted'   more words  cat<<'E|F' ";
    const std::string working =
        "echo \"a | b  c >> d\" 'x<<<y  z' words | wc >> out \"it's, quoted: < "
        "and >\" and 'single \"double\" | quoted' more words cat << 'E|F'";
    long_line line;
    while (line.raw.size() < 300000) {
        line.raw += piece;
        line.working += line.working.empty() ? working : " " + working;
    }
    return line;
}

TEST(SyntaxChecks, LongLineThroughNormalizer) {
    const long_line line = make_long_line();
    auto raw = exact(line.raw);
    ox::unique_text working(ox_normalizer(raw.get()));
    ASSERT_NE(working, nullptr);
    ASSERT_EQ(std::strlen(working.get()), line.working.size());
    EXPECT_TRUE(working.get() == line.working);
    EXPECT_EQ(check(working.get()), (verdict{0, ""}));

    // The same line refused at its very end, by each check that can see that far.
    EXPECT_EQ(check(line.working + " \"x"), (verdict{1, quote_msg}));
    EXPECT_EQ(check(line.working + " |"), (verdict{1, pipe_msg}));
    EXPECT_EQ(check(line.working + " >>>"), (verdict{1, run_msg('>')}));
}

} // namespace
