// terminal_modes.h - the terminal's modes kept across the programs the shell starts.
#ifndef TANSY_TERMINAL_TERMINAL_MODES_H
#define TANSY_TERMINAL_TERMINAL_MODES_H

namespace ox {

// Takes the modes of the terminal on standard input, as the user left them before the
// shell started. Nothing is kept, and nothing done later, when standard input is not a
// terminal. Call once at start-up, before the first prompt.
void take_terminal_modes();

// After a program that ended with the wait status status: one killed by a signal may have
// left the terminal in any state, so the modes kept are put back; one that exited left
// them as it meant to (stty), so they are taken again.
void keep_terminal_modes(int status);

} // namespace ox

#endif
