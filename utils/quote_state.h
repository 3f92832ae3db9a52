// quote_state.h - the quote state carried from one character of a text to the next.
//
// A stage that walks a text forward keeps the state in force at its position and steps it
// over each character it passes, instead of asking ox_is_in_quote again from the start of
// the text. Both give the same answer: the state at a position is made from the characters
// before it only, so an opening quote is still outside quotes and a closing one still
// inside, and a quote of the other kind inside a quoted stretch is plain text.
#ifndef OX_QUOTE_STATE_H
#define OX_QUOTE_STATE_H

// Quote state of a position: outside quotes, inside single quotes, inside double quotes.
enum { OX_NO_QUOTE = 0, OX_SINGLE_QUOTE = 1, OX_DOUBLE_QUOTE = 2 };

#ifdef __cplusplus
namespace ox {

// The quote state after the character c, given the state in force on c.
constexpr int quote_after(int state, char c) {
    if (c == '"' && state != OX_SINGLE_QUOTE)
        return state == OX_DOUBLE_QUOTE ? OX_NO_QUOTE : OX_DOUBLE_QUOTE;
    if (c == '\'' && state != OX_DOUBLE_QUOTE)
        return state == OX_SINGLE_QUOTE ? OX_NO_QUOTE : OX_SINGLE_QUOTE;
    return state;
}

// Whether the character c stands anywhere in str outside quotes.
constexpr bool stands_unquoted(const char *str, char c) {
    int state = OX_NO_QUOTE;
    for (; *str; str++) {
        if (*str == c && state == OX_NO_QUOTE)
            return true;
        state = quote_after(state, *str);
    }
    return false;
}

static_assert(quote_after(OX_NO_QUOTE, '\'') == OX_SINGLE_QUOTE);
static_assert(quote_after(OX_SINGLE_QUOTE, '"') == OX_SINGLE_QUOTE);
static_assert(quote_after(OX_DOUBLE_QUOTE, '"') == OX_NO_QUOTE);
static_assert(stands_unquoted("a '>' >", '>') && !stands_unquoted("a \"'>\" '\">'", '>'));

} // namespace ox
#endif

#endif
