// ox_strshift.cpp - deletes the first characters of a text in place.
//
// The line stages delete a stretch in the middle of a line by shifting from the stretch's
// first character: the rest of the text, terminator included, moves left over it.
#include <climits>
#include <cstring>

#include "tansy.h"

// A negative shift deletes the first -shift characters of str; zero or a positive shift
// changes nothing. A shift longer than the text deletes all of it, rather than moving
// bytes from beyond the terminator.
void ox_strshift(char *str, int shift) {
    if (!str || shift >= 0)
        return;
    // Widened first: the negation of INT_MIN does not fit an int.
    size_t k = static_cast<size_t>(-static_cast<long long>(shift));
    for (size_t i = 0; i < k; i++) {
        if (str[i] == '\0') {
            str[0] = '\0';
            return;
        }
    }
    size_t rest = std::strlen(str + k);
    std::memmove(str, str + k, rest + 1);
}
