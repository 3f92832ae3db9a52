// ox_write_all.cpp - writes a whole buffer to a descriptor.
//
// A pipe or terminal may take fewer bytes than offered, and a signal may interrupt the
// call before anything is written; both are resumed so that callers can treat the buffer
// as a single write. What the output hook holds back goes out first, in the same
// call when it is held for fd.
#include <cerrno>
#include <unistd.h>

#include "liboxx.h"

// Writes len bytes of buf to fd and returns 0. Returns -1 as soon as the descriptor
// refuses the data (an error other than an interruption, or a write that takes nothing),
// with an unknown part of buf already written.
int ox_write_all(int fd, const char *buf, size_t len) {
    size_t sent = ox_release_output_with(fd, buf, len);
    buf += sent;
    len -= sent;
    while (len > 0) {
        ssize_t n = write(fd, buf, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        buf += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}
