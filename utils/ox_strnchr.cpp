// ox_strnchr.cpp - index of the first occurrence of a character in a text.
//
// The terminator is never found, so a search for the zero byte reports that the character
// is absent instead of pointing at the end of the text.
#include "tansy.h"

// Returns the index of the first c in str, or -1 when there is none before the terminator
// (and for a null str).
ssize_t ox_strnchr(const char *str, char c) {
    if (!str || c == '\0')
        return -1;
    for (size_t i = 0; str[i]; i++)
        if (str[i] == c)
            return static_cast<ssize_t>(i);
    return -1;
}
