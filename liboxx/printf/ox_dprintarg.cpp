// ox_dprintarg.cpp - the conversions of the formatted output.
//
// One row per conversion character, each taking its argument (if any) from the caller's
// list. A character without a row (in practice the terminator) writes nothing and takes
// no argument.
#include <cstdarg>

#include "liboxx.h"

namespace {

struct conversion {
    char conv;
    int (*write)(int fd, va_list *args);
};

int write_signed(int fd, va_list *args) {
    long long n = va_arg(*args, int);
    return ox_dprintl_base(fd, n, "0123456789");
}

int write_upper_hex(int fd, va_list *args) {
    return ox_dprint_upperx(fd, va_arg(*args, unsigned int));
}

int write_hex(int fd, va_list *args) {
    return ox_dprintx(fd, va_arg(*args, unsigned int));
}

int write_unsigned(int fd, va_list *args) {
    return ox_dprintul(fd, va_arg(*args, unsigned int));
}

int write_char(int fd, va_list *args) {
    return ox_putchar_fd_p(fd, static_cast<char>(va_arg(*args, int)));
}

int write_table(int fd, va_list *args) {
    return ox_dprintstrtab(fd, va_arg(*args, char **));
}

int write_text(int fd, va_list *args) {
    return ox_putstr_fd_p(fd, va_arg(*args, char *));
}

int write_percent(int fd, va_list *) {
    return ox_putchar_fd_p(fd, '%');
}

int write_pointer(int fd, va_list *args) {
    return ox_dprintptr(fd, va_arg(*args, void *));
}

} // namespace

// Returns the number of bytes the conversion wrote; 0 for an unknown character.
int ox_dprintarg(int fd, int arg, va_list *args) {
    constexpr conversion conversions[] = {
        {'i', write_signed},   {'d', write_signed},  {'X', write_upper_hex}, {'x', write_hex},
        {'u', write_unsigned}, {'c', write_char},    {'S', write_table},     {'s', write_text},
        {'%', write_percent},  {'p', write_pointer},
    };
    for (const conversion &row : conversions)
        if (row.conv == arg)
            return row.write(fd, args);
    return 0;
}
