// spacer.cpp - the line normalizer, which makes the working line from a raw line.
//
// Every later stage relies on the shape made here: each run of `<`, `>` or `|` outside
// quotes is a word of its own, set off by single blanks, blanks outside quotes are single,
// and the line ends without a blank. Quoted text is never touched. Three passes do the
// work: a blank after each run, a blank before each run, then the collapse of blank runs.
// The first two often put a blank where one already stands; the third removes the doubles.
//
// Each pass walks its text forward and carries the quote state with it. A blank inserted
// outside quotes, or one deleted there, changes the state of no position, so the carried
// state is always the one the text would give if asked from its start.
#include <climits>
#include <cstring>
#include <utility>

#include "tansy.h"
#include "unique_text.h"

// The quote state after the character c, given the state in force on c.
static int ox_quote_after(int state, char c) {
    if (c == '"' && state != OX_SINGLE_QUOTE)
        return state == OX_DOUBLE_QUOTE ? OX_NO_QUOTE : OX_DOUBLE_QUOTE;
    if (c == '\'' && state != OX_DOUBLE_QUOTE)
        return state == OX_SINGLE_QUOTE ? OX_NO_QUOTE : OX_SINGLE_QUOTE;
    return state;
}

static bool ox_is_operator(char c) {
    return ox_is_in("><|", c) != 0;
}

// Replaces out by a copy with a blank in front of position i; false, with out released,
// when the copy cannot be made.
static bool ox_insert_blank(ox::unique_text &out, size_t i) {
    ox::unique_text next(ox_strreplace(out.get(), " ", i, i));
    if (!next) {
        out.reset();
        return false;
    }
    out = std::move(next);
    return true;
}

// Returns a fresh copy of str with a blank after each run outside quotes, or null. Each
// position i looks back at the character before it, so the last character of the text is
// never taken for the end of a run: a one-character run that ends the text gets no blank.
static char *ox_spacer_after(const char *str) {
    ox::unique_text out(ox_strdup(str));
    if (!out)
        return nullptr;
    size_t len = std::strlen(out.get());
    if (len == 0)
        return out.release();
    // state is the quote state in force at position i.
    size_t i = 1;
    int state = ox_quote_after(OX_NO_QUOTE, out.get()[0]);
    while (i < len) {
        while (i < len && state != OX_NO_QUOTE)
            state = ox_quote_after(state, out.get()[i++]);
        if (i >= len)
            break;
        const char *s = out.get();
        if (ox_is_operator(s[i - 1])) {
            // i ends on the first character after the run, possibly the terminator.
            while (s[i] == s[i - 1])
                i++;
            if (!ox_insert_blank(out, i))
                return nullptr;
            len++;
        }
        state = ox_quote_after(state, out.get()[i++]);
    }
    return out.release();
}

// Returns a fresh copy of str with a blank before, and where needed after, each run outside
// quotes, or null. Each position i looks ahead at the character after it, so the first
// character of the text is never examined: a run that begins the text gets no blank in
// front of it.
static char *ox_spacer_before(const char *str) {
    ox::unique_text out(ox_strdup(str));
    if (!out)
        return nullptr;
    size_t len = std::strlen(out.get());
    if (len == 0)
        return out.release();
    // state is the quote state in force at position i + 1.
    size_t i = 0;
    int state = ox_quote_after(OX_NO_QUOTE, out.get()[0]);
    while (i + 1 < len) {
        while (i + 1 < len && state != OX_NO_QUOTE)
            state = ox_quote_after(state, out.get()[++i]);
        if (i + 1 >= len)
            break;
        const char *s = out.get();
        if (ox_is_operator(s[i + 1])) {
            // From a blank, step onto the run; from inside the run, walk to its last
            // character. When neither holds, the blank lands in front of the run and the
            // next round, standing on it, puts another one after the run.
            if (s[i] == ' ')
                i++;
            while (s[i] == s[i + 1])
                i++;
            if (!ox_insert_blank(out, i + 1))
                return nullptr;
            len++;
        }
        state = ox_quote_after(state, out.get()[++i]);
    }
    return out.release();
}

// Collapses every run of blanks outside quotes in str to one blank, in place.
static void ox_space_simplifier(char *str) {
    // state is the quote state in force at position i.
    size_t i = 0;
    int state = OX_NO_QUOTE;
    while (str[i]) {
        while (str[i] && state != OX_NO_QUOTE)
            state = ox_quote_after(state, str[i++]);
        if (!str[i])
            break;
        size_t y = 0;
        while (str[i + y] == ' ')
            y++;
        // One blank stays at i; the shift is taken in pieces an int can hold.
        for (size_t extra = y > 1 ? y - 1 : 0; extra > 0;) {
            size_t piece = extra < INT_MAX ? extra : INT_MAX;
            ox_strshift(str + i, -static_cast<int>(piece));
            extra -= piece;
        }
        state = ox_quote_after(state, str[i++]);
    }
}

// Returns the working line for the raw line str, a fresh text, or null on allocation
// failure (everything made on the way released, nothing written). An empty or all-blank
// line gives a text of one blank. str is neither changed nor taken over.
char *ox_normalizer(const char *str) {
    if (!str)
        return nullptr;
    if (ox_str_is_empty(str))
        return ox_strdup(" ");
    ox::unique_text temp(ox_spacer_after(str));
    if (!temp)
        return nullptr;
    char *out = ox_spacer_before(temp.get());
    if (!out)
        return nullptr;
    ox_space_simplifier(out);
    // Outside quotes the simplifier has left at most one blank at the end.
    size_t len = std::strlen(out);
    if (len > 0 && out[len - 1] == ' ')
        out[len - 1] = '\0';
    return out;
}
