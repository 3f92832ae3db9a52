// ox_strncpy.cpp - copies a fixed number of bytes.
//
// Unlike a text copy it neither stops at a terminator nor pads nor terminates: the callers
// assemble a new text from measured pieces and place the terminator themselves.
#include <cstring>

#include "tansy.h"

// Copies exactly n bytes from src to dst and returns n. Overlapping stretches are copied
// as if through a buffer, so a caller may also move bytes within one text.
size_t ox_strncpy(char *dst, const char *src, size_t n) {
    if (n != 0)
        std::memmove(dst, src, n);
    return n;
}
