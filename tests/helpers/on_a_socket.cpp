// on_a_socket.cpp - runs a program whose standard input is a socket that carries what this
// program's own standard input holds.
//
// `on_a_socket PROGRAM ARGS...`: a process of its own (not a child of PROGRAM) copies
// standard input into one end of a socket pair and then closes it; PROGRAM is started in
// this process with the other end as its standard input, so that a shell reads a socket
// rather than a pipe or a file.
#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Copies standard input into fd until it ends.
void copy_into(int fd) {
    char buf[4096];
    for (;;) {
        ssize_t n = read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(fd, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return;
            done += w;
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::perror("on_a_socket: socketpair");
        return 1;
    }
    pid_t first = fork();
    if (first < 0) {
        std::perror("on_a_socket: fork");
        return 1;
    }
    if (first == 0) {
        // The copier leaves at once so that the one doing the copying is nobody's child
        // here, and holds nothing of the program's output.
        if (fork() != 0)
            _exit(0);
        close(1);
        close(2);
        close(ends[1]);
        copy_into(ends[0]);
        _exit(0);
    }
    waitpid(first, nullptr, 0);
    close(ends[0]);
    if (dup2(ends[1], 0) != 0) {
        std::perror("on_a_socket: dup2");
        return 1;
    }
    execv(argv[1], argv + 1);
    std::perror("on_a_socket: exec");
    return 127;
}
