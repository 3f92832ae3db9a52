// ox_putchar_fd.cpp - writes one byte to a descriptor.
//
// The library does not buffer: the byte goes out at once in a write of its own, after any
// output held for the library's next write. A failed write is not reported; this writer
// has no result.
#include <unistd.h>

#include "libox.h"

void ox_putchar_fd(char c, int fd) {
    ox_release_output();
    ssize_t written = write(fd, &c, 1);
    (void)written;
}
