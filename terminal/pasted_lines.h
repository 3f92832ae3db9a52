// pasted_lines.h - the lines of one accepted text, run one by one as if typed.
#ifndef TANSY_TERMINAL_PASTED_LINES_H
#define TANSY_TERMINAL_PASTED_LINES_H

namespace ox {

// At a terminal, where a bracketed paste puts text with newlines into the line: the key
// that accepts the line accepts it up to its first pasted newline and keeps the rest, and
// each readline call after it, whatever its prompt, gets the next kept line inserted and
// accepted with the same key. A newline that got into the line otherwise cuts nothing.
// Binds, in the emacs and both vi keymaps, readline's bracketed-paste key and the keys
// that end a line with accept_line, readline's own accept-line or operate-and-get-next,
// and takes readline's pre-input hook. Call once, after readline is initialized.
void run_pasted_lines_one_by_one();

} // namespace ox

#endif
