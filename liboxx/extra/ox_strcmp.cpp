// ox_strcmp.cpp - comparison of two whole texts.
//
// Bytes are compared as char; the shell only asks whether two texts are equal (keys,
// builtin names, operators, here-document delimiters), for which the sign does not matter.
#include "liboxx.h"

// Returns the difference of the first differing bytes, 0 for equal texts. Both texts must
// be non-null.
int ox_strcmp(const char *s1, const char *s2) {
    size_t i = 0;

    while (s1[i] && s1[i] == s2[i])
        i++;
    return s1[i] - s2[i];
}
