// ox_putstr_fd.cpp (printf) - counting writer of a text.
//
// A null text is shown as "(null)", so a missing argument is visible in a message instead
// of ending the process.
#include "liboxx.h"

// Writes str one byte per write; returns the number of bytes written.
int ox_putstr_fd_p(int fd, const char *str) {
    int count = 0;

    if (!str)
        str = "(null)";
    while (str[count])
        count += ox_putchar_fd_p(fd, str[count]);
    return count;
}
