// ox_split_quoted.cpp - splits a text at a separator that stands outside quotes.
//
// The command list cuts a line at its bars and each command at its blanks; a separator
// inside single or double quotes belongs to the text around it. Runs of separators make no
// empty segments, and quotes stay in the segments exactly as they were written.
//
// Both the count and the splitter walk the text forward, carrying the quote state from one
// position to the next instead of asking ox_is_in_quote again from the start for every
// position: the answers are the same, but a long line is not scanned once per character.
#include <cstdlib>

#include "support/text_view.h"
#include "tansy.h"
#include "utils/quote_state.h"

namespace {

// A position in a text together with the quote state in force there.
struct quoted_cursor {
    const char *s;
    size_t pos = 0;
    int state = OX_NO_QUOTE;

    bool at_end() const { return s[pos] == '\0'; }
    void step() { state = ox::quote_after(state, s[pos++]); }
};

// Moves to the start of the next segment, or to the end of the text.
void skip_to_segment(quoted_cursor &cur, char c) {
    while (!cur.at_end() && (cur.s[cur.pos] == c || cur.state != OX_NO_QUOTE))
        cur.step();
}

// Moves to the first cutting point after the segment, or to the end of the text. Every
// line and every word passes here, so the walk looks at each character once, in the
// state it is in, instead of stepping the state over it.
void skip_segment(quoted_cursor &cur, char c) {
    const char *s = cur.s;
    size_t pos = cur.pos;
    int state = cur.state;
    for (char ch = s[pos]; ch != '\0'; ch = s[++pos]) {
        if (state == OX_NO_QUOTE) {
            if (ch == c)
                break;
            if (ch == '\'')
                state = OX_SINGLE_QUOTE;
            else if (ch == '"')
                state = OX_DOUBLE_QUOTE;
        } else if (ch == (state == OX_SINGLE_QUOTE ? '\'' : '"')) {
            state = OX_NO_QUOTE;
        }
    }
    cur.pos = pos;
    cur.state = state;
}

} // namespace

// Returns the number of segments of str cut at c outside quotes; 0 for a null str.
size_t ox_seglen_quoted(const char *str, char c) {
    size_t count = 0;

    if (!str)
        return 0;
    quoted_cursor cur{str};
    while (!cur.at_end()) {
        skip_to_segment(cur, c);
        if (!cur.at_end())
            count++;
        skip_segment(cur, c);
    }
    return count;
}

// Fills the first len slots of tab with copies of the segments of s and returns tab. On a
// null s, or when a copy cannot be made, the copies made so far and tab itself are
// released and null is returned.
static char **ox_segsplitter(char **tab, size_t len, const char *s, char c) {
    if (!tab || !s)
        return static_cast<char **>(ox_cancel(reinterpret_cast<void **>(tab), 0));
    quoted_cursor cur{s};
    for (size_t i = 0; i < len; i++) {
        skip_to_segment(cur, c);
        size_t start = cur.pos;
        skip_segment(cur, c);
        tab[i] = ox::text_of(std::string_view(s + start, cur.pos - start));
        if (!tab[i])
            return static_cast<char **>(ox_cancel(reinterpret_cast<void **>(tab), i));
    }
    return tab;
}

// Returns a fresh string table of the segments of s cut at c outside quotes, in order; an
// empty or all-separator text gives an empty table. Null for a null s or on allocation
// failure, with nothing left allocated.
//
// The table's size must be known before its segments are copied. Most texts have only a
// few segments (the words of one command), so the walk that counts them also notes where
// the first of them lie, and only a text with more is walked a second time.
char **ox_split_quoted(const char *s, char c) {
    if (!s)
        return nullptr;
    constexpr size_t noted = 16;
    size_t start[noted];
    size_t end[noted];
    size_t len = 0;
    quoted_cursor cur{s};
    while (!cur.at_end()) {
        skip_to_segment(cur, c);
        if (cur.at_end())
            break;
        size_t at = cur.pos;
        skip_segment(cur, c);
        if (len < noted) {
            start[len] = at;
            end[len] = cur.pos;
        }
        len++;
    }
    char **tab = static_cast<char **>(std::malloc((len + 1) * sizeof(char *)));
    if (!tab)
        return nullptr;
    tab[len] = nullptr;
    if (len > noted)
        return ox_segsplitter(tab, len, s, c);
    for (size_t i = 0; i < len; i++) {
        tab[i] = ox::text_of(std::string_view(s + start[i], end[i] - start[i]));
        if (!tab[i])
            return static_cast<char **>(ox_cancel(reinterpret_cast<void **>(tab), i));
    }
    return tab;
}
