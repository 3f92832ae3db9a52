// pasted_lines.h - the lines of one accepted text, run one by one as if typed.
#ifndef TANSY_TERMINAL_PASTED_LINES_H
#define TANSY_TERMINAL_PASTED_LINES_H

namespace ox {

// At a terminal, where a bracketed paste puts text with newlines into the line, the
// session's set-up binds the keys that end a line to accept_pasted_text and makes
// give_next_pasted_line readline's pre-input hook.
//
// The accept-line key: a line with a newline is accepted up to it, and the rest is kept.
// When the rest cannot be kept nothing is accepted, so that no part of the text runs
// without the rest; the line stays as it is, under the message.
int accept_pasted_text(int count, int key);

// The pre-input hook, run once the prompt is shown: puts the next kept line into the line
// and presses the key that accepted the text, so that each readline call after it, whatever
// its prompt, gets the next kept line.
int give_next_pasted_line();

} // namespace ox

#endif
