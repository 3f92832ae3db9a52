// spool.cpp - unnamed temporary files that hold data until their reader runs.
//
// A spool is opened with O_TMPFILE, so it never has a name that another process could
// open, replace or race for; where the file system or kernel refuses O_TMPFILE, mkostemp
// makes a file of mode 0600 with a fresh name and the name is removed at once. Both the
// spool and its reader are close-on-exec: a command receives one only as its standard input
// or output, through dup2 (which gives the copy without the flag), and no other program of
// the line inherits a stray copy. They are also kept above 2, because the standard
// descriptors are never closed by their owners and a spool there would never be released.
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "spool.h"
#include "unique_text.h"

namespace ox {

namespace {

constexpr int lowest_spool_fd = 3;

// Moves fd above the standard descriptors if it landed on one of them, keeping it
// close-on-exec. Takes over fd; returns the descriptor to use, or -1.
int above_standard(int fd) {
    if (fd < 0 || fd >= lowest_spool_fd)
        return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest_spool_fd);
    ::close(fd);
    return moved;
}

// A file of mode 0600 under a fresh name in dir, unlinked before anyone else can learn
// the name. A file whose name cannot be removed is given up, so no name ever outlives
// this call.
int open_unlinked(const char *dir) {
    unique_text name(ox_strjoin(dir, "/tansy-spool-XXXXXX"));

    if (!name)
        return -1;
    int fd = ::mkostemp(name.get(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::unlink(name.get()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A spool in dir, or -1. Any refusal of O_TMPFILE (an old kernel reports EISDIR, a file
// system without support EOPNOTSUPP, some report other codes) leads to the named fallback;
// a directory that is missing or not writable makes that fail too.
int open_in(const char *dir) {
    int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

    if (fd < 0)
        fd = open_unlinked(dir);
    return above_standard(fd);
}

} // namespace

unique_fd spool_open() {
    const char *tmpdir = std::getenv("TMPDIR");

    if (tmpdir && *tmpdir) {
        unique_fd fd(open_in(tmpdir));
        if (fd)
            return fd;
    }
    return unique_fd(open_in("/tmp"));
}

// A duplicate shares the file offset with the writer, which is why the reader is rewound
// once the writer is done, before its command starts.
unique_fd spool_reader(int spool_fd) {
    if (spool_fd < 0)
        return unique_fd();
    return unique_fd(::fcntl(spool_fd, F_DUPFD_CLOEXEC, lowest_spool_fd));
}

bool spool_rewind(int spool_fd) {
    return spool_fd >= 0 && ::lseek(spool_fd, 0, SEEK_SET) == 0;
}

} // namespace ox
