// pipe_peek.cpp - the bytes waiting in a pipe on standard input, seen before they are read.
//
// From a pipe the shell may take no byte that it does not use: a program it starts next must
// find all the rest, and a pipe cannot be given bytes back. Reading a byte at a time keeps
// that, at one system call a byte. When standard input is a pipe the shell instead copies
// what is waiting in it with tee(2) into a pipe of its own, reads that copy, decides from it
// how many bytes the line uses, and then reads exactly those from standard input at once.
// The copy stays true for as long as only the shell reads standard input, so one copy
// serves line after line; it is forgotten whenever another reader may take bytes (the
// reader is synced before a program runs), and whenever the bytes read are not the ones it
// showed (another process read the pipe meanwhile), in which case the bytes read are used
// as they are. Anything tee refuses (a socket, a device) is read a byte at a time.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input/pipe_peek.h"
#include "input/typeahead.h"
#include "support/unique_fd.h"

namespace ox::reader_parts {

namespace {

// The most copied at once: what a pipe holds by default. A copy after a sync starts small,
// since a program may run after every line, and grows each time one is used up.
constexpr std::size_t most_copied = 65536;
constexpr std::size_t first_copied = 4096;

// The copy of what is waiting. readline's callbacks take no context, so this is the one
// instance, reached only through the functions below.
struct pipe_peek {
    enum { untried, usable, refused } state = untried;
    unique_fd read_end; // the shell's own pipe, close-on-exec, made on first use
    unique_fd write_end;
    unsigned char copy[most_copied];
    std::size_t pos = 0; // copy[pos, end) are the first bytes standard input still holds
    std::size_t end = 0;
    std::size_t next_size = first_copied;
};

pipe_peek peek;

// Standard input is a pipe and the shell's own pipe is made: true; else it is refused.
bool make_usable() {
    if (peek.state == pipe_peek::untried) {
        struct stat st;
        int fds[2];
        if (fstat(STDIN_FILENO, &st) == 0 && S_ISFIFO(st.st_mode) && pipe2(fds, O_CLOEXEC) == 0) {
            peek.read_end.reset(fds[0]);
            peek.write_end.reset(fds[1]);
            peek.state = pipe_peek::usable;
        } else {
            peek.state = pipe_peek::refused;
        }
    }
    return peek.state == pipe_peek::usable;
}

// Gives up looking: from now on every byte is read alone.
void refuse() {
    peek.read_end.reset();
    peek.write_end.reset();
    peek.state = pipe_peek::refused;
    peek.pos = peek.end = 0;
}

// Copies anew what is waiting, once the last copy is used up: the count copied, 0 when
// nothing is waiting (or the pipe has ended), -1 when the pipe cannot be looked at now.
ssize_t copy_waiting() {
    ssize_t n;
    while ((n = tee(STDIN_FILENO, peek.write_end.get(), peek.next_size, SPLICE_F_NONBLOCK)) < 0 &&
           errno == EINTR) {
    }
    if (n < 0) {
        if (errno == EAGAIN)
            return 0;
        if (errno == EINVAL)
            refuse();
        return -1;
    }
    if (n == 0)
        return 0;
    // The shell's pipe holds exactly what tee put there and must be emptied of it, or the
    // next copy would begin with stale bytes.
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(n)) {
        ssize_t r = read(peek.read_end.get(), peek.copy + got, static_cast<std::size_t>(n) - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            refuse();
            return -1;
        }
        got += static_cast<std::size_t>(r);
    }
    peek.pos = 0;
    peek.end = got;
    if (peek.next_size < most_copied)
        peek.next_size *= 2;
    return n;
}

} // namespace

ssize_t peek_take_run(unsigned char *into, std::size_t room, bool (*inserts)(unsigned char)) {
    if (!make_usable())
        return not_peeked;
    std::size_t taken = 0;
    bool ended = false; // the byte after the run is taken
    while (!ended && taken < room) {
        if (peek.pos == peek.end) {
            ssize_t n = copy_waiting();
            if (n < 0 && taken == 0)
                return not_peeked;
            if (n <= 0)
                break;
        }
        const unsigned char *seen = peek.copy + peek.pos;
        std::size_t count = 0;
        std::size_t most = peek.end - peek.pos < room - taken ? peek.end - peek.pos : room - taken;
        while (count < most && !ended)
            ended = !inserts(seen[count++]);
        ssize_t n = typeahead_read(into + taken, count);
        if (n <= 0) {
            peek_forget();
            break;
        }
        bool as_seen =
            static_cast<std::size_t>(n) == count && std::memcmp(into + taken, seen, count) == 0;
        taken += static_cast<std::size_t>(n);
        if (!as_seen) {
            // Another reader took bytes between the copy and the read: what was read is the
            // shell's now, and the copy no longer shows the front of the pipe.
            peek_forget();
            break;
        }
        peek.pos += count;
    }
    return static_cast<ssize_t>(taken);
}

void peek_passed(const unsigned char *bytes, std::size_t count) {
    if (peek.pos == peek.end)
        return;
    if (count <= peek.end - peek.pos && std::memcmp(peek.copy + peek.pos, bytes, count) == 0)
        peek.pos += count;
    else
        peek_forget();
}

void peek_forget() {
    peek.pos = peek.end = 0;
    peek.next_size = first_copied;
}

} // namespace ox::reader_parts
