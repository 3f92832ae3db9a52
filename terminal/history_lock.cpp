// history_lock.cpp - opening and locking the history file.
//
// Sessions append to the history file and now and then cut it to its newest lines, which
// writes a new file and renames it over the old one. Both happen under an exclusive flock
// on the file, so a cut never drops a line that another session is appending and two
// appends never mix. A session that waited for the lock while a cut replaced the file holds
// a lock on a file that no name leads to any more: it lets that go and takes the new one,
// so its lines land in the file that stays. The file is checked after it is open, on the
// descriptor, so that no file swapped in between a check and the open is ever written; and
// it is opened without following a link and without waiting, so that neither a link nor a
// FIFO put in its place leads anywhere.
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

} // namespace

namespace ox {

locked_history lock_history(int dir, const char *name, bool write) {
    int flags =
        O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (write ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY);
    for (;;) {
        locked_history h;
        h.fd.reset(openat(dir, name, flags, 0600));
        if (!h.fd)
            return failed(history_fault::error, errno);
        if (fstat(h.fd.get(), &h.st) != 0)
            return failed(history_fault::error, errno);
        if (!S_ISREG(h.st.st_mode))
            return failed(history_fault::not_regular);
        if (h.st.st_uid != geteuid())
            return failed(history_fault::not_owned);
        if ((h.st.st_mode & (S_IRWXG | S_IRWXO) & ~(S_IXGRP | S_IXOTH)) != 0)
            return failed(history_fault::open_to_others);
        while (flock(h.fd.get(), write ? LOCK_EX : LOCK_SH) != 0)
            if (errno != EINTR)
                return failed(history_fault::error, errno);
        struct stat named {};
        if (fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, h.st)) {
            // The size and times as they are now, after the writes made while it waited.
            if (fstat(h.fd.get(), &h.st) != 0)
                return failed(history_fault::error, errno);
            return h;
        }
    }
}

} // namespace ox
