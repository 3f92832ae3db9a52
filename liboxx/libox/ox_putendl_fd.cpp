// ox_putendl_fd.cpp - writes a text and a newline to a descriptor.
//
// A null text writes nothing at all, not even the newline, so an absent line leaves no
// empty line behind.
#include "libox.h"

void ox_putendl_fd(const char *s, int fd) {
    if (!s)
        return;
    ox_putstr_fd(s, fd);
    ox_putchar_fd('\n', fd);
}
