// extra_test.cpp - unit tests of comparison, bounded duplication, joining and releasers.
//
// Ownership is the point of most of these routines; the sanitizer build's leak check
// shows whether every input and intermediate was released.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "liboxx.h"
#include "unique_text.h"

namespace {

char *owned(const char *s) {
    return strdup(s);
}

} // namespace

TEST(Strcmp, ComparesWholeTextsAsChar) {
    EXPECT_EQ(ox_strcmp("abc", "abc"), 0);
    EXPECT_EQ(ox_strcmp("", ""), 0);
    EXPECT_LT(ox_strcmp("abc", "abd"), 0);
    EXPECT_GT(ox_strcmp("ab", "a"), 0);
    EXPECT_LT(ox_strcmp("a", "ab"), 0);
    EXPECT_EQ(ox_strcmp("\x80", "a"), static_cast<char>('\x80') - 'a');
}

TEST(IsIn, TerminatorIsNeverAMember) {
    EXPECT_EQ(ox_is_in("><|", '|'), 1);
    EXPECT_EQ(ox_is_in("><|", 'a'), 0);
    EXPECT_EQ(ox_is_in("><|", '\0'), 0);
    EXPECT_EQ(ox_is_in("", 'a'), 0);
}

TEST(Strndup, CopiesAtMostNIntoAnNPlusOneBlock) {
    EXPECT_EQ(ox_strndup("", 5), nullptr);
    EXPECT_EQ(ox_strndup("abc", SIZE_MAX), nullptr);

    ox::unique_text ab(ox_strndup("abc", 2));
    EXPECT_STREQ(ab.get(), "ab");

    ox::unique_text zero(ox_strndup("abc", 0));
    ASSERT_NE(zero, nullptr);
    EXPECT_STREQ(zero.get(), "");

    // The whole block of n + 1 bytes exists and is zeroed past the copy.
    ox::unique_text abc(ox_strndup("abc", 10));
    ASSERT_NE(abc, nullptr);
    EXPECT_STREQ(abc.get(), "abc");
    for (size_t i = 3; i <= 10; i++)
        EXPECT_EQ(abc.get()[i], '\0') << "byte " << i;
}

TEST(Strfjoin, TakesOverBothInputs) {
    ox::unique_text empty(ox_strfjoin(nullptr, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty.get(), "");

    ox::unique_text left(ox_strfjoin(owned("ab"), nullptr));
    EXPECT_STREQ(left.get(), "ab");

    ox::unique_text right(ox_strfjoin(nullptr, owned("cd")));
    EXPECT_STREQ(right.get(), "cd");

    ox::unique_text both(ox_strfjoin(owned("/home/u"), owned("/bin")));
    EXPECT_STREQ(both.get(), "/home/u/bin");
}

TEST(Strmerger, JoinsAllOrNothing) {
    ox::unique_text pair(ox_strmerger(2, "/tmp", "$ "));
    EXPECT_STREQ(pair.get(), "/tmp$ ");

    ox::unique_text env(ox_strmerger(3, "K", "=", "V"));
    EXPECT_STREQ(env.get(), "K=V");

    ox::unique_text four(ox_strmerger(4, "a", "", "b", "c"));
    EXPECT_STREQ(four.get(), "abc");

    // A null anywhere gives null, every intermediate released.
    EXPECT_EQ(ox_strmerger(3, nullptr, "=", "V"), nullptr);
    EXPECT_EQ(ox_strmerger(3, "K", nullptr, "V"), nullptr);
    EXPECT_EQ(ox_strmerger(3, "K", "=", nullptr), nullptr);
    EXPECT_EQ(ox_strmerger(2, "K", nullptr), nullptr);

    // Too few texts: refused without reading any argument.
    EXPECT_EQ(ox_strmerger(1, "K"), nullptr);
    EXPECT_EQ(ox_strmerger(0), nullptr);
}

TEST(Freers, ReleaseEverythingAndAcceptNull) {
    ox_freer_tab(nullptr);

    char **tab = static_cast<char **>(std::malloc(3 * sizeof(char *)));
    tab[0] = owned("a");
    tab[1] = owned("b");
    tab[2] = nullptr;
    ox_freer_tab(tab);

    ox_freer_ultimate(3, owned("x"), static_cast<char *>(nullptr), owned("y"));
    ox_freer_ultimate(0);

    char **one = static_cast<char **>(std::malloc(2 * sizeof(char *)));
    one[0] = owned("a");
    one[1] = nullptr;
    char **empty = static_cast<char **>(std::malloc(sizeof(char *)));
    empty[0] = nullptr;
    ox_freer_tab_ultimate(3, one, static_cast<char **>(nullptr), empty);
}
