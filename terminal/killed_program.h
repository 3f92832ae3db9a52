// killed_program.h - one line at the terminal for a program that a signal ended.
#ifndef TANSY_TERMINAL_KILLED_PROGRAM_H
#define TANSY_TERMINAL_KILLED_PROGRAM_H

namespace ox {

// When standard input and standard error are a terminal and the wait status status says a
// signal ended the program, writes the signal's description on standard error, with
// " (core dumped)" when a core was written. Nothing for an interrupt, which the user sent
// and saw, nor for a broken pipe, the ordinary end of a writer whose reader is done.
void name_killing_signal(int status);

} // namespace ox

#endif
