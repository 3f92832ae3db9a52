// ox_getstr.cpp - the word around a position of a line, as a detached object module.
//
// Delivered on its own beside the shell; it needs only ox_is_in_quote and ox_strndup from
// whoever links it. What counts as the word depends on where the position stands: outside
// quotes a word ends at blanks, inside quotes it is the quoted content and ends at the quote
// characters of its kind, so that a position inside "a b" yields a b, blank included.
#include "tansy.h"

extern "C" {

// Fresh copy of the word of str around position n. A position past the end is taken as the
// end, so the scans never leave the text. Null for a null str, when the word starts at the
// terminator, and on allocation failure.
char *ox_getstr(const char *str, size_t n) {
    if (!str)
        return nullptr;
    size_t end = 0;
    while (end < n && str[end])
        end++;
    n = end;

    int quote = ox_is_in_quote(str, n);
    char delimiter = ' ';
    if (quote == OX_SINGLE_QUOTE)
        delimiter = '\'';
    else if (quote == OX_DOUBLE_QUOTE)
        delimiter = '"';

    size_t start = n;
    while (start > 0 && str[start - 1] != delimiter)
        start--;
    size_t stop = n;
    while (str[stop] && str[stop] != delimiter)
        stop++;
    return ox_strndup(str + start, stop - start);
}
}
