// quoting.h - writing a name as a word that the shell reads back as that name, and reading
// back what a word being typed stands for.
#ifndef TANSY_TERMINAL_QUOTING_H
#define TANSY_TERMINAL_QUOTING_H

#include <string_view>

#include "tansy.h"

namespace ox {

// A new text: typed, kept as it is, followed by name written so that the whole reads back
// as what typed stands for followed by name, byte for byte. Characters that the shell would
// take apart, expand or pair (a blank, <, >, |, $ and both quotes) go inside quotes: single
// quotes, or double quotes for a single quote. A quote left open at the end of typed goes
// on holding what it can. With close, the word ends outside quotes; without, a quote
// opened or left open stays open for more to follow. Null when memory runs out.
char *quote_onto(std::string_view typed, std::string_view name, bool close);

// A new text: word with every reference whose name the shell would read on past a '/'
// ended before that '/', as its writer meant it: $HOME/bin becomes "$HOME"/bin, and inside
// double quotes "$HOME/my f becomes "$HOME""/my f, so that the rest keeps its quotes.
// Everything typed stays, in its order; only quotes are added. Null when memory runs out.
char *close_references(std::string_view word);

// What the word being typed stands for, as a new text: its references expanded and its
// quotes removed, as the shell will read it once any quote left open is closed. Null after
// the allocation message.
char *word_value(t_list **env, std::string_view word);

} // namespace ox

#endif
