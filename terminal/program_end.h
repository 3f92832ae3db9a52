// program_end.h - what the shell does once a program it started has ended.
#ifndef TANSY_PROCESS_PROGRAM_END_H
#define TANSY_PROCESS_PROGRAM_END_H

namespace ox {

// Once the runner has waited for a program and got its wait status status: the terminal's
// modes are put back or taken again, then a program killed by a signal is named. Nothing
// acts when standard input is not a terminal (take_terminal_modes found none at start-up).
void program_ended(int status);

} // namespace ox

#endif
