// pwd.cpp - the builtin pwd and the working-directory query behind it.
//
// get_pwd serves the prompt as well as pwd and cd, so it reports an unreadable directory
// on whichever descriptor its caller names: standard error for the prompt, the command's
// output for the builtins.
#include <cstring>
#include <unistd.h>

#include "builtins/output.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace {

// Paths of this many bytes or more, terminator included, count as unreadable.
constexpr size_t pwd_buffer_size = 4096;

} // namespace

// Returns the working directory as a fresh text (a zero-filled buffer of pwd_buffer_size
// bytes that the caller releases), or null after writing "Error getcwd" and a newline to
// fd. Running out of memory for the buffer is reported as such on standard error instead.
char *get_pwd(int fd) {
    ox::unique_text path(static_cast<char *>(ox_calloc(pwd_buffer_size, 1)));
    if (!path) {
        ox_eprintf("tansy: malloc failed\n");
        return nullptr;
    }
    if (!getcwd(path.get(), pwd_buffer_size)) {
        ox_putendl_fd("Error getcwd", fd);
        return nullptr;
    }
    return path.release();
}

// Writes the working directory and a newline to fd and returns 0; returns 1 when it
// cannot be read, get_pwd having said so, or when fd refuses the output, after its message.
int pwd(int fd) {
    ox::unique_text path(get_pwd(fd));
    if (!path)
        return 1;
    // A path that getcwd accepted leaves at least its terminator's byte free in the
    // buffer, so the newline fits in place and path and newline leave in one write.
    size_t len = std::strlen(path.get());
    path.get()[len] = '\n';
    return ox::builtin_write("pwd", fd, path.get(), len + 1);
}
