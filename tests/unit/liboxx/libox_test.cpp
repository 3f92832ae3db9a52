// libox_test.cpp - unit tests of the base text, memory, list and descriptor routines.
//
// Writers are checked through a packet-mode pipe, where every write call arrives as a
// packet of its own, so both the bytes and the number of write calls are visible.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "fd_helpers.h"
#include "liboxx/liboxx.h"
#include "support/unique_text.h"
#include "text_helpers.h"

namespace {

using tansy_test::joined;
using tansy_test::packets_of;
using tansy_test::table_of;

// An empty list also gives true, so callers compare the joined bytes too; otherwise a writer that
// sent nothing would pass.
bool one_byte_each(const std::vector<std::string> &packets) {
    for (const std::string &p : packets)
        if (p.size() != 1)
            return false;
    return true;
}

} // namespace

TEST(Strlen, CountsBytesAndTakesNull) {
    EXPECT_EQ(ox_strlen(nullptr), 0u);
    EXPECT_EQ(ox_strlen(""), 0u);
    EXPECT_EQ(ox_strlen("abc"), 3u);
}

TEST(Strncmp, ComparesUpToNAsUnsigned) {
    struct {
        const char *s1, *s2;
        size_t n;
        int sign;
    } cases[] = {
        {"abc", "abd", 2, 0},  {"abc", "abd", 3, -1}, {"abc", "abd", 0, 0},
        {"abc", "abc", 10, 0}, {"ab", "abc", 5, -1},  {"\xff", "a", 1, 1},
    };
    // The "ab" / "abc" case is settled by the terminator: 0 against 'c' is negative, and n=5 must
    // not carry the comparison further. In the last case the byte 0xff counts as 255 against 97
    // for 'a', so the result is positive; compared as signed char it would be -1 and the sign
    // would flip.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.s1) + " / " + c.s2 + " n=" + std::to_string(c.n));
        int r = ox_strncmp(c.s1, c.s2, c.n);
        // Only the sign of the result is part of the contract, so any value is folded to -1, 0 or
        // 1: for r = -7 this is 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

TEST(Strncmp, NeverReadsPastPositionNMinusOne) {
    // Unterminated arrays: a read at index 2 would leave both objects.
    const char a[2] = {'a', 'b'};
    const char b[2] = {'a', 'b'};
    EXPECT_EQ(ox_strncmp(a, b, 2), 0);
}

TEST(Calloc, RefusesWrappingProductsAndZeroesTheBlock) {
    // With a 64-bit size_t, 2^63 * 2 wraps to 0, and SIZE_MAX * SIZE_MAX wraps to 1. A product
    // taken without a check would ask for a tiny block and succeed, so null here proves that the
    // overflow is detected.
    EXPECT_EQ(ox_calloc(size_t{1} << 63, 2), nullptr);
    EXPECT_EQ(ox_calloc(SIZE_MAX, SIZE_MAX), nullptr);

    // A count of zero is not a failure: the caller gets a non-null pointer that it must free,
    // where plain malloc(0) may return null.
    void *empty = ox_calloc(0, 8);
    EXPECT_NE(empty, nullptr);
    std::free(empty);

    // Dirties a heap block of the same 16 bytes and gives it back, so that the allocator may hand
    // it out again for the 4 * 4 request below. Memory fresh from the system is often zero already
    // and would hide a missing clear.
    unsigned char *block = static_cast<unsigned char *>(std::malloc(16));
    std::memset(block, 0xAB, 16);
    std::free(block);
    unsigned char *zeroed = static_cast<unsigned char *>(ox_calloc(4, 4));
    ASSERT_NE(zeroed, nullptr);
    for (size_t i = 0; i < 16; i++)
        EXPECT_EQ(zeroed[i], 0) << "byte " << i;
    std::free(zeroed);
}

TEST(Memset, StoresTheLowByteOnly) {
    unsigned char buf[4] = {1, 2, 3, 4};
    // 0x141 is cut to its low byte, 0x41. The count of 3 must leave buf[3] at its first value, 4.
    EXPECT_EQ(ox_memset(buf, 0x141, 3), buf);
    EXPECT_EQ(buf[0], 0x41);
    EXPECT_EQ(buf[2], 0x41);
    EXPECT_EQ(buf[3], 4);
    // Depends on the fill above: clearing two bytes must leave the 0x41 in buf[2], which shows
    // that the length is respected.
    ox_bzero(buf, 2);
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(buf[2], 0x41);
}

TEST(Strdup, CopiesIntoAFreshText) {
    const char *src = "hello";
    char *copy = ox_strdup(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, src);
    EXPECT_STREQ(copy, "hello");
    std::free(copy);
}

TEST(Substr, ClipsToTheText) {
    struct {
        unsigned int start;
        size_t len;
        const char *want;
    } cases[] = {{1, 3, "ell"}, {3, 100, "lo"}, {9, 2, ""}, {5, 1, ""}, {0, 0, ""}};
    // A length beyond the end is cut: from index 3 of "hello" only "lo" is left of the 100 asked
    // for. A start at the terminator (5) or past it (9) gives an empty text that is still
    // allocated, not null.
    for (const auto &c : cases) {
        SCOPED_TRACE("start=" + std::to_string(c.start) + " len=" + std::to_string(c.len));
        ox::unique_text sub(ox_substr("hello", c.start, c.len));
        ASSERT_NE(sub, nullptr);
        EXPECT_STREQ(sub.get(), c.want);
    }
    EXPECT_EQ(ox_substr(nullptr, 0, 3), nullptr);
}

TEST(Strjoin, JoinsWithoutReleasingAndRefusesNull) {
    // Both arguments are literals, so a join that released its inputs would free memory that never
    // came from malloc.
    ox::unique_text both(ox_strjoin("ab", "cd"));
    EXPECT_STREQ(both.get(), "abcd");
    ox::unique_text empty(ox_strjoin("", ""));
    EXPECT_STREQ(empty.get(), "");
    EXPECT_EQ(ox_strjoin(nullptr, "x"), nullptr);
    EXPECT_EQ(ox_strjoin("x", nullptr), nullptr);
}

TEST(Split, RunsOfSeparatorsMakeNoEmptyEntries) {
    using entries = std::vector<std::string>;
    struct {
        const char *s;
        char c;
        entries want;
    } cases[] = {
        {"a  bb ", ' ', {"a", "bb"}},     {"  x  ", ' ', {"x"}},  {"", ' ', {}},  {"   ", ' ', {}},
        {"a:b::c", ':', {"a", "b", "c"}}, {"a b", '\0', {"a b"}}, {"", '\0', {}},
    };
    // A zero separator never matches inside the text, so "a b" stays whole as one entry, while an
    // empty text has no entries under either kind of separator.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("'") + c.s + "' at '" + c.c + "'");
        ox::unique_tab tab(ox_split(c.s, c.c));
        // Text without entries still gives a table, holding just its end; null is kept for a null
        // text, as checked after the loop.
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(table_of(tab.get()), c.want);
    }
    EXPECT_EQ(ox_split(nullptr, ' '), nullptr);
}

TEST(Cancel, ReleasesTheFirstEntriesAndTheArray) {
    EXPECT_EQ(ox_cancel(nullptr, 3), nullptr);
    void **tab = static_cast<void **>(std::malloc(3 * sizeof(void *)));
    tab[0] = std::malloc(4);
    tab[1] = std::malloc(4);
    tab[2] = nullptr; // never made: only the first two are released
    EXPECT_EQ(ox_cancel(tab, 2), nullptr);
}

TEST(Itoa, WritesEveryIntExactly) {
    // Zero needs a digit although a loop that divides until nothing is left would make none.
    // INT_MIN has no positive int counterpart, so negating it as an int would overflow.
    struct {
        int n;
        const char *want;
    } cases[] = {{0, "0"},
                 {-7, "-7"},
                 {10, "10"},
                 {-10, "-10"},
                 {INT_MAX, "2147483647"},
                 {INT_MIN, "-2147483648"}};
    for (const auto &c : cases) {
        ox::unique_text text(ox_itoa(c.n));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text.get(), c.want);
    }
}

TEST(DescriptorWriters, OneWritePerByteAndNullWritesNothing) {
    auto ch = packets_of([](int fd) { ox_putchar_fd('\0', fd); });
    // The length is given explicitly because a string built from the literal "\0" would be empty
    // and could not match a packet of one zero byte.
    EXPECT_EQ(ch, std::vector<std::string>{std::string(1, '\0')});

    auto str = packets_of([](int fd) { ox_putstr_fd("abc", fd); });
    EXPECT_EQ(joined(str), "abc");
    EXPECT_TRUE(one_byte_each(str));

    auto line = packets_of([](int fd) { ox_putendl_fd("ab", fd); });
    EXPECT_EQ(joined(line), "ab\n");
    EXPECT_TRUE(one_byte_each(line));

    // Both null calls share one pipe, so no packets at all means that ox_putendl_fd leaves out its
    // newline too. An empty text, checked next, still gets one.
    auto none = packets_of([](int fd) {
        ox_putstr_fd(nullptr, fd);
        ox_putendl_fd(nullptr, fd);
    });
    EXPECT_TRUE(none.empty());

    auto empty_line = packets_of([](int fd) { ox_putendl_fd("", fd); });
    EXPECT_EQ(joined(empty_line), "\n");
}

namespace {

// A list record that counts its own releases, so the deleter needs no outside state.
struct counted {
    // Points at a counter in the test's own frame; the record does not own it, so the count can
    // still be read after the record is freed.
    int *released;
};

// Frees the record itself, so the content must come from record() and be released once only.
void release_counted(void *content) {
    counted *record = static_cast<counted *>(content);
    (*record->released)++;
    std::free(record);
}

t_list *node(void *content, t_list *next) {
    t_list *n = static_cast<t_list *>(std::malloc(sizeof(t_list)));
    n->content = content;
    n->next = next;
    return n;
}

counted *record(int *released) {
    counted *r = static_cast<counted *>(std::malloc(sizeof(counted)));
    r->released = released;
    return r;
}

} // namespace

TEST(List, SizeCountsNodes) {
    EXPECT_EQ(ox_lstsize(nullptr), 0);
    // Declared from last to first so that each node can point at its successor. They live on the
    // stack, so they must not be passed to a function that frees nodes.
    t_list c{nullptr, nullptr}, b{nullptr, &c}, a{nullptr, &b};
    EXPECT_EQ(ox_lstsize(&a), 3);
}

TEST(List, ClearSkipsNullContentAndEmptiesTheHead) {
    int released = 0;
    t_list *head = node(record(&released), node(record(&released), node(nullptr, nullptr)));
    ox_lstclear(&head, release_counted);
    // Three nodes but two releases: the null content never reached the deleter, which would have
    // dereferenced it.
    EXPECT_EQ(released, 2);
    EXPECT_EQ(head, nullptr);

    // With no list address or no deleter the call must change nothing, so kept still holds its
    // node and is freed by hand.
    ox_lstclear(nullptr, release_counted);
    t_list *kept = node(nullptr, nullptr);
    ox_lstclear(&kept, nullptr);
    EXPECT_NE(kept, nullptr);
    std::free(kept);
}

TEST(List, DeloneReleasesOneNodeOnly) {
    int released = 0;
    t_list *second = node(record(&released), nullptr);
    t_list *first = node(record(&released), second);
    ox_lstdelone(first, release_counted);
    EXPECT_EQ(released, 1);
    // Reads second after first is gone, which is valid only if the release did not follow the next
    // pointer.
    EXPECT_EQ(second->next, nullptr);

    ox_lstdelone(nullptr, release_counted);
    ox_lstdelone(second, nullptr); // does nothing: second is still ours
    EXPECT_EQ(released, 1);
    ox_lstdelone(second, release_counted);
    EXPECT_EQ(released, 2);
}
