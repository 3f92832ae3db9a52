// accept_line.h - the key function that ends a line the user typed.
#ifndef TANSY_INPUT_ACCEPT_LINE_H
#define TANSY_INPUT_ACCEPT_LINE_H

namespace ox {

// readline's accept-line command, less the cost that grows with the history: a line typed
// afresh gives up its undo list before readline would compare that list with every history
// entry. A line recalled from the history is left to readline, which restores the entry
// from the list.
int accept_line(int count, int key);

// Gives accept_line the keys that end a line in the keymap now in force, where the user's
// key bindings leave them on readline's own accept-line. Call once readline is
// initialized, so that those bindings have been read.
void bind_accept_line();

} // namespace ox

#endif
