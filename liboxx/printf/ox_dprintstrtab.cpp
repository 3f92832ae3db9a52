// ox_dprintstrtab.cpp - writes a string table, one entry per line.
//
// A null table writes nothing, so a table that failed to build cannot end the process
// from inside a message.
#include "liboxx.h"

// Returns the sum of the entry lengths plus one newline per entry.
int ox_dprintstrtab(int fd, char **tab) {
    int count = 0;

    if (!tab)
        return 0;
    for (size_t i = 0; tab[i]; i++) {
        count += ox_putstr_fd_p(fd, tab[i]);
        count += ox_putchar_fd_p(fd, '\n');
    }
    return count;
}
