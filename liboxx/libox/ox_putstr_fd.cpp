// ox_putstr_fd.cpp - writes a text to a descriptor, one byte per write.
//
// A null text writes nothing.
#include "libox.h"

void ox_putstr_fd(const char *s, int fd) {
    if (!s)
        return;
    while (*s)
        ox_putchar_fd(*s++, fd);
}
