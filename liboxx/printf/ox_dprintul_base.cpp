// ox_dprintul_base.cpp - writes an unsigned number in a given base.
//
// The base is a text whose characters are the digits for the values 0, 1, ... in order; it
// must hold at least two characters, none repeated. The most significant digit goes out
// first, with no leading zeros.
#include "liboxx.h"

// 1 when some character of str occurs again later in it.
static int ox_isdup(const char *str) {
    for (size_t i = 0; str[i]; i++)
        for (size_t j = i + 1; str[j]; j++)
            if (str[i] == str[j])
                return 1;
    return 0;
}

// The number of digits of base, or 0 when base cannot serve as one.
static size_t ox_base_size(const char *base) {
    size_t len = ox_strlen(base);

    if (ox_isdup(base) || len < 2)
        return 0;
    return len;
}

// The number of digits of n in a base of base_size digits, plus 1 (2 for zero).
static size_t ox_str_size(unsigned long long n, size_t base_size) {
    size_t size = 1;

    do {
        n /= base_size;
        size++;
    } while (n != 0);
    return size;
}

// Returns the number of digits written, or -1 with nothing written for a null or invalid
// base.
int ox_dprintul_base(int fd, unsigned long long n, const char *base) {
    if (!base)
        return -1;
    size_t base_size = ox_base_size(base);
    if (base_size == 0)
        return -1;
    int digits = static_cast<int>(ox_str_size(n, base_size) - 1);
    if (n >= base_size) {
        ox_dprintul_base(fd, n / base_size, base);
        ox_putchar_fd_p(fd, base[n % base_size]);
    } else {
        ox_putchar_fd_p(fd, base[n]);
    }
    return digits;
}
