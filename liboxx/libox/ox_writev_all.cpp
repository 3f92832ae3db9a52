// ox_writev_all.cpp - writes several parts to a descriptor as one run of bytes.
//
// A file or pipe may take fewer bytes than offered, and a signal may interrupt the call;
// both are resumed, so the parts leave in as few system calls as the descriptor allows.
#include <cerrno>
#include <sys/uio.h>

#include "libox.h"

size_t ox_writev_all(int fd, struct iovec *parts, int count) {
    size_t sent = 0;
    for (;;) {
        // Empty parts take no call, so a call that writes nothing means a refusal.
        while (count > 0 && parts->iov_len == 0) {
            parts++;
            count--;
        }
        if (count == 0)
            break;
        ssize_t n = writev(fd, parts, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            break;
        }
        sent += static_cast<size_t>(n);
        auto taken = static_cast<size_t>(n);
        while (count > 0 && taken >= parts->iov_len) {
            taken -= parts->iov_len;
            parts++;
            count--;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char *>(parts->iov_base) + taken;
            parts->iov_len -= taken;
        }
    }
    return sent;
}
