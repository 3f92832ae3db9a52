// ox_dprintptr.cpp - writes an address.
//
// An address is "0x" and lower-case hexadecimal without leading zeros; a null pointer is
// shown as "(nil)".
#include <cstdint>

#include "liboxx.h"

// Returns 2 plus the number of digits, or 5 for a null pointer.
int ox_dprintptr(int fd, void *ptr) {
    if (!ptr)
        return ox_putstr_fd_p(fd, "(nil)");
    int count = ox_putstr_fd_p(fd, "0x");
    unsigned long long address = reinterpret_cast<std::uintptr_t>(ptr);
    return count + ox_dprintul_base(fd, address, "0123456789abcdef");
}
