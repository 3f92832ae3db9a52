// ox_is_in_quote.cpp - the quote state in force at a position of a text.
//
// Every stage that must leave quoted text alone asks this one question. The answer is made
// from the characters before the position only: an opening quote is itself still outside
// quotes and a closing quote is still inside, and a quote of the other kind within a quoted
// stretch is plain text. A quote that is never closed keeps every later position inside.
#include "tansy.h"

// Returns OX_NO_QUOTE, OX_SINGLE_QUOTE or OX_DOUBLE_QUOTE for position n of str. The scan
// stops at the terminator, so any n at or past the end gives the state at the end of the
// text; a null text is outside quotes everywhere.
int ox_is_in_quote(const char *str, size_t n) {
    bool single = false;
    bool dbl = false;

    if (!str)
        return OX_NO_QUOTE;
    for (size_t i = 0; i < n && str[i]; i++) {
        if (str[i] == '"' && !single)
            dbl = !dbl;
        else if (str[i] == '\'' && !dbl)
            single = !single;
    }
    if (single)
        return OX_SINGLE_QUOTE;
    return dbl ? OX_DOUBLE_QUOTE : OX_NO_QUOTE;
}
