// ox_strncmp.cpp - bounded comparison of two texts.
//
// Compares at most n positions, byte values read as unsigned, and never looks beyond
// position n - 1, so it can test a prefix of a text that is longer than the other.
#include "libox.h"

// Returns the difference of the first differing bytes (or of the bytes where either text
// ends, or at position n - 1); 0 for n = 0. Both texts must be non-null.
int ox_strncmp(const char *s1, const char *s2, size_t n) {
    size_t i = 0;

    if (n == 0)
        return 0;
    while (i < n - 1 && s1[i] && s2[i] && s1[i] == s2[i])
        i++;
    return static_cast<unsigned char>(s1[i]) - static_cast<unsigned char>(s2[i]);
}
