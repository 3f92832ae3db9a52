// history_lock.cpp - opening and locking the history file.
//
// Sessions append to the history file and now and then cut it to its newest lines, which
// writes a new file and renames it over the old one. Both happen under an exclusive flock
// on the file, so a cut never drops a line that another session is appending and two
// appends never mix. A session that waited for the lock while a cut replaced the file holds
// a lock on a file that no name leads to any more: it lets that go and takes the new one,
// so its lines land in the file that stays. The file is checked on what the name stands for
// once the lock is held, so that no file swapped in after a check is ever written; and it is
// opened without following a link and without waiting, so that neither a link nor a FIFO
// put in its place leads anywhere. A session keeps the descriptor between its lines, which
// spares every line the opening of the file.
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "terminal/history_lock.h"

namespace {

ox::locked_history failed(ox::history_fault fault, int err = 0) {
    ox::locked_history none;
    none.fault = fault;
    none.err = err;
    return none;
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks fd, through interruptions. 0, or the error.
int lock(int fd, bool write) {
    while (flock(fd, write ? LOCK_EX : LOCK_SH) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

} // namespace

namespace ox {

locked_history lock_history(int dir, const char *name, bool write, locked_history held) {
    int flags =
        O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (write ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY);
    struct stat opened = held.st;
    unique_fd fd = std::move(held.fd);
    for (;;) {
        if (!fd) {
            fd.reset(openat(dir, name, flags, 0600));
            if (!fd)
                return failed(history_fault::error, errno);
            if (fstat(fd.get(), &opened) != 0)
                return failed(history_fault::error, errno);
            if (!S_ISREG(opened.st_mode))
                return failed(history_fault::not_regular);
        }
        if (int err = lock(fd.get(), write); err != 0)
            return failed(history_fault::error, err);
        locked_history h;
        if (fstatat(dir, name, &h.st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return failed(history_fault::error, errno);
            fd.reset();
            continue;
        }
        if (!same_file(h.st, opened)) {
            fd.reset();
            continue;
        }
        if (h.st.st_uid != geteuid())
            return failed(history_fault::not_owned);
        if ((h.st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0)
            return failed(history_fault::open_to_others);
        h.fd = std::move(fd);
        return h;
    }
}

void unlock_history(locked_history &file) {
    if (flock(file.fd.get(), LOCK_UN) != 0)
        file.fd.reset();
}

} // namespace ox
