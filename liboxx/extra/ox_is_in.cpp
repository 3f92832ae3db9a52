// ox_is_in.cpp - membership of a byte in a text.
//
// The terminator is never a member, so a zero byte read at the end of a line is not taken
// for one of the characters looked for.
#include "liboxx.h"

// Returns 1 when c occurs in str (non-null) before its terminator, else 0.
int ox_is_in(const char *str, char c) {
    if (c == '\0')
        return 0;
    for (; *str; str++)
        if (*str == c)
            return 1;
    return 0;
}
