// screen_layout.h - where readline puts each character of the prompt and the line.
#ifndef TANSY_TERMINAL_SCREEN_LAYOUT_H
#define TANSY_TERMINAL_SCREEN_LAYOUT_H

#include <cstddef>
#include <string_view>

namespace ox {

struct cell {
    int row; // rows below the prompt's first
    int col;
};

// Lays the prompt (readline's markers of invisible text, \001 and \002, left out) and
// the line out on rows of width columns as readline does: a character that would cross
// the row's end starts the next row, and a row filled to its end puts what follows, the
// cursor included, at the next row's start. at[i] receives the cell of the line's byte i
// (the first byte of its character; later bytes get the same cell) and at[line.size()] the
// cell past the end. False when the layout is not sure: a control character, a byte that
// is no character of the locale, or one of no known width.
bool lay_out(std::string_view prompt, std::string_view line, int width, cell *at);

// The width of the character that starts text, and its length in bytes: 0 and 0 when it
// is none of the locale, or of a width that terminals are known to disagree on (emoji,
// joiners, variation selectors, East Asian ambiguous characters).
struct measured {
    int width;
    std::size_t bytes;
};
measured measure_agreed(std::string_view text);

// True when text starts with a mark that combines with the character before it.
bool combining_at(std::string_view text);

} // namespace ox

#endif
