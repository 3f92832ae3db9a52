// word_colour.h - how a command word is shown: as the runner would find it.
#ifndef TANSY_TERMINAL_WORD_COLOUR_H
#define TANSY_TERMINAL_WORD_COLOUR_H

#include "terminal/path_cache.h"

namespace ox {

enum class word_colour : unsigned char { plain, builtin, error };

// The colour of the command word value (expanded, unquoted) under the PATH value path:
// a builtin is bold, a word the runner would not start is red, a program is plain. A word
// still being typed (being_typed: the cursor ends it) that begins the name of a builtin, a
// program of PATH or, for a path, an entry of its directory is plain rather than red.
// Asks the file system afresh at every call; cache only lists the PATH directories, read
// again when they change.
word_colour colour_of_command(const char *value, const char *path, bool being_typed,
                              path_cache &cache);

} // namespace ox

#endif
