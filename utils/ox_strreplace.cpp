// ox_strreplace.cpp - a new text with one stretch of a text replaced.
//
// One change, one fresh copy: the source stays as it is and the caller decides when to
// release it. Every call copies the whole text, so a stage that makes many changes along
// one line (the normalizer's blanks, the values of an expanded word) builds its new text
// in one walk instead of calling this once per change.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tansy.h"

// Returns a fresh text: the first start bytes of str, then fill, then str from index stop
// on. With start equal to stop fill is inserted. Bounds past the end of str are taken as
// its end (and a start past stop as stop), so the copy never reads outside str; a null
// fill counts as empty. Null for a null str or on allocation failure.
char *ox_strreplace(const char *str, const char *fill, size_t start, size_t stop) {
    if (!str)
        return nullptr;
    size_t len = std::strlen(str);
    size_t fill_len = fill ? std::strlen(fill) : 0;
    if (stop > len)
        stop = len;
    if (start > stop)
        start = stop;
    size_t kept = len - (stop - start);
    if (fill_len > SIZE_MAX - 1 - kept)
        return nullptr;
    char *out = static_cast<char *>(std::malloc(kept + fill_len + 1));
    if (!out)
        return nullptr;
    size_t pos = ox_strncpy(out, str, start);
    pos += ox_strncpy(out + pos, fill, fill_len);
    pos += ox_strncpy(out + pos, str + stop, len - stop);
    out[pos] = '\0';
    return out;
}
