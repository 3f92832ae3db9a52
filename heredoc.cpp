// heredoc.cpp - reading a here-document into a spool.
//
// The lines behind the "> " prompt are collected before the command that reads them
// exists, so they go into a spool (an unnamed temporary file) rather than a pipe: a
// document of any size fits and the shell never waits for a reader. The lines are taken
// exactly as typed and stay out of the history. A document that cannot be kept is still
// read up to its delimiter, so that none of its lines is ever taken for a command.
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <sys/uio.h>

#include <readline/readline.h>

#include "spool.h"
#include "tansy.h"
#include "unique_text.h"

namespace {

// Appends line and a newline to fd, in one system call when the file system takes it all
// at once. False when the spool refuses the bytes (a full file system, for one).
bool put_line(int fd, std::string_view line) {
    char newline = '\n';
    iovec parts[2] = {{const_cast<char *>(line.data()), line.size()}, {&newline, 1}};
    int first = 0;

    while (first < 2) {
        ssize_t written = ::writev(fd, parts + first, 2 - first);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        auto left = static_cast<size_t>(written);
        while (first < 2 && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            first++;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return true;
}

// Reads lines up to the one equal to stop, or to the end of input, writing each into fd
// while fd is usable. True when every line reached fd; false when fd was -1 or a write
// failed, the remaining lines having been read and dropped all the same.
bool read_document(int fd, const char *stop) {
    bool kept = fd >= 0;

    for (char *raw = readline("> "); raw; raw = readline("> ")) {
        ox::unique_text line(raw);
        if (ox_strcmp(line.get(), stop) == 0)
            break;
        if (kept)
            kept = put_line(fd, line.get());
    }
    return kept;
}

} // namespace

// Reads the document that ends at the line stop and returns a descriptor that reads it
// from its first byte; the caller owns it. -1 when the document could not be kept.
int ox_heredoc(const char *stop) {
    ox::unique_fd spool = ox::spool_open();

    if (!read_document(spool.get(), stop) || !ox::spool_rewind(spool.get())) {
        ox_eprintf("tansy: pipe failed\n");
        return -1;
    }
    return spool.release();
}
