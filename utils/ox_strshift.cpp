// ox_strshift.cpp - deletes the first characters of a text in place.
//
// A stretch in the middle of a text is deleted by shifting from the stretch's first
// character: the rest of the text, terminator included, moves left over it. Every call
// moves the whole tail, so a stage that deletes many stretches along one line (collapsing
// blanks, taking out paired quotes) compacts the line in one walk instead.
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
