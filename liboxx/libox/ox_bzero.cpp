// ox_bzero.cpp - clears a block of memory.
//
// A thin name over ox_memset with a zero byte, used by ox_calloc.
#include "libox.h"

void ox_bzero(void *s, size_t n) {
    ox_memset(s, 0, n);
}
