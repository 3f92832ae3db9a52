// file.cpp - opening the files named by redirections, and the execute test.
//
// Each opener proves its descriptor at once with a transfer of zero bytes in the direction
// it was opened for, so that a directory (which opens for reading but cannot be read) is
// caught here rather than by the command. The message a user sees depends only on which of
// the two steps failed: the shell speaks of missing files on input and of permissions on
// output, whatever the system's reason was. No descriptor survives a failure.
//
// Every file is opened close-on-exec: a command gets its redirection only as its standard
// input or output, through dup2 (whose copy has no such flag), and no other program of the
// line, nor anything it leaves running, inherits the file on a spare descriptor.
#include <fcntl.h>
#include <unistd.h>

#include "tansy.h"

namespace {

constexpr mode_t new_file_mode = 0644;

int permission_denied(const char *path) {
    ox_eprintf("tansy: %s: Permission denied\n", path);
    return -1;
}

// Closes a descriptor that failed its probe. It was opened here, so it is ours to close
// even when it took one of the numbers 0 to 2 that the process had left free.
int refuse(int fd, const char *path) {
    ::close(fd);
    return permission_denied(path);
}

// Opens path for writing with extra_flags and probes it; the message is the same for a
// failed open and a failed probe.
int open_for_output(const char *path, int extra_flags) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | extra_flags, new_file_mode);
    char probe = 0;

    if (fd == -1)
        return permission_denied(path);
    if (::write(fd, &probe, 0) == -1)
        return refuse(fd, path);
    return fd;
}

} // namespace

// A descriptor open for reading on path, or -1 after the message.
int ox_file_is_readable(const char *path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    char probe = 0;

    if (fd == -1) {
        ox_eprintf("tansy: %s: No such file or directory\n", path);
        return -1;
    }
    if (::read(fd, &probe, 0) == -1)
        return refuse(fd, path);
    return fd;
}

// A descriptor open for writing on path, created if missing and emptied, or -1.
int ox_file_is_writable(const char *path) {
    return open_for_output(path, O_TRUNC);
}

// A descriptor open for writing at the end of path, created if missing, or -1.
int ox_file_is_appendable(const char *path) {
    return open_for_output(path, O_APPEND);
}

// 1 when path may be executed (or, for a directory, searched), else 0. Writes nothing.
int ox_file_is_executable(const char *path) {
    return ::access(path, X_OK) == 0 ? 1 : 0;
}
