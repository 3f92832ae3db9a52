// ox_dprintl_base.cpp - writes a signed number in a given base.
//
// The magnitude of a negative value is taken as an unsigned value, so the most negative
// long long converts exactly.
#include "liboxx.h"

// Returns the digits written plus 1 for a '-', or -1 when the base is null or invalid (for
// a negative n the '-' has then already gone out).
int ox_dprintl_base(int fd, long long n, const char *base) {
    if (!base)
        return -1;
    int total = 0;
    unsigned long long magnitude = static_cast<unsigned long long>(n);
    if (n < 0) {
        total += ox_putchar_fd_p(fd, '-');
        magnitude = 0ull - magnitude;
    }
    total += ox_dprintul_base(fd, magnitude, base);
    if (total < 1)
        return -1;
    return total;
}
