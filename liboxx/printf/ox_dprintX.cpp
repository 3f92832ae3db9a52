// ox_dprintX.cpp - writes an unsigned int in upper-case hexadecimal.
#include "liboxx.h"

int ox_dprint_upperx(int fd, unsigned int n) {
    return ox_dprintul_base(fd, n, "0123456789ABCDEF");
}
