// terminal_modes.cpp - the terminal's modes kept across the programs the shell starts.
//
// readline takes the terminal's modes as it finds them at every prompt. A program killed
// while it had the terminal raw and without echo (an editor, a pager, a game) would leave
// the prompt invisible and its output in a staircase, so the shell keeps the modes itself
// and puts them back after a program that a signal ended. A program that exits has set what
// it meant to (`stty`), so its modes become the ones kept.
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "terminal/terminal_modes.h"

namespace {

// The runner's interface carries no context from start-up to the programs it waits for,
// so the modes live in this one instance.
struct kept_modes {
    bool at_terminal = false;
    termios modes{};
};

kept_modes kept;

} // namespace

namespace ox {

void take_terminal_modes() {
    kept.at_terminal = tcgetattr(STDIN_FILENO, &kept.modes) == 0;
}

void keep_terminal_modes(int status) {
    if (!kept.at_terminal)
        return;
    // Output the program left queued goes out first, under the modes it was written for.
    if (WIFSIGNALED(status))
        tcsetattr(STDIN_FILENO, TCSADRAIN, &kept.modes);
    else
        tcgetattr(STDIN_FILENO, &kept.modes);
}

} // namespace ox
