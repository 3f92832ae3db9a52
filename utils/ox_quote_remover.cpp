// ox_quote_remover.cpp - takes paired quotes out of a word in place.
//
// Quotes pair by kind from left to right; the text between two paired quotes stays as it
// is, quotes of the other kind included. A quote that is never closed is kept, and so is
// everything after it. There is no escape character.
#include "tansy.h"

// Deletes every paired quote of str in place and returns str (null for null). The text
// only ever gets shorter.
char *ox_quote_remover(char *str) {
    if (!str)
        return nullptr;
    bool open = false;
    size_t start = 0;
    size_t i = 0;
    while (str[i]) {
        if (str[i] != '\'' && str[i] != '"') {
            i++;
        } else if (!open) {
            open = true;
            start = i++;
        } else if (str[i] != str[start]) {
            i++;
        } else {
            // The opening quote goes first, which moves the closing one to i - 1; after both
            // are gone, i - 1 holds the character that followed the pair.
            ox_strshift(str + start, -1);
            ox_strshift(str + i - 1, -1);
            open = false;
            i--;
        }
    }
    return str;
}
