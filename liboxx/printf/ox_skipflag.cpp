// ox_skipflag.cpp - the directive scanner.
//
// A directive is '%', any number of decimal digits (read and ignored), and one conversion
// character. Anything else after a '%' makes it plain text.
#include "liboxx.h"

// Returns the directive's length when str begins one, 0 when it does not, and -1 for a
// '%' directly followed by the terminator. Because the terminator counts as a conversion
// character, '%' and digits up to the end give a length that includes the terminator;
// the engine checks for that.
int ox_skipflag(const char *str) {
    if (str[0] != '%')
        return 0;
    if (str[1] == '\0')
        return -1;
    int len = 1;
    while (ox_isdigit(str[len]))
        len++;
    if (!ox_isarg(str[len]))
        return 0;
    return len + 1;
}
