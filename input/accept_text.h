// accept_text.h - the key that ends a line of text read off a terminal.
#ifndef TANSY_INPUT_ACCEPT_TEXT_H
#define TANSY_INPUT_ACCEPT_TEXT_H

namespace ox {

// readline's accept-line, for the key map off a terminal, in which every other key only
// inserts itself: less the cost that grows with the history.
int accept_text(int count, int key);

} // namespace ox

#endif
