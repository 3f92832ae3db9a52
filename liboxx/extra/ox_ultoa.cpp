// ox_ultoa.cpp - number to text in any base, as a detached object module.
//
// Delivered on its own beside the shell; it needs only ox_calloc and ox_strlen from whoever
// links it. The digit writer of the formatted output validates and measures its bases with
// three private routines; this module carries its own copies of them so that it stands
// alone.
#include "liboxx.h"

// The three private routines must stay visible as local symbols of their own names. The asm
// labels below pin those names (clang would otherwise give them mangled names too, extern "C"
// or not); the attributes keep each routine out of line, and for g++ also keep it from being
// cloned under a suffixed name (.isra, .constprop).
#if defined(__clang__)
#define OX_KEEP_LOCAL __attribute__((noinline, used))
#else
#define OX_KEEP_LOCAL __attribute__((noipa, used))
#endif

extern "C" {

OX_KEEP_LOCAL static int ox_isdup(const char *str) __asm__("ox_isdup");
OX_KEEP_LOCAL static size_t ox_base_size(const char *base) __asm__("ox_base_size");
OX_KEEP_LOCAL static size_t ox_str_size(unsigned long long n,
                                        size_t base_size) __asm__("ox_str_size");

// 1 when some character of str occurs again later in it, otherwise 0.
static int ox_isdup(const char *str) {
    for (size_t i = 0; str[i]; i++) {
        for (size_t j = i + 1; str[j]; j++) {
            if (str[i] == str[j])
                return 1;
        }
    }
    return 0;
}

// Number of digits of the base, or 0 when it cannot serve as one: fewer than two digits, or
// a digit given twice.
static size_t ox_base_size(const char *base) {
    size_t len = ox_strlen(base);

    if (len < 2 || ox_isdup(base))
        return 0;
    return len;
}

// Number of digits of n in a base of base_size digits, plus one for the terminator; zero
// has one digit. base_size must be at least 2.
static size_t ox_str_size(unsigned long long n, size_t base_size) {
    size_t size = 1;

    do {
        n /= base_size;
        size++;
    } while (n != 0);
    return size;
}

// Fresh text of n written with the digits of base, most significant first, without leading
// zeros. Null for a null or invalid base and on allocation failure.
char *ox_ultoa_base(unsigned long long n, const char *base) {
    if (!base)
        return nullptr;
    size_t base_size = ox_base_size(base);
    if (base_size == 0)
        return nullptr;
    size_t digits = ox_str_size(n, base_size) - 1;
    char *text = static_cast<char *>(ox_calloc(digits + 1, sizeof(char)));
    if (!text)
        return nullptr;
    if (n == 0)
        text[0] = base[0];
    for (size_t pos = digits; n != 0; n /= base_size)
        text[--pos] = base[n % base_size];
    return text;
}
}
