// syntatics.cpp - the syntax checks that a working line passes before anything runs.
//
// Four checks, always in this order: an unclosed quote, a line with no command, a bar with
// no command on one of its sides, and a run of three or more `<` or `>`. The first check
// that refuses the line writes its message and the later ones do not run, so a refused
// line opens nothing and changes nothing. The checks only read the line.
#include <cstring>

#include "tansy.h"
#include "utils/quote_state.h"

// Refuses a line in which a quote of either kind is opened and never closed.
static int ox_quote_verif(const char *str) {
    // Most lines hold no quote at all, which a plain search tells.
    if (!std::strpbrk(str, "'\"") || ox_is_in_quote(str, std::strlen(str)) == OX_NO_QUOTE)
        return 0;
    ox_eprintf("tansy: Quote is note closed");
    return 1;
}

// Refuses a line made of blanks only; the message names the whole line. Returns 1 when
// refused, else 0.
int ox_empty_verif(const char *str) {
    size_t i = 0;

    while (str[i] == ' ')
        i++;
    if (str[i] != '\0')
        return 0;
    ox_eprintf("tansy: %s: command not found \n", str);
    return 1;
}

// Refuses a bar with nothing but blanks before it (back to the start of the line or to the
// previous bar), and a line whose last character other than a blank is a bar. Bars are
// counted inside quotes too, and a redirection is enough of a command on either side.
static int ox_pipe_is_alone(const char *str) {
    // Whether anything but blanks stood since the start or since the last bar.
    bool seen = false;
    size_t i = 0;

    while (str[i]) {
        while (str[i] == ' ')
            i++;
        if (!str[i])
            break;
        if (str[i] == '|') {
            if (!seen)
                break;
            seen = false;
        } else {
            seen = true;
        }
        i++;
    }
    if (seen)
        return 0;
    ox_eprintf("tansy: Pipe must be followed and ");
    ox_eprintf("preced by a command or redirection\n");
    return 1;
}

// Refuses a run of three or more `<`, or of three or more `>`, outside quotes. The scan
// carries the quote state forward; operator characters never change it.
static int ox_special_char_dub(const char *str) {
    // state is the quote state in force at position i.
    size_t i = 0;
    int state = OX_NO_QUOTE;

    while (str[i]) {
        while (str[i] && state != OX_NO_QUOTE)
            state = ox::quote_after(state, str[i++]);
        if (!str[i])
            break;
        char c = str[i];
        if (c != '|' && c != '<' && c != '>') {
            state = ox::quote_after(state, str[i++]);
            continue;
        }
        size_t y = 0;
        while (str[i + y] == c)
            y++;
        if (c != '|' && y >= 3) {
            ox_eprintf("tansy: to many %c in a row", c);
            return 1;
        }
        i += y;
    }
    return 0;
}

// Runs the four checks in order; returns 1 as soon as one refuses the line (its message
// written), else 0. The last two look only at bars, `<` and `>`: a line without any of
// them, which has passed the empty check, has a command and no run, so they are skipped.
int ox_syntatic_verif(const char *str) {
    if (ox_quote_verif(str) || ox_empty_verif(str))
        return 1;
    if (!std::strpbrk(str, "|<>"))
        return 0;
    if (ox_pipe_is_alone(str) || ox_special_char_dub(str))
        return 1;
    return 0;
}
