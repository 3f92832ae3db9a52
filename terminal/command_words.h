// command_words.h - the words of a line being typed, split as the shell will split them.
#ifndef TANSY_TERMINAL_COMMAND_WORDS_H
#define TANSY_TERMINAL_COMMAND_WORDS_H

#include <cstddef>
#include <string_view>

namespace ox {

// What a word is to the shell: the word that names a command (first, or first after a
// bar, redirections and their files aside), the file of a redirection, or an argument.
enum class word_role : unsigned char { command, file, argument };

struct line_word {
    std::size_t start; // where the word begins in the line
    std::size_t end;   // just past its last byte
    word_role role;
};

// Where the word that ends the line begins (the line's length when the line ends between
// words) and what it is, or would be once typed.
struct line_end_word {
    std::size_t start;
    word_role role;
};

// Puts the words of line, in order, into out, at most room of them; the count put. Words
// end at a blank, '<', '>' or '|' outside quotes; a quote left open runs to the end. When
// last is given it gets the place of the word that ends the line, as completion needs it.
std::size_t split_line_words(std::string_view line, line_word *out, std::size_t room,
                             line_end_word *last = nullptr);

} // namespace ox

#endif
