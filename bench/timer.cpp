// timer.cpp - runs one program on a workload and reports its wall time and peak memory.
//
//   tansy_bench_timer [-n COUNT] [-t SECONDS] [-l LINES] [-p] -i IN -o OUT -e ERR -- PROGRAM
//   ARGS...
//
// The program starts COUNT times in a row (default 1), each time with standard input read
// from IN and standard output and error written to OUT and ERR (both emptied first). With
// -p, standard input is a pipe that a child of the timer fills from IN, as fast as the
// program takes it, so that the program reads a pipe rather than a file. For each
// start one line goes to standard output: "wall_ns maxrss_kib status", where status is the
// exit status, "sig N" for a signal, or "timeout" after SECONDS (default 300) had passed and
// the program's process group was killed. The peak memory is what wait4 reports, the largest
// resident set of the program and of the children it waited for.
//
// With -l, standard output goes through a pipe that the timer copies into OUT, and every
// LINES newlines it prints "lap N ns": the time since the start at which the N-th line came
// out. The laps show whether a program's lines cost more the longer it has been reading.
//
// Timing in a small C++ program rather than in the script keeps the script's own start-up
// cost out of measurements that are themselves well under a millisecond.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Options {
    long count = 1;
    long timeout_s = 300;
    long lap = 0;
    bool pipe_in = false;
    const char *in = nullptr;
    const char *out = nullptr;
    const char *err = nullptr;
    char **argv = nullptr;
};

int usage() {
    std::fprintf(stderr, "usage: tansy_bench_timer [-n COUNT] [-t SECONDS] [-l LINES] [-p] -i IN "
                         "-o OUT -e ERR -- PROGRAM ARGS...\n");
    return 2;
}

bool parse(int ac, char **av, Options &o) {
    int opt;
    while ((opt = getopt(ac, av, "+n:t:l:pi:o:e:")) != -1) {
        switch (opt) {
        case 'n':
            o.count = std::strtol(optarg, nullptr, 10);
            break;
        case 't':
            o.timeout_s = std::strtol(optarg, nullptr, 10);
            break;
        case 'l':
            o.lap = std::strtol(optarg, nullptr, 10);
            break;
        case 'p':
            o.pipe_in = true;
            break;
        case 'i':
            o.in = optarg;
            break;
        case 'o':
            o.out = optarg;
            break;
        case 'e':
            o.err = optarg;
            break;
        default:
            return false;
        }
    }
    if (optind >= ac || o.in == nullptr || o.out == nullptr || o.err == nullptr || o.count < 1)
        return false;
    o.argv = av + optind;
    return true;
}

long long now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Waits for pid until the deadline; SIGCHLD is blocked, so sigtimedwait sees it pending.
// Returns false when the deadline passed first.
bool wait_until(pid_t pid, long long deadline_ns, int &status, rusage &ru) {
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    for (;;) {
        pid_t got = wait4(pid, &status, WNOHANG, &ru);
        if (got == pid)
            return true;
        long long left = deadline_ns - now_ns();
        if (left <= 0)
            return false;
        timespec ts{static_cast<time_t>(left / 1000000000LL),
                    static_cast<long>(left % 1000000000LL)};
        sigtimedwait(&chld, nullptr, &ts);
    }
}

// Copies the program's output from the pipe into the file until the pipe ends or the
// deadline passes, printing a lap every `lap` newlines. Returns false on the deadline.
bool copy_laps(int from, int to, long lap, long long start, long long deadline_ns) {
    char buf[65536];
    long lines = 0;
    for (;;) {
        long long left = deadline_ns - now_ns();
        if (left <= 0)
            return false;
        pollfd p{from, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left / 1000000 + 1)) <= 0)
            continue;
        ssize_t n = read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        long long at = now_ns() - start;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n' && ++lines % lap == 0)
                std::printf("lap %ld %lld\n", lines, at);
        }
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(to, buf + off, static_cast<size_t>(n - off));
            if (w <= 0)
                return true;
            off += w;
        }
    }
}

// Starts a child that copies the file at path into the write end of a fresh pipe and
// returns the read end, or -1. The child ends when the file is copied or the reader is gone.
int start_feeder(const char *path, pid_t &feeder) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("tansy_bench_timer: pipe");
        return -1;
    }
    feeder = fork();
    if (feeder < 0) {
        std::perror("tansy_bench_timer: fork");
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (feeder == 0) {
        signal(SIGPIPE, SIG_DFL);
        close(fds[0]);
        int in = open(path, O_RDONLY);
        char buf[65536];
        ssize_t n;
        while (in >= 0 && (n = read(in, buf, sizeof buf)) > 0) {
            for (ssize_t off = 0; off < n;) {
                ssize_t w = write(fds[1], buf + off, static_cast<size_t>(n - off));
                if (w <= 0)
                    _exit(1);
                off += w;
            }
        }
        _exit(0);
    }
    close(fds[1]);
    return fds[0];
}

void stop_feeder(pid_t feeder) {
    if (feeder > 0) {
        kill(feeder, SIGKILL);
        waitpid(feeder, nullptr, 0);
    }
}

// One start of the program; prints its result line. Returns false when it could not start.
bool run_once(const Options &o) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    pid_t feeder = -1;
    int feed = -1;
    if (o.pipe_in) {
        feed = start_feeder(o.in, feeder);
        if (feed < 0)
            return false;
        posix_spawn_file_actions_adddup2(&fa, feed, 0);
    } else {
        posix_spawn_file_actions_addopen(&fa, 0, o.in, O_RDONLY, 0);
    }
    int pipefd[2] = {-1, -1};
    if (o.lap > 0) {
        if (pipe2(pipefd, O_CLOEXEC) != 0) {
            std::perror("tansy_bench_timer: pipe");
            stop_feeder(feeder);
            return false;
        }
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, o.out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&fa, 2, o.err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that a time-out also ends the children it started. The
    // child gets SIGCHLD back unblocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

    long long start = now_ns();
    pid_t pid;
    int rc = posix_spawnp(&pid, o.argv[0], &fa, &attr, o.argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (pipefd[1] >= 0)
        close(pipefd[1]);
    if (feed >= 0)
        close(feed);
    if (rc != 0) {
        stop_feeder(feeder);
        std::fprintf(stderr, "tansy_bench_timer: %s: %s\n", o.argv[0], std::strerror(rc));
        if (pipefd[0] >= 0)
            close(pipefd[0]);
        return false;
    }
    long long deadline = start + o.timeout_s * 1000000000LL;
    bool done = true;
    if (pipefd[0] >= 0) {
        int out = open(o.out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        done = out >= 0 && copy_laps(pipefd[0], out, o.lap, start, deadline);
        if (out >= 0)
            close(out);
        close(pipefd[0]);
    }
    int status = 0;
    rusage ru{};
    done = done && wait_until(pid, deadline, status, ru);
    long long wall = now_ns() - start;
    if (!done) {
        kill(-pid, SIGKILL);
        stop_feeder(feeder);
        wait4(pid, &status, 0, &ru);
        std::printf("%lld %ld timeout\n", wall, ru.ru_maxrss);
        return true;
    }
    // Children that outlived the program must not spill into the next measurement.
    kill(-pid, SIGKILL);
    stop_feeder(feeder);
    if (WIFEXITED(status))
        std::printf("%lld %ld %d\n", wall, ru.ru_maxrss, WEXITSTATUS(status));
    else
        std::printf("%lld %ld sig %d\n", wall, ru.ru_maxrss, WTERMSIG(status));
    return true;
}

} // namespace

int main(int ac, char **av) {
    Options o;
    if (!parse(ac, av, o))
        return usage();
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, nullptr);
    for (long i = 0; i < o.count; ++i) {
        if (!run_once(o))
            return 1;
        std::fflush(stdout);
    }
    return 0;
}
