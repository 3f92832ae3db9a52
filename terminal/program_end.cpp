// program_end.cpp - what the shell does once a program it started has ended.
//
// The runner has one place where it learns that a program ended, and calls the hook the
// session registers there (ox::on_program_end); everything the terminal must see then is done
// from here, in this order: the modes come back first, so that the line naming a killed
// program reaches a terminal that shows it as written.
#include "terminal/program_end.h"
#include "terminal/killed_program.h"
#include "terminal/terminal_modes.h"

namespace ox {

void program_ended(int status) {
    keep_terminal_modes(status);
    name_killing_signal(status);
}

} // namespace ox
