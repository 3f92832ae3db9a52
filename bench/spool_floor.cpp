// spool_floor.cpp - the least a sequential pipeline can spend to hand a file to `wc -c`.
//
//   tansy_spool_floor FILE
//
// The shell runs the commands of a pipeline one after another, so the first command's
// output must be stored whole before the next command starts. This program does only that,
// for `cat FILE | wc -c`: it copies FILE into an unnamed file in $TMPDIR (else /tmp), as the
// shell's spool holds it, rewinds it, and starts `wc -c` with that file on its standard
// input. The shell's time on the same workload, divided by this one, is what its relay and
// the programs' starts cost beyond storing the bytes and reading them back.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "spool_steps.h"

namespace {

using spool_steps::fail;

// Copies everything from `from` to `to` through one buffer, as a program writes its output.
bool copy(int from, int to) {
    static char buf[128 << 10];
    for (;;) {
        ssize_t got = read(from, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t at = 0; at < got;) {
            ssize_t put = write(to, buf + at, static_cast<size_t>(got - at));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            at += put;
        }
    }
}

} // namespace

int main(int ac, char **av) {
    if (ac != 2) {
        std::fprintf(stderr, "usage: tansy_spool_floor FILE\n");
        return 2;
    }
    int spool = spool_steps::spool_file();
    if (spool < 0)
        return fail("spool");
    int in = open(av[1], O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(av[1]);
    if (!copy(in, spool))
        return fail("copy");
    close(in);
    return spool_steps::count_spool(spool);
}
