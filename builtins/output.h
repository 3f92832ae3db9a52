// output.h - the checked output of the builtins.
#ifndef OX_BUILTIN_OUTPUT_H
#define OX_BUILTIN_OUTPUT_H

#include <cstddef>

namespace ox {

// Writes the len bytes of buf to a builtin's output descriptor fd. Returns 0 once they are
// written, and also for fd -1: a redirection that failed to open has said why, and the
// output goes nowhere. Returns 1 after "tansy: <name>: <cause>" on standard error when the
// descriptor refuses the bytes (a full disk, a file-size limit, an I/O error), so that a
// lost write is never taken for success.
int builtin_write(const char *name, int fd, const char *buf, size_t len);

} // namespace ox

#endif
