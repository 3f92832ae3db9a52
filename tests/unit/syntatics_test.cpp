// syntatics_test.cpp - unit tests of the syntax checks, with the exact bytes they write.
//
// Standard error is redirected into a temporary file around each call. The run check
// carries the quote state along; a plain transcription of the four checks, which asks
// ox_is_in_quote from the start at every position, is the reference it must match on many
// generated lines. The long lines pass the normalizer first, as every typed line does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tansy.h"
#include "unique_text.h"

namespace {

const std::string quote_msg = "tansy: Quote is note closed";
const std::string pipe_msg =
    "tansy: Pipe must be followed and preced by a command or redirection\n";

std::string empty_msg(const std::string &line) {
    return "tansy: " + line + ": command not found \n";
}

std::string run_msg(char c) {
    return std::string("tansy: to many ") + c + " in a row";
}

// A heap copy of s in a block of exactly its size, terminator included.
ox::unique_text exact(const std::string &s) {
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return ox::unique_text(p);
}

struct verdict {
    int result;
    std::string err;
    bool operator==(const verdict &) const = default;
};

void PrintTo(const verdict &v, std::ostream *os) {
    *os << v.result << " [" << v.err << ']';
}

// Runs the checks on line with standard error going into a temporary file.
verdict check(const std::string &line) {
    auto text = exact(line);
    std::FILE *tmp = std::tmpfile();
    int saved = dup(2);
    dup2(fileno(tmp), 2);
    int result = ox_syntatic_verif(text.get());
    dup2(saved, 2);
    close(saved);
    std::string err;
    std::rewind(tmp);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0)
        err.append(buf, n);
    std::fclose(tmp);
    EXPECT_STREQ(text.get(), line.c_str()) << "the line was changed";
    return {result, err};
}

verdict reference_check(const std::string &line) {
    const char *str = line.c_str();
    if (ox_is_in_quote(str, line.size()) != 0)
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
        while (str[i] && ox_is_in_quote(str, i) != 0)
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
        EXPECT_EQ(reference_check(r.line), r.expected) << "reference, [" << r.line << ']';
    }
}

TEST(SyntaxChecks, EmptyCheckAlone) {
    EXPECT_EQ(ox_empty_verif(exact("ls").get()), 0);
    EXPECT_EQ(ox_empty_verif(exact(" ls ").get()), 0);
}

TEST(SyntaxChecks, MatchesStepByStepReference) {
    static constexpr char alphabet[] = "ab  |<<>>'\"";
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> len_dist(0, 16);
    std::uniform_int_distribution<size_t> char_dist(0, sizeof alphabet - 2);
    for (int n = 0; n < 3000; n++) {
        std::string line(len_dist(rng), ' ');
        for (char &ch : line)
            ch = alphabet[char_dist(rng)];
        ASSERT_EQ(check(line), reference_check(line)) << '[' << line << ']';
    }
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
