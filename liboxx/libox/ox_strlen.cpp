// ox_strlen.cpp - length of a text.
//
// Counts the bytes before the terminator. A null text has no bytes, so callers that
// join or measure optional texts need no check of their own.
#include "libox.h"

size_t ox_strlen(const char *s) {
    size_t len = 0;

    if (!s)
        return 0;
    while (s[len])
        len++;
    return len;
}
