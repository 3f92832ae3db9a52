// ox_vdprintf.cpp - the formatted-output engine.
//
// Walks the format, writing plain runs byte by byte and handing each directive to
// ox_dprintflag. The argument list is copied once and passed on by address, so every
// conversion consumes from the same list. A format that ends inside a directive stops at
// its terminator: the engine never reads past it.
#include <cstdarg>

#include "liboxx.h"

// Writes the bytes of str up to its terminator or to the first position that begins a
// directive (or holds a final lone '%'); returns the number written.
static int ox_dprintseg(int fd, const char *str) {
    int count = 0;

    while (str[count] && ox_skipflag(str + count) == 0)
        count += ox_putchar_fd_p(fd, str[count]);
    return count;
}

// Returns the number of bytes written, or -1 for a null format or a failed directive.
int ox_vdprintf(int fd, const char *format, va_list va) {
    if (!format)
        return -1;
    va_list args;
    va_copy(args, va);
    int count = 0;
    const char *pos = format;
    while (*pos) {
        int skip = ox_skipflag(pos);
        if (skip == 0) {
            int written = ox_dprintseg(fd, pos);
            count += written;
            pos += written;
            continue;
        }
        // A final '%', or '%' and digits up to the terminator: nothing left to convert.
        if (skip < 0 || pos[skip - 1] == '\0')
            break;
        int written = ox_dprintflag(fd, pos, &args);
        if (written < 0) {
            va_end(args);
            return -1;
        }
        count += written;
        pos += skip;
    }
    va_end(args);
    return count;
}
