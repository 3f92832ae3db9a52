// spool_utils_test.cpp - the allocation and text routines of the spool_utils module.
//
// This program links the module ahead of the support library, so ox_calloc, ox_strfjoin and
// ox_strndup below are the module's: the zero-count case tells the two ox_calloc apart. The
// allocation hook stands between the module and malloc, to refuse an allocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

#include "alloc_hook.h"
#include "liboxx/liboxx.h"

extern "C" ssize_t ox_strchri(const char *str, char c);

namespace {

char *owned(const char *text) {
    return strdup(text);
}

TEST(SpoolCalloc, ZeroCountIsNullButZeroSizeIsABlock) {
    EXPECT_EQ(ox_calloc(0, 8), nullptr);
    EXPECT_EQ(ox_calloc(0, 0), nullptr);
    void *empty = ox_calloc(2, 0);
    EXPECT_NE(empty, nullptr);
    free(empty);
}

TEST(SpoolCalloc, RefusesAWrappingProduct) {
    EXPECT_EQ(ox_calloc(SIZE_MAX / 2 + 1, 2), nullptr);
    EXPECT_EQ(ox_calloc(2, SIZE_MAX), nullptr);
}

TEST(SpoolCalloc, ZeroesEveryByte) {
    // Dirty a block first so that a reused chunk cannot pass for zeroed memory.
    unsigned char *dirty = static_cast<unsigned char *>(malloc(96));
    ASSERT_NE(dirty, nullptr);
    memset(dirty, 0xa5, 96);
    free(dirty);

    unsigned char *block = static_cast<unsigned char *>(ox_calloc(12, 8));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < 96; i++)
        ASSERT_EQ(block[i], 0) << "byte " << i;
    free(block);
}

TEST(SpoolStrfjoin, JoinsAndReleasesBothInputs) {
    // The inputs are released by the join; the leak checker would report them otherwise.
    char *join = ox_strfjoin(owned("ab"), owned("cde"));
    ASSERT_NE(join, nullptr);
    EXPECT_STREQ(join, "abcde");
    free(join);

    join = ox_strfjoin(owned("ab"), nullptr);
    ASSERT_NE(join, nullptr);
    EXPECT_STREQ(join, "ab");
    free(join);

    join = ox_strfjoin(nullptr, owned("cd"));
    ASSERT_NE(join, nullptr);
    EXPECT_STREQ(join, "cd");
    free(join);

    join = ox_strfjoin(nullptr, nullptr);
    ASSERT_NE(join, nullptr);
    EXPECT_STREQ(join, "");
    free(join);
}

// A copy made through the hooked allocator, so that it counts in an allocation window.
char *hooked_copy(const char *text) {
    char *copy = static_cast<char *>(malloc(strlen(text) + 1));
    if (copy)
        strcpy(copy, text);
    return copy;
}

TEST(SpoolStrfjoin, FailedAllocationGivesNullAndKeepsBothInputs) {
    AllocWindow window(2); // the two inputs come first, the join's block is refused
    char *s1 = hooked_copy("ab");
    char *s2 = hooked_copy("cde");
    char *join = ox_strfjoin(s1, s2);
    window.close();
    EXPECT_EQ(join, nullptr);
    ASSERT_EQ(window.live(), 2u) << "an input was released";
    EXPECT_STREQ(s1, "ab");
    EXPECT_STREQ(s2, "cde");
    free(s1);
    free(s2);
}

TEST(SpoolStrndup, CopiesAtMostNBytesIntoAZeroedBlock) {
    EXPECT_EQ(ox_strndup("", 5), nullptr);
    EXPECT_EQ(ox_strndup(nullptr, 5), nullptr);

    char *head = ox_strndup("abc", 2);
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head, "ab");
    free(head);

    char *none = ox_strndup("abc", 0);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, "");
    free(none);

    // The block is n + 1 bytes whatever the length of the source, all zero past the copy.
    char *whole = ox_strndup("abc", 10);
    ASSERT_NE(whole, nullptr);
    EXPECT_STREQ(whole, "abc");
    for (size_t i = 3; i <= 10; i++)
        EXPECT_EQ(whole[i], '\0') << "byte " << i;
    free(whole);
}

TEST(SpoolStrndup, ABlockSizeThatWrapsIsRefused) {
    // n + 1 wraps to a zero count, which the module's allocator refuses rather than handing
    // out a block too small for the copy.
    EXPECT_EQ(ox_strndup("abc", SIZE_MAX), nullptr);
}

TEST(SpoolStrchri, FindsTheFirstOccurrenceOnly) {
    struct Case {
        const char *str;
        char c;
        ssize_t index;
    };
    const Case cases[] = {
        {"abc", 'c', 2},   {"abc", 'a', 0},      {"abcabc", 'b', 1}, {"abc", 'z', -1},
        {"abc", '\0', -1}, {"", 'a', -1},        {"", '\0', -1},     {nullptr, 'a', -1},
        {"a b", ' ', 1},   {"\x80x", '\x80', 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ox_strchri(c.str, c.c), c.index)
            << (c.str ? c.str : "(null)") << " / " << int(c.c);
}

} // namespace
