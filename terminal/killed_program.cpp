// killed_program.cpp - one line at the terminal for a program that a signal ended.
//
// Without it a program that crashed or was killed leaves only a new prompt, and the user
// cannot tell it from one that ended well. Off a terminal nothing is written, so a file or
// a pipe that gets the shell's messages gets exactly the lines it always got.
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "liboxx/liboxx.h"
#include "terminal/killed_program.h"

namespace ox {

void name_killing_signal(int status) {
    if (!WIFSIGNALED(status))
        return;
    int signal = WTERMSIG(status);
    if (signal == SIGINT || signal == SIGPIPE)
        return;
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))
        return;
    ox_eprintf("%s%s\n", strsignal(signal), WCOREDUMP(status) ? " (core dumped)" : "");
}

} // namespace ox
