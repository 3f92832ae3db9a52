// relay_floor.cpp - the least a sequential pipeline that gives its writer a real pipe can spend.
//
//   tansy_relay_floor FILE
//
// The shell gives a program that writes into a pipeline a pipe, moves what arrives into the
// spool file without a copy through user space, and starts the next command on the spool
// once the program has ended. This program does only that, for `cat FILE | wc -c`: it
// starts `cat FILE` on a 1 MiB pipe, splices what arrives through a pipe of its own into an
// unnamed file in $TMPDIR (else /tmp), waits for cat, rewinds the file and starts `wc -c` on
// it. Beside the spool floor (bench/spool_floor.cpp, which copies FILE itself), it shows
// what the writer's pipe costs in itself: cat's copy into the pipe, and the one into the
// file, which run at the same time. No limit is kept and nothing is checked.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "spool_steps.h"

namespace {

using spool_steps::fail;

constexpr int pipe_size = 1 << 20;

// A close-on-exec pipe of pipe_size where the system allows, or false.
bool open_pipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    (void)fcntl(ends[1], F_SETPIPE_SZ, pipe_size);
    return true;
}

// Moves everything from the pipe `from` into `file` through the pipe `inner`.
bool splice_all(int from, const int inner[2], int file) {
    for (;;) {
        ssize_t got = splice(from, nullptr, inner[1], nullptr, pipe_size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        while (got > 0) {
            ssize_t put = splice(inner[0], nullptr, file, nullptr, static_cast<size_t>(got), 0);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            got -= put;
        }
    }
}

} // namespace

int main(int ac, char **av) {
    if (ac != 2) {
        std::fprintf(stderr, "usage: tansy_relay_floor FILE\n");
        return 2;
    }
    int spool = spool_steps::spool_file();
    if (spool < 0)
        return fail("spool");
    int writer[2];
    int inner[2];
    if (!open_pipe(writer) || !open_pipe(inner))
        return fail("pipe");
    char cat[] = "cat";
    char *cat_args[] = {cat, av[1], nullptr};
    pid_t pid = spool_steps::start(cat_args, -1, writer[1]);
    if (pid < 0)
        return fail("cat");
    close(writer[1]);
    if (!splice_all(writer[0], inner, spool))
        return fail("splice");
    if (spool_steps::wait_for(pid) != 0)
        return fail("cat");
    return spool_steps::count_spool(spool);
}
