// spool_utils.cpp - allocation and text routines of a detached object module.
//
// Delivered on its own beside the shell, in place of the support library's allocation, join
// and bounded copy; it needs only malloc, free and ox_strlen from whoever links it. So every
// byte it sets is set here by hand, and its joins and copies allocate through the module's
// own ox_calloc, which, unlike the library's, answers a zero count with a null pointer.
#include <stdlib.h>
#include <sys/types.h>

#include "liboxx.h"

extern "C" {

// Returns a zeroed block of nmemb * size bytes, or null when nmemb is 0, when the product
// wraps, or when the allocator fails. A zero size with a non-zero count is passed on as a
// zero-byte request.
void *ox_calloc(size_t nmemb, size_t size) {
    if (nmemb == 0)
        return nullptr;
    size_t total = nmemb * size;
    if (total / nmemb != size)
        return nullptr;
    unsigned char *block = static_cast<unsigned char *>(malloc(total));
    if (!block)
        return nullptr;
    for (size_t i = 0; i < total; i++)
        block[i] = 0;
    return block;
}

// Joins s1 and s2 into a fresh text and releases both; a null input counts as empty. On
// allocation failure returns null and leaves both inputs with the caller.
char *ox_strfjoin(char *s1, char *s2) {
    size_t len1 = ox_strlen(s1);
    size_t len2 = ox_strlen(s2);
    char *join = static_cast<char *>(ox_calloc(len1 + len2 + 1, 1));

    if (!join)
        return nullptr;
    for (size_t i = 0; i < len1; i++)
        join[i] = s1[i];
    for (size_t i = 0; i < len2; i++)
        join[len1 + i] = s2[i];
    free(s1);
    free(s2);
    return join;
}

// Fresh copy of at most n bytes of src in a zeroed block of n + 1 bytes. An empty (or null)
// src gives null, and so does an n whose block size cannot be expressed.
char *ox_strndup(const char *src, size_t n) {
    if (!src || !src[0])
        return nullptr;
    char *copy = static_cast<char *>(ox_calloc(n + 1, 1));
    if (!copy)
        return nullptr;
    for (size_t i = 0; i < n && src[i]; i++)
        copy[i] = src[i];
    return copy;
}

// Index of the first byte of str equal to c; -1 for a null str, for a c that does not occur,
// and for the terminator itself, which is no byte of the text.
ssize_t ox_strchri(const char *str, char c) {
    if (!str || c == '\0')
        return -1;
    for (ssize_t i = 0; str[i]; i++) {
        if (str[i] == c)
            return i;
    }
    return -1;
}
}
