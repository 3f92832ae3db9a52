// ox_eprintf.cpp - formatted output to standard error.
//
// Every message of the shell goes out through here, unbuffered, so output written before
// a failure is never held back.
#include <cstdarg>

#include "liboxx.h"

int ox_eprintf(const char *format, ...) {
    va_list va;
    va_start(va, format);
    int count = ox_vdprintf(2, format, va);
    va_end(va);
    return count;
}
