// spool_steps.h - the steps the two floors of `cat FILE | wc -c` share: the unnamed file in
// $TMPDIR that stands for the shell's spool, and starting and waiting for a command.
//
// Plain C library calls only, so that a floor loads no more than it measures.
#ifndef TANSY_BENCH_SPOOL_STEPS_H
#define TANSY_BENCH_SPOOL_STEPS_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace spool_steps {

// Says what failed and gives the floor's failing status.
inline int fail(const char *what) {
    std::perror(what);
    return 2;
}

// An unnamed file in $TMPDIR (else /tmp), as the shell's spool is, or -1.
inline int spool_file() {
    const char *tmpdir = std::getenv("TMPDIR");
    return open(tmpdir && *tmpdir ? tmpdir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// Starts argv, found through PATH, with `in` as its standard input and `out` as its
// standard output (-1: the caller's own): the child's pid, or -1.
inline pid_t start(char *const argv[], int in, int out) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&fa, in, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&fa, out, 1);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, argv[0], &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    return error == 0 ? pid : -1;
}

// Waits for pid: its exit status, or 2 when it did not exit.
inline int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return fail("waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// Rewinds the spool and runs `wc -c` on it: wc's status, or 2.
inline int count_spool(int spool) {
    if (lseek(spool, 0, SEEK_SET) != 0)
        return fail("lseek");
    char wc[] = "wc", dash_c[] = "-c";
    char *args[] = {wc, dash_c, nullptr};
    pid_t pid = start(args, spool, -1);
    if (pid < 0)
        return fail("wc");
    return wait_for(pid);
}

} // namespace spool_steps

#endif
