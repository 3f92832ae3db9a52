// ox_strmerger.cpp - fresh text of several texts joined left to right.
//
// Builds the result one join at a time and releases each intermediate, so a null text or
// an allocation failure at any step leaves nothing allocated. The inputs are never
// released.
#include <cstdarg>
#include <cstdlib>

#include "liboxx.h"

// Returns the join of the arg_len texts that follow; null when any text is null, on
// allocation failure, and for fewer than two texts (no argument is read then).
char *ox_strmerger(size_t arg_len, ...) {
    if (arg_len < 2)
        return nullptr;
    va_list texts;
    va_start(texts, arg_len);
    const char *first = va_arg(texts, const char *);
    const char *second = va_arg(texts, const char *);
    char *result = ox_strjoin(first, second);
    for (size_t left = arg_len; left > 2; left--) {
        char *next = ox_strjoin(result, va_arg(texts, const char *));
        std::free(result);
        if (!next) {
            va_end(texts);
            return nullptr;
        }
        result = next;
    }
    va_end(texts);
    return result;
}
