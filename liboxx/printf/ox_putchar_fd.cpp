// ox_putchar_fd.cpp (printf) - counting writer of one byte.
//
// The engine's counts assume every write succeeds: a single byte counts 1 whatever write
// reports, so a count is the number of bytes the engine tried to write. Output held for the
// library's next write goes out first.
#include <unistd.h>

#include "liboxx.h"

int ox_putchar_fd_p(int fd, char c) {
    ox_release_output();
    ssize_t written = write(fd, &c, 1);
    (void)written;
    return 1;
}
