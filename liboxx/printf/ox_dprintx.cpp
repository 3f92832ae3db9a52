// ox_dprintx.cpp - writes an unsigned int in lower-case hexadecimal.
#include "liboxx.h"

int ox_dprintx(int fd, unsigned int n) {
    return ox_dprintul_base(fd, n, "0123456789abcdef");
}
