// ox_strjoin.cpp - fresh text of two texts one after the other.
//
// Neither input is released; see ox_strfjoin for the join that takes them over.
#include <cstdlib>

#include "libox.h"

// Returns s1 followed by s2 in a block of exactly their lengths plus one; null when either
// text is null or on allocation failure.
char *ox_strjoin(const char *s1, const char *s2) {
    if (!s1 || !s2)
        return nullptr;
    size_t len1 = ox_strlen(s1);
    size_t len2 = ox_strlen(s2);
    char *joined = static_cast<char *>(std::malloc(len1 + len2 + 1));
    if (!joined)
        return nullptr;
    for (size_t i = 0; i < len1; i++)
        joined[i] = s1[i];
    for (size_t i = 0; i < len2; i++)
        joined[len1 + i] = s2[i];
    joined[len1 + len2] = '\0';
    return joined;
}
