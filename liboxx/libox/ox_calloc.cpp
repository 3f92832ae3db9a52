// ox_calloc.cpp - zeroed allocation with an overflow test.
//
// Every allocating routine of the library goes through here or through malloc, so that a
// failure is always a null pointer. A count and size whose product does not fit in a
// size_t are refused before the allocator is asked.
#include <cstdlib>

#include "libox.h"

// Returns a zeroed block of nmemb * size bytes, or null when the product wraps or the
// allocator fails. A zero count or size is passed on as a zero-byte request.
void *ox_calloc(size_t nmemb, size_t size) {
    size_t total = nmemb * size;

    if (nmemb != 0 && total / nmemb != size)
        return nullptr;
    void *block = std::malloc(total);
    if (!block)
        return nullptr;
    ox_bzero(block, total);
    return block;
}
