// program_end.h - what the shell does once a program it started has ended.
#ifndef TANSY_TERMINAL_PROGRAM_END_H
#define TANSY_TERMINAL_PROGRAM_END_H

namespace ox {

// Once the runner has waited for a program and got its wait status status: the terminal's
// modes are put back or taken again, then a program killed by a signal is named. The session
// registers it with the runner (ox::on_program_end) only at a terminal, after
// take_terminal_modes.
void program_ended(int status);

} // namespace ox

#endif
