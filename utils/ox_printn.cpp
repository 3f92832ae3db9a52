// ox_printn.cpp - writes the head of a text, as a detached object module.
//
// Delivered on its own beside the shell; it needs only ox_putchar_fd from whoever links it.
// Like every writer of the support library it does not buffer: each byte goes to standard
// output in a write of its own.
#include "liboxx/libox/libox.h"

extern "C" {

// Writes the first n bytes of str to standard output, fewer when the text ends first. A
// null str writes nothing.
void ox_printn(const char *str, size_t n) {
    if (!str)
        return;
    for (size_t i = 0; i < n && str[i]; i++)
        ox_putchar_fd(str[i], 1);
}
}
