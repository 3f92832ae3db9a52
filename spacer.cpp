// spacer.cpp - the line normalizer, which makes the working line from a raw line.
//
// Every later stage relies on the shape made here: each run of `<`, `>` or `|` outside
// quotes is a word of its own, set off by single blanks, blanks outside quotes are single,
// and the line ends without a blank. Quoted text is never touched. Three passes do the
// work: a blank after each run, a blank before each run, then the collapse of blank runs.
// The first two often put a blank where one already stands; the third removes the doubles.
//
// Each pass walks its text once, carrying the quote state with it. A blank inserted or
// deleted outside quotes changes the state of no position, so the carried state is always
// the one the text would give if asked from its start. The spacing passes never look back
// past the place where they insert, so they write the finished part of the new text into
// a block of its own and read the rest straight from the old text: the walk is made once
// to measure the new text and once to write it into a block of exactly that size. The
// collapse moves the text left in place. No pass copies the whole text for one change.
#include <cstdlib>
#include <cstring>

#include "support/text_view.h"
#include "support/unique_text.h"
#include "tansy.h"
#include "utils/quote_state.h"

namespace {

// Asked of every character of the line, so it stays inline.
constexpr bool is_operator(char c) {
    return c == '>' || c == '<' || c == '|';
}

// The text a spacing pass is making: the finished part, then the old text from src[pos]
// on. Without a block the finished part is only measured. state is the quote state in
// force at the first character not yet taken.
struct spacing {
    const char *src;
    char *out;
    size_t pos = 0;
    size_t size = 0;
    char last = '\0';
    int state = OX_NO_QUOTE;

    spacing(const char *text, char *block) : src(text), out(block) {}
    char next() const { return src[pos]; }
    void put(char c) {
        if (out)
            out[size] = c;
        size++;
        last = c;
    }
    // Takes the next character of the old text into the finished part.
    void take() {
        state = ox::quote_after(state, src[pos]);
        put(src[pos++]);
    }
    // A blank inserted outside quotes leaves the state as it is.
    void blank() { put(' '); }
};

// Runs a spacing walk over str twice, to measure and then to write; returns the new text
// or null when its block cannot be had.
char *run_spacing(const char *str, void (*walk)(spacing &)) {
    spacing measure(str, nullptr);
    walk(measure);
    ox::unique_text out(static_cast<char *>(std::malloc(measure.size + 1)));
    if (!out)
        return nullptr;
    spacing text(str, out.get());
    walk(text);
    out.get()[text.size] = '\0';
    return out.release();
}

// The position examined is the first one not taken; the one before it is the last taken.
void walk_after(spacing &text) {
    if (!text.next())
        return;
    text.take();
    while (text.next()) {
        while (text.next() && text.state != OX_NO_QUOTE)
            text.take();
        if (!text.next())
            break;
        if (is_operator(text.last)) {
            // The rest of the run; then the blank lands on the first character after it,
            // possibly the terminator, and the scan steps over the blank.
            while (text.next() == text.last)
                text.take();
            text.blank();
        } else {
            text.take();
        }
    }
}

// The position standing is the last one taken; the one examined is the first not taken.
void walk_before(spacing &text) {
    if (!text.next())
        return;
    text.take();
    while (text.next()) {
        while (text.next() && text.state != OX_NO_QUOTE)
            text.take();
        if (!text.next())
            break;
        if (is_operator(text.next())) {
            // From a blank, step onto the run; from inside the run, walk to its last
            // character. When neither holds, the blank lands in front of the run and the
            // next round, standing on it, puts another one after the run.
            if (text.last == ' ')
                text.take();
            while (text.last == text.next())
                text.take();
            text.blank();
        } else {
            text.take();
        }
    }
}

} // namespace

// Returns a fresh copy of str with a blank after each run outside quotes, or null. Each
// position looks back at the character before it, so the last character of the text is
// never taken for the end of a run: a one-character run that ends the text gets no blank.
static char *ox_spacer_after(const char *str) {
    return run_spacing(str, walk_after);
}

// Returns a fresh copy of str with a blank before, and where needed after, each run outside
// quotes, or null. Each position looks ahead at the character after it, so the first
// character of the text is never examined: a run that begins the text gets no blank in
// front of it.
static char *ox_spacer_before(const char *str) {
    return run_spacing(str, walk_before);
}

// Collapses every run of blanks outside quotes in str to one blank, in place, and returns
// the new length.
static size_t ox_space_simplifier(char *str) {
    // The kept text is str[0..to); the scan stands at str[from], and state is the quote
    // state in force there. Blanks dropped outside quotes change no state.
    size_t from = 0;
    size_t to = 0;
    int state = OX_NO_QUOTE;
    auto keep = [&] {
        state = ox::quote_after(state, str[from]);
        str[to++] = str[from++];
    };
    while (str[from]) {
        while (str[from] && state != OX_NO_QUOTE)
            keep();
        if (!str[from])
            break;
        // One blank of a run stays: the last, after the others are passed over.
        while (str[from] == ' ' && str[from + 1] == ' ')
            from++;
        keep();
    }
    str[to] = '\0';
    return to;
}

// The line after both spacing passes, or null. A line without any operator character,
// quoted or not, has no run for them to set off: each pass would copy it unchanged, so it
// is copied once. Most lines are such.
static char *spaced(const char *str) {
    if (!std::strpbrk(str, "<>|"))
        return ox::text_of(str);
    ox::unique_text temp(ox_spacer_after(str));
    if (!temp)
        return nullptr;
    return ox_spacer_before(temp.get());
}

// Returns the working line for the raw line str, a fresh text, or null on allocation
// failure (everything made on the way released, nothing written). An empty or all-blank
// line gives a text of one blank. str is neither changed nor taken over.
char *ox_normalizer(const char *str) {
    if (!str)
        return nullptr;
    if (ox_str_is_empty(str))
        return ox_strdup(" ");
    char *out = spaced(str);
    if (!out)
        return nullptr;
    // Without two blanks in a row anywhere there is nothing to collapse. Outside quotes
    // the simplifier has left at most one blank at the end.
    size_t len = std::strstr(out, "  ") ? ox_space_simplifier(out) : std::strlen(out);
    if (len > 0 && out[len - 1] == ' ')
        out[len - 1] = '\0';
    return out;
}
