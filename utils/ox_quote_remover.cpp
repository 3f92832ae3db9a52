// ox_quote_remover.cpp - takes paired quotes out of a word in place.
//
// Quotes pair by kind from left to right; the text between two paired quotes stays as it
// is, quotes of the other kind included. A quote that is never closed is kept, and so is
// everything after it. There is no escape character.
//
// The word is compacted in one walk: each kept character is written where the kept text so
// far ends, which is never past the character being read. An opening quote is written like
// any other; when its pair closes, the text written since it moves one place left over it
// and the closing quote is not written. Each character lies between at most one pair, so
// nothing moves more than once.
#include <cstring>

#include "tansy.h"

// Deletes every paired quote of str in place and returns str (null for null). The text
// only ever gets shorter.
char *ox_quote_remover(char *str) {
    if (!str)
        return nullptr;
    // Most words hold no quote and stay as they are.
    if (!std::strpbrk(str, "'\""))
        return str;
    // The kept text is str[0..to); an open pair's quote is kept at str[start].
    bool open = false;
    size_t start = 0;
    size_t to = 0;
    for (size_t from = 0; str[from]; from++) {
        char c = str[from];
        if (open && c == str[start]) {
            std::memmove(str + start, str + start + 1, to - start - 1);
            to--;
            open = false;
            continue;
        }
        if (!open && (c == '\'' || c == '"')) {
            open = true;
            start = to;
        }
        str[to++] = c;
    }
    str[to] = '\0';
    return str;
}
