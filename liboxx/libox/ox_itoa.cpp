// ox_itoa.cpp - decimal text of an int.
//
// The magnitude of a negative value is taken as an unsigned value, so the most negative
// int converts exactly without a special case.
#include <cstdlib>

#include "libox.h"

// Number of decimal digits of a non-zero n; 0 for zero.
static int ox_nb_digit(int n) {
    int digits = 0;

    while (n != 0) {
        n /= 10;
        digits++;
    }
    return digits;
}

// Returns a fresh decimal text of n, or null on allocation failure.
char *ox_itoa(int n) {
    if (n == 0)
        return ox_strdup("0");
    size_t len = static_cast<size_t>(ox_nb_digit(n));
    unsigned int magnitude = static_cast<unsigned int>(n);
    if (n < 0) {
        len++;
        magnitude = 0u - magnitude;
    }
    char *text = static_cast<char *>(std::malloc(len + 1));
    if (!text)
        return nullptr;
    text[len] = '\0';
    if (n < 0)
        text[0] = '-';
    for (size_t i = len; magnitude != 0; magnitude /= 10)
        text[--i] = static_cast<char>('0' + magnitude % 10);
    return text;
}
