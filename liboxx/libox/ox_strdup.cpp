// ox_strdup.cpp - fresh copy of a text.
//
// The copy lives in a zeroed block, so its terminator comes from the allocation.
#include "libox.h"

// Returns a fresh copy of s (which must be non-null), or null on allocation failure.
char *ox_strdup(const char *s) {
    size_t len = ox_strlen(s);
    char *copy = static_cast<char *>(ox_calloc(len + 1, 1));

    if (!copy)
        return nullptr;
    for (size_t i = 0; i < len; i++)
        copy[i] = s[i];
    return copy;
}
