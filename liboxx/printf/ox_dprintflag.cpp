// ox_dprintflag.cpp - performs one directive.
//
// The digits between '%' and the conversion character set nothing; they are stepped
// over.
#include "liboxx.h"

// Returns the conversion's byte count, or -1 when flag does not begin a directive.
int ox_dprintflag(int fd, const char *flag, va_list *va) {
    if (ox_skipflag(flag) == 0)
        return -1;
    int pos = 1;
    while (ox_isdigit(flag[pos]))
        pos++;
    return ox_dprintarg(fd, flag[pos], va);
}
