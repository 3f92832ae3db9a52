// ox_str_is_empty.cpp - whether a text holds anything but blanks.
//
// Only the space character is a blank for the shell; a tab is text like any other.
#include "tansy.h"

// Returns 1 when str is empty, null or made of blanks only, else 0.
int ox_str_is_empty(const char *str) {
    if (!str)
        return 1;
    while (*str == ' ')
        str++;
    return *str == '\0';
}
