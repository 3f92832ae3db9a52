// ox_printf.cpp - formatted output to standard output or to a named descriptor.
//
// Both are thin entries into the engine ox_vdprintf; nothing is buffered, every byte is
// written as it is produced.
#include <cstdarg>

#include "liboxx.h"

int ox_printf(const char *format, ...) {
    va_list va;
    va_start(va, format);
    int count = ox_vdprintf(1, format, va);
    va_end(va);
    return count;
}

int ox_dprintf(int fd, const char *format, ...) {
    va_list va;
    va_start(va, format);
    int count = ox_vdprintf(fd, format, va);
    va_end(va);
    return count;
}
