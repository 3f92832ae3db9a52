// env_fill_test.cpp - unit tests of the expansion of one command word.
//
// One table holds the key rules and the quote rules; the cases with values that hold a
// single quote or a $ show that the quote state is taken from the working text, inserted
// values included, and that a value is never expanded again. An allocation hook fails each
// allocation of a few words in turn.
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "env_fixture.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace {

// A word and what its expansion must give.
struct Case {
    const char *word;
    const char *result;
};

// HOME=/h, USER=u, X unset, ? holding 0, and the two variables whose values carry quoting.
class Expansion : public EnvFixture {
  protected:
    void SetUp() override {
        build_env({"HOME=/h", "USER=u", "Q=it's", "V=$HOME", "DQ=\"q\"", "k\x01\t\xff=odd"});
    }

    std::string expand(const char *word) {
        ox::unique_text out(ox_env_filler(env_, word));
        EXPECT_NE(out, nullptr) << word;
        return out ? out.get() : "<null>";
    }

    void expect_all(std::span<const Case> cases) {
        for (const Case &c : cases)
            EXPECT_EQ(expand(c.word), c.result) << "word: " << c.word;
    }
};

TEST_F(Expansion, KeyAndQuoteRules) {
    constexpr Case cases[] = {
        {"$HOME", "/h"},
        {"\"$HOME\"", "\"/h\""},
        {"'$HOME'", "'$HOME'"},
        {"\"$USER\"'$HOME'", "\"u\"'$HOME'"},
        {"$HOME/bin", ""},
        {"\"$HOME\"/bin", "\"/h\"/bin"},
        {"$USER$HOME", "u/h"},
        {"$USER:$HOME", "/h"},
        {"$HOME'x'", ""},
        {"$HOME\"x\"", "/h\"x\""},
        {"$X", ""},
        {"a$Xb", "a"},
        {"$", "$"},
        {"a$", "a$"},
        {"\"$ x\"", "\"$ x\""},
        {"$\"x\"", "$\"x\""},
        {"$$", ""},
        {"$$HOME", "HOME"},
        {"$$$", "$"},
        {"$?", "0"},
        {"$?x", ""},
        {"\"'$USER'\"", "\"'\""},
        {"'\"$USER\"'", "'\"$USER\"'"},
        {"'a'$USER\"b\"", "'a'u\"b\""},
        {"", ""},
        {"plain", "plain"},
        {"$k\x01\t\xff", "odd"},
    };
    expect_all(cases);
}

TEST_F(Expansion, InsertedValuesTakePartInTheQuoteState) {
    constexpr Case cases[] = {
        {"$Q", "it's"},
        // A $ right after a value is expanded before any quote state is looked at.
        {"$Q$USER", "it'su"},
        // The inserted single quote puts everything after it in single quotes, up to the
        // end of the word, which then ends inside them.
        {"$Q\"x\"$USER", "it's\"x\"$USER"},
        {"$Q\"$USER\"", "it's\"$USER\""},
        {"$Q$Q", "it'sit's"},
        // Inside double quotes a single quote changes nothing.
        {"\"$Q $USER\"", "\"it's u\""},
        // A value is never scanned again.
        {"$V", "$HOME"},
        {"$V$USER", "$HOMEu"},
        {"$DQ", "\"q\""},
    };
    expect_all(cases);
}

TEST_F(Expansion, EachFailedAllocationIsReportedOnceAndLeavesNothing) {
    constexpr const char *words[] = {"\"$USER\"'$HOME'", "$Q$USER", "$$$", "a$Xb", "plain"};
    for (const char *word : words) {
        long total = 0;
        {
            AllocWindow window;
            std::free(ox_env_filler(env_, word));
            total = window.count();
        }
        ASSERT_GT(total, 0) << word;
        for (long n = 0; n < total; n++) {
            testing::internal::CaptureStderr();
            AllocWindow window(n);
            char *out = ox_env_filler(env_, word);
            window.close();
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(out, nullptr) << word << ", allocation " << n;
            std::free(out);
            EXPECT_EQ(window.live(), 0u) << word << ", allocation " << n;
            EXPECT_EQ(err, "tansy: malloc failed\n") << word << ", allocation " << n;
        }
    }
}

} // namespace
