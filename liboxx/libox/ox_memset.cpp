// ox_memset.cpp - fills a block of memory with one byte value.
//
// Only the low byte of c is stored, as callers pass character values widened to int.
#include "libox.h"

void *ox_memset(void *s, int c, size_t n) {
    unsigned char *bytes = static_cast<unsigned char *>(s);

    for (size_t i = 0; i < n; i++)
        bytes[i] = static_cast<unsigned char>(c);
    return s;
}
