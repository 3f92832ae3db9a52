// history_cut.cpp - cutting the history file to its newest lines.
//
// A cut rewrites the whole file, and a file rewritten in place is half written for a while
// and lost whole if the disk fills on the way. So the newest lines go into a file of their
// own in the same directory, made by this session alone (the caller holds the lock, and the
// directory is closed to others), and only a file written whole and on the disk replaces the
// old one, by a rename, which readers see at once or not at all. A short write, a full disk
// or a failed flush leaves the old file untouched.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include "liboxx/liboxx.h"
#include "support/unique_fd.h"
#include "support/unique_text.h"
#include "terminal/history_cut.h"

namespace {

// Writes every byte of both parts. 0, or the error.
int write_both(int fd, std::string_view first, std::string_view second) {
    iovec parts[2] = {{const_cast<char *>(first.data()), first.size()},
                      {const_cast<char *>(second.data()), second.size()}};
    return ox_writev_all(fd, parts, 2) == first.size() + second.size() ? 0 : errno;
}

} // namespace

namespace ox {

std::string_view newest_lines(std::string_view text, std::size_t keep) {
    if (keep == 0)
        return {text.data() + text.size(), 0};
    std::size_t at = text.size();
    // A last line without its newline counts as a line.
    if (at > 0 && text[at - 1] == '\n')
        --at;
    for (std::size_t seen = 0; at > 0; --at)
        if (text[at - 1] == '\n' && ++seen == keep)
            return {text.data() + at, text.size() - at};
    return text;
}

int cut_history(int dir, const char *name, std::string_view old, std::string_view added,
                std::size_t keep, struct stat &st) {
    unique_text temp(ox_strmerger(2, name, ".cut"));
    if (!temp)
        return ENOMEM;
    // Under the lock no other session is cutting: a file by that name is what a session
    // killed in the middle of a cut left behind.
    unlinkat(dir, temp.get(), 0);
    unique_fd fd(
        openat(dir, temp.get(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return errno;
    int err = write_both(fd.get(), newest_lines(old, keep), added);
    if (err == 0 && fsync(fd.get()) != 0)
        err = errno;
    if (err == 0 && fstat(fd.get(), &st) != 0)
        err = errno;
    if (err == 0 && close(fd.release()) != 0)
        err = errno;
    if (err == 0 && renameat(dir, temp.get(), dir, name) != 0)
        err = errno;
    if (err != 0)
        unlinkat(dir, temp.get(), 0);
    return err;
}

} // namespace ox
