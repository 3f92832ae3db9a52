// ox_strndup.cpp - fresh copy of at most n bytes of a text.
//
// The block always has room for n bytes and is zeroed, so a copy cut short by the source's
// terminator is still terminated. An empty source gives null rather than an empty copy:
// callers take that as "no word here".
#include "liboxx.h"

// Returns a fresh copy of at most n bytes of src (non-null) in an n + 1 byte block; null
// for an empty src, for an n whose block size cannot be expressed, and on allocation
// failure.
char *ox_strndup(const char *src, size_t n) {
    if (src[0] == '\0' || n + 1 == 0)
        return nullptr;
    char *copy = static_cast<char *>(ox_calloc(n + 1, 1));
    if (!copy)
        return nullptr;
    for (size_t i = 0; i < n && src[i]; i++)
        copy[i] = src[i];
    return copy;
}
