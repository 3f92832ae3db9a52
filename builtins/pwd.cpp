// pwd.cpp - the builtin pwd and the working-directory query behind it.
//
// The query serves the prompt as well as pwd and cd, so it reports an unreadable directory
// on whichever descriptor its caller names: standard error for the prompt, the command's
// output for the builtins. It reads the path into the caller's buffer, on the stack, and
// get_pwd copies only the path's own bytes to the heap: the prompt asks before every line,
// and a heap block of the whole buffer size, zeroed each time, cost more than the rest of
// a short line's work.
#include <cstring>
#include <unistd.h>

#include "builtins/output.h"
#include "builtins/pwd.h"
#include "tansy.h"

namespace ox {

// getcwd terminates what it writes and refuses a path that does not fit, so the buffer
// needs no zeroing.
bool working_directory(char *path, int fd) {
    if (getcwd(path, pwd_buffer_size))
        return true;
    ox_putendl_fd("Error getcwd", fd);
    return false;
}

} // namespace ox

// Returns the working directory as a fresh text that the caller releases, or null after
// writing "Error getcwd" and a newline to fd. Running out of memory for the text is
// reported as such on standard error instead.
char *get_pwd(int fd) {
    char path[ox::pwd_buffer_size];
    if (!ox::working_directory(path, fd))
        return nullptr;
    char *copy = ox_strdup(path);
    if (!copy)
        ox_eprintf("tansy: malloc failed\n");
    return copy;
}

// Writes the working directory and a newline to fd and returns 0; returns 1 when it
// cannot be read, after "Error getcwd" and a newline on fd, or when fd refuses the
// output, after its message.
int pwd(int fd) {
    char path[ox::pwd_buffer_size];
    if (!ox::working_directory(path, fd))
        return 1;
    // A path that getcwd accepted leaves at least its terminator's byte free in the
    // buffer, so the newline fits in place and path and newline leave in one write.
    size_t len = std::strlen(path);
    path[len] = '\n';
    return ox::builtin_write("pwd", fd, path, len + 1);
}
