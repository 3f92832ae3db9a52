// ox_held_output.cpp - output that waits for the library's next write.
//
// The shell's line editor echoes each line it reads from a file, and the command on that
// line usually writes next, to the same descriptor. Held here, the echo leaves together
// with that write, in one system call instead of two. Every writer of the library sends
// what is held before its own first byte, so the bytes on every descriptor, and their
// order across descriptors, stay exactly as if nothing had been held. The one block held
// is the library's state, reached only through the routines below.
#include <cstring>
#include <sys/uio.h>

#include "libox.h"

namespace {

// At most this much waits: a long run of output with no write of the library between (the
// echo of a long here-document) goes out in pieces, and the block needs no allocation.
constexpr size_t held_most = 65536;

struct held_output {
    int fd = -1;
    size_t len = 0;
    char data[held_most];
};

held_output held;

} // namespace

extern "C" {

int ox_hold_output(int fd, const char *buf, size_t len) {
    if (held.len > 0 && (held.fd != fd || held.len + len > held_most))
        ox_release_output();
    if (len > held_most)
        return -1;
    std::memcpy(held.data + held.len, buf, len);
    held.len += len;
    held.fd = fd;
    return 0;
}

size_t ox_release_output_with(int fd, const char *buf, size_t len) {
    if (held.len == 0)
        return 0;
    size_t kept = held.len;
    held.len = 0;
    iovec parts[2] = {{held.data, kept}, {const_cast<char *>(buf), len}};
    if (held.fd != fd || len == 0) {
        ox_writev_all(held.fd, parts, 1);
        return 0;
    }
    size_t sent = ox_writev_all(fd, parts, 2);
    return sent > kept ? sent - kept : 0;
}

void ox_release_output(void) {
    ox_release_output_with(-1, nullptr, 0);
}

} // extern "C"
