// ox_ultoa_test.cpp - number to text in any base, from the ox_ultoa module.
//
// The module is linked with the support library, which supplies ox_calloc and ox_strlen.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

extern "C" char *ox_ultoa_base(unsigned long long n, const char *base);

namespace {

constexpr const char *kDecimal = "0123456789";
constexpr const char *kHex = "0123456789abcdef";

TEST(UltoaBase, WritesMostSignificantDigitFirstWithoutLeadingZeros) {
    struct Case {
        unsigned long long n;
        const char *base;
        std::string text;
    };
    const Case cases[] = {
        {255, kHex, "ff"},
        {256, kHex, "100"},
        {15, kHex, "f"},
        {16, kHex, "10"},
        {5, "01", "101"},
        {0, "01", "0"},
        {0, kHex, "0"},
        {9, kDecimal, "9"},
        {10, kDecimal, "10"},
        {64, "01234567", "100"},
        {2, "ab", "ba"},
        {5, "xyz", "yz"},
        {ULLONG_MAX, kHex, std::string(16, 'f')},
        {ULLONG_MAX, kDecimal, "18446744073709551615"},
        {ULLONG_MAX, "01", std::string(64, '1')},
        {1ULL << 63, "01", "1" + std::string(63, '0')},
    };
    for (const Case &c : cases) {
        char *text = ox_ultoa_base(c.n, c.base);
        ASSERT_NE(text, nullptr) << c.n << " in " << c.base;
        EXPECT_EQ(text, c.text) << c.n << " in " << c.base;
        free(text);
    }
}

TEST(UltoaBase, RefusesAnInvalidBase) {
    const char *bases[] = {nullptr, "", "a", "aa", "0120", "abcb", "0123456789abcdef0"};
    for (const char *base : bases)
        EXPECT_EQ(ox_ultoa_base(42, base), nullptr) << (base ? base : "(null)");
}

} // namespace
