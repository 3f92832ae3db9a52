// typeahead.cpp - standard input read without reading ahead, and readline's typeahead question.
//
// Anything but a regular file (a pipe, a socket, a device) is read one byte at a time, the
// most the shell may take from it blind: a program it starts next must find every byte the
// shell has not used. Only where the bytes are known beforehand (pipe_peek.cpp) are more
// read at once. readline asks, before it shows a line, whether more input is
// waiting; it inserts the bytes already waiting in one go and shows the line once, and that
// decides what it echoes. The answer here is the one select with readline's time-out would
// give, but a run of waiting bytes costs one question of the kernel rather than one a byte.
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <readline/readline.h>

#include "input/typeahead.h"

namespace ox::reader_parts {

namespace {

// Bytes the kernel last said were waiting and that have not been read since. readline's
// callbacks take no context, so this is the one count, reached only through the functions
// below.
std::size_t waiting = 0;

// Blocks until standard input has something to read, for a descriptor that another
// process left in non-blocking mode.
void wait_readable() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

} // namespace

ssize_t typeahead_read(unsigned char *into, std::size_t count) {
    for (;;) {
        ssize_t n = read(STDIN_FILENO, into, count);
        if (n > 0)
            waiting =
                waiting > static_cast<std::size_t>(n) ? waiting - static_cast<std::size_t>(n) : 0;
        if (n >= 0)
            return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            wait_readable();
        else if (errno != EINTR)
            return -1;
    }
}

ssize_t typeahead_byte(unsigned char *byte) {
    return typeahead_read(byte, 1);
}

bool typeahead_known_waiting() {
    if (waiting > 0)
        return true;
    int count = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &count) == 0 && count > 0)
        waiting = static_cast<std::size_t>(count);
    return waiting > 0;
}

// The kernel is asked first how much is waiting, which answers a run of waiting bytes
// without a wait.
bool typeahead_waits_for_input() {
    if (typeahead_known_waiting())
        return true;
    int us = rl_set_keyboard_input_timeout(-1);
    timespec limit{us / 1000000, (us % 1000000) * 1000L};
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ppoll(&p, 1, &limit, nullptr) > 0 && (p.revents & POLLNVAL) == 0;
}

void typeahead_forget() {
    waiting = 0;
}

} // namespace ox::reader_parts
