// pwd.h - the working-directory query that pwd, cd and the prompt share.
#ifndef OX_BUILTIN_PWD_H
#define OX_BUILTIN_PWD_H

#include <cstddef>

namespace ox {

// Paths of this many bytes or more, terminator included, count as unreadable.
constexpr std::size_t pwd_buffer_size = 4096;

// Reads the working directory into path, which has room for pwd_buffer_size bytes, and
// returns true; false after writing "Error getcwd" and a newline to fd. Nothing is
// allocated, so the prompt can be built before every line without the heap.
bool working_directory(char *path, int fd);

} // namespace ox

#endif
