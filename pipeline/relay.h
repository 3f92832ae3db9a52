// relay.h - carries a program's output from its pipe into the spool of the next command.
//
// A program that writes into a pipeline gets a real pipe for its standard output, so that
// it meets SIGPIPE or EPIPE, as it would with any reader that quits, when its spool can take
// no more. The shell moves what arrives into the spool while the program runs.
#ifndef TANSY_PIPELINE_RELAY_H
#define TANSY_PIPELINE_RELAY_H

#include "support/unique_fd.h"

namespace ox {

// A pipe for a program's output: read is the shell's end, write the program's.
struct relay_pipe {
    unique_fd read;
    unique_fd write;
};

// A pipe whose both ends are close-on-exec, enlarged where the system allows so that the
// writer is woken less often. False when no pipe can be had.
bool relay_open(relay_pipe &pipe);

// Moves everything that arrives on from into the spool until every holder of the pipe's
// write end has closed it. When the spool takes no more, the pipe is closed at once, so the
// writer is cut off as by a reader that quits, and one line naming the program (name) and
// the cause is written. The caller has closed its copy of the write end, and waits for the
// program once this returns.
void relay_output(unique_fd from, int spool_fd, const char *name);

} // namespace ox

#endif
