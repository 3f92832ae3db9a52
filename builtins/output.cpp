// output.cpp - the checked output of the builtins.
//
// A builtin's output goes to a file, a spool or the shell's own standard output, and any of
// them can refuse it. One routine writes it and reports a refusal, so that every builtin
// speaks of it the same way and turns it into the result 1.
#include <cerrno>
#include <cstring>

#include "builtins/output.h"
#include "tansy.h"

namespace ox {

int builtin_write(const char *name, int fd, const char *buf, size_t len) {
    if (fd < 0 || ox_write_all(fd, buf, len) == 0)
        return 0;
    ox_eprintf("tansy: %s: %s\n", name, std::strerror(errno));
    return 1;
}

} // namespace ox
