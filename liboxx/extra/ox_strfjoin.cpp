// ox_strfjoin.cpp - join that takes over both of its inputs.
//
// Used where two fresh texts are only needed joined. The inputs are released only once
// the join exists: on failure the caller still owns both and can release or report them.
#include <cstdlib>

#include "liboxx.h"

// Returns s1 followed by s2 (a null input counts as empty) and frees both; on allocation
// failure returns null and frees neither.
char *ox_strfjoin(char *s1, char *s2) {
    size_t len1 = ox_strlen(s1);
    size_t len2 = ox_strlen(s2);
    char *joined = static_cast<char *>(ox_calloc(len1 + len2 + 1, 1));

    if (!joined)
        return nullptr;
    for (size_t i = 0; i < len1; i++)
        joined[i] = s1[i];
    std::free(s1);
    for (size_t i = 0; i < len2; i++)
        joined[len1 + i] = s2[i];
    std::free(s2);
    joined[len1 + len2] = '\0';
    return joined;
}
