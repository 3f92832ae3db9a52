// relay.cpp - moves a program's output from its pipe into the spool of the next command.
//
// The next command may start only once the program has ended and its pipe has reached its
// end, that is once every holder of the write end (a background child of the program
// included) has closed it. So the shell reads the pipe to its end and the runner waits for
// the program after: while the pipe is open the shell is always reading it, so the program
// never waits on the shell, and once the pipe is done, what is left is the program's own
// exit. Data
// moves with read and write through one buffer; measured on 256 MiB, this beat splice(2)
// into the spool, and a quarter of the pipe's size beat the whole pipe.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "liboxx/liboxx.h"
#include "pipeline/relay.h"
#include "pipeline/spool.h"
#include "support/unique_text.h"

namespace ox {

namespace {

// The pipe size asked for: the writer fills this much before it has to wait for the shell.
constexpr int relay_pipe_size = 1 << 20;
// What one read takes from the pipe at most.
constexpr size_t relay_chunk = 256 << 10;

// Moves what arrives on from into the spool until the pipe's end, a read error, or the
// first data the spool does not take, which is reported.
void drain(int from, spool_writer &spool, char *buf, const char *name) {
    for (;;) {
        ssize_t got = ::read(from, buf, relay_chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        if (!spool.append(std::string_view(buf, static_cast<size_t>(got)))) {
            spool.report_cut(name);
            return;
        }
    }
}

} // namespace

bool relay_open(relay_pipe &pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pipe.read.reset(ends[0]);
    pipe.write.reset(ends[1]);
    // A smaller pipe only costs more wake-ups, so a refusal is no failure.
    (void)::fcntl(ends[1], F_SETPIPE_SZ, relay_pipe_size);
    return true;
}

void relay_output(unique_fd from, int spool_fd, const char *name) {
    spool_writer spool(spool_fd);
    unique_text buf(static_cast<char *>(std::malloc(relay_chunk)));

    if (buf)
        drain(from.get(), spool, buf.get(), name);
    else
        ox_eprintf("tansy: malloc failed\n");
    // Closing the shell's end cuts off a writer that has more to say: it meets SIGPIPE or
    // EPIPE, as with any reader that quits.
    from.reset();
}

} // namespace ox
