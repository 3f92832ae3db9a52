// printf_test.cpp - unit tests of the formatted-output engine and its writers.
//
// Output goes into a packet-mode pipe, where every write call arrives as a packet of its
// own: each case checks the exact bytes, that they came one write per byte, and that the
// returned count equals the number of bytes written.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "fd_helpers.h"
#include "liboxx/liboxx.h"
#include "text_helpers.h"

namespace {

// The returned count, the bytes and the number of packets are kept apart so that a test can catch
// one being wrong while the others are right.
struct written {
    int result;
    std::string bytes;
    size_t writes;
};

// Runs write_fn on the write end of a packet-mode pipe and collects what arrived.
written capture(const std::function<int(int)> &write_fn) {
    // The callback given to packets_of returns nothing, so the writer's result is carried out
    // through this captured variable.
    int result = 0;
    std::vector<std::string> packets =
        tansy_test::packets_of([&](int fd) { result = write_fn(fd); });
    return {result, tansy_test::joined(packets), packets.size()};
}

// The same, with the pipe standing in for descriptor target (1 or 2) during the call.
written capture_std(int target, const std::function<int()> &write_fn) {
    return capture([&](int fd) {
        // Keeps the real descriptor alive under another number, since dup2 closes what target
        // referred to.
        int saved = dup(target);
        dup2(fd, target);
        int result = write_fn();
        // Restoring target also closes its copy of the pipe's write end. If that copy stayed open,
        // a reader waiting for end of file would not see it, and later test output would go into
        // the pipe. Output must therefore reach the descriptor before write_fn returns; text left
        // in a buffer would miss the pipe.
        dup2(saved, target);
        close(saved);
        return result;
    });
}

struct format_case {
    const char *name;
    // A std::string and not a C text, because one case expects a single zero byte, which a C text
    // would show as empty.
    std::string want;
    std::function<int(int)> write;
};

// The case's bytes come out one write each, and the call returns their count.
void expect_written(const format_case &c) {
    SCOPED_TRACE(c.name);
    written out = capture(c.write);
    EXPECT_EQ(out.bytes, c.want);
    // Compared with the bytes that arrived, not with want, so a wrong count is reported separately
    // from wrong text.
    EXPECT_EQ(out.result, static_cast<int>(out.bytes.size()));
    EXPECT_EQ(out.writes, out.bytes.size());
}

} // namespace

TEST(Vdprintf, Conversions) {
    // Static storage lets the lambdas below use these arrays without capturing them. The null
    // entry ends each table.
    static char a[] = "a", bc[] = "bc";
    static char *pair[] = {a, bc, nullptr};
    static char *none[] = {nullptr};
    // Digits between the percent sign and the conversion are skipped without padding, so "%05d" of
    // 7 is "7" and "a%3%b" is "a%b". A table gets a newline after each entry. For "%u", -1 becomes
    // 2^32 - 1, and "%c" of 0 counts as one byte written.
    const format_case cases[] = {
        {"message", "tansy: out: Permission denied\n",
         [](int fd) { return ox_dprintf(fd, "tansy: %s: Permission denied\n", "out"); }},
        {"digits ignored", "7", [](int fd) { return ox_dprintf(fd, "%5d", 7); }},
        {"zero digits ignored", "7", [](int fd) { return ox_dprintf(fd, "%05d", 7); }},
        {"percent", "%", [](int fd) { return ox_dprintf(fd, "%%"); }},
        {"percent with digits", "a%b", [](int fd) { return ox_dprintf(fd, "a%3%b"); }},
        {"null text", "(null)", [](int fd) { return ox_dprintf(fd, "%s", nullptr); }},
        {"null pointer", "(nil)", [](int fd) { return ox_dprintf(fd, "%p", nullptr); }},
        {"pointer 16", "0x10",
         [](int fd) { return ox_dprintf(fd, "%p", reinterpret_cast<void *>(16)); }},
        {"INT_MIN", "-2147483648", [](int fd) { return ox_dprintf(fd, "%d", INT_MIN); }},
        {"i", "-42 42", [](int fd) { return ox_dprintf(fd, "%i %i", -42, 42); }},
        {"u of -1", "4294967295", [](int fd) { return ox_dprintf(fd, "%u", -1); }},
        {"x", "ff", [](int fd) { return ox_dprintf(fd, "%x", 255); }},
        {"X", "FF", [](int fd) { return ox_dprintf(fd, "%X", 255); }},
        {"zeros", "0000", [](int fd) { return ox_dprintf(fd, "%d%u%x%X", 0, 0, 0, 0); }},
        {"zero byte", std::string(1, '\0'), [](int fd) { return ox_dprintf(fd, "%c", 0); }},
        {"char", "tansy: to many < in a row",
         [](int fd) { return ox_dprintf(fd, "tansy: to many %c in a row", '<'); }},
        {"empty table", "", [](int fd) { return ox_dprintf(fd, "%S", none); }},
        {"table", "a\nbc\n", [](int fd) { return ox_dprintf(fd, "%S", pair); }},
        {"plain", "hello", [](int fd) { return ox_dprintf(fd, "hello"); }},
        {"empty", "", [](int fd) { return ox_dprintf(fd, ""); }},
        {"arguments in order", "1 two ff x 0x10",
         [](int fd) {
             // Mixes int and pointer arguments, so fetching one with the wrong type or fetching
             // one too many would spoil the values after it.
             return ox_dprintf(fd, "%d %s %x %c %p", 1, "two", 255, 'x',
                               reinterpret_cast<void *>(16));
         }},
    };
    for (const format_case &c : cases)
        expect_written(c);
}

TEST(Vdprintf, NonDirectivesAreWrittenLiterallyAndTakeNoArgument) {
    // The directive after the literal one must still receive the first argument.
    const format_case cases[] = {
        {"minus", "%-5d 7", [](int fd) { return ox_dprintf(fd, "%-5d %d", 7); }},
        {"blank", "% d 7", [](int fd) { return ox_dprintf(fd, "% d %d", 7); }},
        {"unknown", "%q 7", [](int fd) { return ox_dprintf(fd, "%q %d", 7); }},
        {"digits then unknown", "%12z 7", [](int fd) { return ox_dprintf(fd, "%12z %d", 7); }},
        {"dot", "%.2s x", [](int fd) { return ox_dprintf(fd, "%.2s %s", "x"); }},
    };
    // The literal characters count as output too: "%-5d %d" with 7 writes "%-5d 7" and returns 6.
    for (const format_case &c : cases)
        expect_written(c);
}

TEST(Vdprintf, FormatEndingInsideADirectiveStopsAtTheTerminator) {
    struct {
        const char *format;
        const char *want;
    } cases[] = {{"abc%", "abc"}, {"%", ""}, {"ab%12", "ab"}, {"%7", ""}, {"%d%", "5"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        // The copy is exactly as long as the text and its terminator, so that a read past the end
        // leaves the allocation instead of landing in neighbouring literals.
        auto format = tansy_test::exact(c.format);
        // The 5 is passed in every case but only "%d%" uses it: that one writes "5", then stops at
        // the lone percent sign and returns 1. Arguments left over are harmless.
        written out = capture([&](int fd) { return ox_dprintf(fd, format.get(), 5); });
        EXPECT_EQ(out.bytes, c.want);
        EXPECT_EQ(out.result, static_cast<int>(out.bytes.size()));
    }
}

TEST(Vdprintf, NullFormatWritesNothing) {
    written out = capture([](int fd) { return ox_dprintf(fd, nullptr); });
    // Tells a null format from an empty one, which writes nothing as well but returns 0.
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.bytes, "");
}

TEST(Vdprintf, EntriesWriteOnTheirDescriptors) {
    written err =
        capture_std(2, [] { return ox_eprintf("tansy: %s: Permission denied\n", "out"); });
    EXPECT_EQ(err.bytes, "tansy: out: Permission denied\n");
    EXPECT_EQ(err.result, static_cast<int>(err.bytes.size()));
    EXPECT_EQ(err.writes, err.bytes.size());

    written out = capture_std(1, [] { return ox_printf("chdir error%c", '\n'); });
    EXPECT_EQ(out.bytes, "chdir error\n");
    // Eleven characters of text and the newline from "%c".
    EXPECT_EQ(out.result, 12);
}

TEST(Skipflag, MeasuresDirectives) {
    struct {
        const char *str;
        int want;
    } cases[] = {{"%d", 2},  {"%12s", 4}, {"%%", 2}, {"%S", 2}, {"x%d", 0}, {"%-d", 0},
                 {"% d", 0}, {"%q", 0},   {"%", -1}, {"%5", 3}, {"", 0}};
    // The result is the length of the directive at the start of the text, 0 when there is none,
    // and -1 for a lone percent sign. "%12s" gives 4. "%5" gives 3 although it has two characters,
    // because the terminator is counted as its conversion; code that advances by this length must
    // check for the end first.
    for (const auto &c : cases) {
        auto str = tansy_test::exact(c.str);
        EXPECT_EQ(ox_skipflag(str.get()), c.want) << "'" << c.str << "'";
    }
}

TEST(Isarg, TenConversionsAndTheTerminator) {
    for (char c : std::string("cspdiuxX%S"))
        EXPECT_EQ(ox_isarg(c), 1) << c;
    // Checked separately because the loop over a std::string does not visit its terminator.
    // Accepting 0 is what makes "%5" measure 3 in ox_skipflag.
    EXPECT_EQ(ox_isarg(0), 1);
    // Case matters: 'X' and 'S' are conversions but 'D' is not. '0' must be refused, or "%05d"
    // would end at its first digit.
    for (char c : std::string("aDo-. 0"))
        EXPECT_EQ(ox_isarg(c), 0) << c;
    EXPECT_EQ(ox_isdigit('0'), 1);
    EXPECT_EQ(ox_isdigit('9'), 1);
    EXPECT_EQ(ox_isdigit('a'), 0);
}

TEST(Dprintflag, RefusesANonDirective) {
    written out = capture([](int fd) {
        // With a null argument list, the refusal has to come before any argument is fetched.
        va_list *none = nullptr;
        return ox_dprintflag(fd, "%-d", none);
    });
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.bytes, "");
}

TEST(DigitWriters, BasesAndSigns) {
    // Digits are taken from the base text by value, so 0 in base "ab" is written "a", and 5 in
    // "01" is 4 + 1, "101". The magnitude of LLONG_MIN is 2^63, one more than a long long can
    // hold, so it cannot be negated in that type.
    const format_case cases[] = {
        {"binary", "101", [](int fd) { return ox_dprintul_base(fd, 5, "01"); }},
        {"zero", "a", [](int fd) { return ox_dprintul_base(fd, 0, "ab"); }},
        {"max decimal", "18446744073709551615", [](int fd) { return ox_dprintul(fd, ULLONG_MAX); }},
        {"max hex", "ffffffff", [](int fd) { return ox_dprintx(fd, UINT_MAX); }},
        {"max HEX", "FFFFFFFF", [](int fd) { return ox_dprint_upperx(fd, UINT_MAX); }},
        {"LLONG_MIN", "-9223372036854775808",
         [](int fd) { return ox_dprintl_base(fd, LLONG_MIN, "0123456789"); }},
        {"negative binary", "-11", [](int fd) { return ox_dprintl_base(fd, -3, "01"); }},
    };
    for (const format_case &c : cases)
        expect_written(c);
}

TEST(DigitWriters, InvalidBasesGiveMinusOne) {
    // A base needs at least two characters and no repeats. "0120" is refused even though 5 in four
    // digits would be "11" and never use the repeated '0', so the whole base is checked, not just
    // the digits needed.
    struct {
        const char *name;
        const char *base;
    } bases[] = {{"repeated", "aa"}, {"single", "a"}, {"empty", ""}, {"repeat later", "0120"}};
    for (const auto &b : bases) {
        SCOPED_TRACE(b.name);
        written plain = capture([&](int fd) { return ox_dprintul_base(fd, 5, b.base); });
        EXPECT_EQ(plain.result, -1);
        EXPECT_EQ(plain.bytes, "");
        written positive = capture([&](int fd) { return ox_dprintl_base(fd, 5, b.base); });
        EXPECT_EQ(positive.result, -1);
        EXPECT_EQ(positive.bytes, "");
        // The sign goes out before the base is looked at.
        written negative = capture([&](int fd) { return ox_dprintl_base(fd, -5, b.base); });
        // The result is -1 although one byte has gone out, so on failure the result does not tell
        // how much was written.
        EXPECT_EQ(negative.result, -1);
        EXPECT_EQ(negative.bytes, "-");
    }
    written null_u = capture([](int fd) { return ox_dprintul_base(fd, 5, nullptr); });
    EXPECT_EQ(null_u.result, -1);
    // A null base, unlike an invalid one, is refused before the sign, so nothing is written even
    // for -5.
    written null_l = capture([](int fd) { return ox_dprintl_base(fd, -5, nullptr); });
    EXPECT_EQ(null_l.result, -1);
    EXPECT_EQ(null_l.bytes, "");
}

TEST(Dprintptr, WritesTheAddressInLowerHex) {
    int object = 0;
    std::ostringstream want;
    // The address differs from run to run, so the expected text is built here; std::hex writes
    // lower-case digits without a prefix.
    want << "0x" << std::hex << reinterpret_cast<std::uintptr_t>(&object);
    written out = capture([&](int fd) { return ox_dprintptr(fd, &object); });
    EXPECT_EQ(out.bytes, want.str());
    EXPECT_EQ(out.result, static_cast<int>(out.bytes.size()));
}

TEST(Dprintstrtab, NullTableWritesNothing) {
    written out = capture([](int fd) { return ox_dprintstrtab(fd, nullptr); });
    // A null table counts as an empty one and gives 0, whereas a null format gives -1.
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.bytes, "");
}

TEST(CountingWriters, NullTextAndUnknownConversion) {
    // Unlike ox_putstr_fd, this writer takes the descriptor first and writes "(null)" for a null
    // text instead of nothing.
    written null_text = capture([](int fd) { return ox_putstr_fd_p(fd, nullptr); });
    EXPECT_EQ(null_text.bytes, "(null)");
    EXPECT_EQ(null_text.result, 6);

    written one = capture([](int fd) { return ox_putchar_fd_p(fd, 'z'); });
    EXPECT_EQ(one.bytes, "z");
    EXPECT_EQ(one.result, 1);

    // ox_isarg accepts 0 as a conversion, yet here it must write nothing, add 0 to the count and
    // leave the null argument list alone.
    written unknown = capture([](int fd) { return ox_dprintarg(fd, 0, nullptr); });
    EXPECT_EQ(unknown.result, 0);
    EXPECT_EQ(unknown.bytes, "");
}
