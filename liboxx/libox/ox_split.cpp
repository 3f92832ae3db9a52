// ox_split.cpp - splits a text at a separator byte into a string table.
//
// Runs of separators count as one and separators at either end make no entry, so no entry
// is ever empty. The file also holds ox_cancel, the releaser of a partly filled table that
// the quote-aware splitter shares.
#include <cstdlib>

#include "libox.h"

// Frees tab[0] to tab[len - 1] and then tab itself; null is accepted. Always returns
// null, so a failing routine can return its result directly.
void *ox_cancel(void **tab, size_t len) {
    if (!tab)
        return nullptr;
    for (size_t i = 0; i < len; i++)
        std::free(tab[i]);
    std::free(tab);
    return nullptr;
}

// Number of entries of s split at c; 0 for a null s. The terminator is never taken for a
// separator, so a c of 0 gives one entry for a non-empty text.
static size_t ox_seglen(const char *s, char c) {
    size_t count = 0;

    if (!s)
        return 0;
    while (*s) {
        while (*s && *s == c)
            s++;
        if (*s)
            count++;
        while (*s && *s != c)
            s++;
    }
    return count;
}

// Fills len entries of tab with the runs of s between separators. On a failed copy the
// entries made so far and tab are released and null is returned.
static char **ox_segsplitter(char **tab, size_t len, const char *s, char c) {
    size_t pos = 0;

    if (!tab || !s)
        return nullptr;
    for (size_t i = 0; i < len; i++) {
        while (s[pos] && s[pos] == c)
            pos++;
        size_t start = pos;
        while (s[pos] && s[pos] != c)
            pos++;
        tab[i] = ox_substr(s, static_cast<unsigned int>(start), pos - start);
        if (!tab[i])
            return static_cast<char **>(ox_cancel(reinterpret_cast<void **>(tab), i));
    }
    return tab;
}

// Returns the string table of the runs of s between bytes c (empty for a text of
// separators only); null for a null s or on any allocation failure, nothing left behind.
char **ox_split(const char *s, char c) {
    if (!s)
        return nullptr;
    size_t count = ox_seglen(s, c);
    char **tab = static_cast<char **>(std::malloc((count + 1) * sizeof(char *)));
    if (!tab)
        return nullptr;
    tab[count] = nullptr;
    return ox_segsplitter(tab, count, s, c);
}
