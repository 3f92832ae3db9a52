// ox_substr.cpp - fresh copy of a stretch of a text.
//
// The stretch is clipped to the text: a start at or past the end gives an empty text, and
// a length running past the end is shortened, so the source is never read beyond its
// terminator.
#include <cstdlib>

#include "libox.h"

// Returns a fresh text of at most len bytes of s from position start; null for a null s
// or on allocation failure.
char *ox_substr(const char *s, unsigned int start, size_t len) {
    if (!s)
        return nullptr;
    size_t slen = ox_strlen(s);
    size_t count = start < slen ? slen - start : 0;
    if (count > len)
        count = len;
    char *sub = static_cast<char *>(std::malloc(count + 1));
    if (!sub)
        return nullptr;
    for (size_t i = 0; i < count; i++)
        sub[i] = s[start + i];
    sub[count] = '\0';
    return sub;
}
