// ox_freer.cpp - releasers for pointers and string tables.
//
// Each accepts null, so a failing routine can release everything it may have made in one
// call without checking which allocations succeeded.
#include <cstdarg>
#include <cstdlib>

#include "liboxx.h"

// Frees every entry of tab up to its null entry, then tab.
void ox_freer_tab(char **tab) {
    if (!tab)
        return;
    for (size_t i = 0; tab[i]; i++)
        std::free(tab[i]);
    std::free(tab);
}

// Frees the len pointers that follow, in argument order.
void ox_freer_ultimate(size_t len, ...) {
    va_list ptrs;
    va_start(ptrs, len);
    for (size_t i = 0; i < len; i++)
        std::free(va_arg(ptrs, void *));
    va_end(ptrs);
}

// Releases the len string tables that follow, in argument order.
void ox_freer_tab_ultimate(size_t len, ...) {
    va_list tabs;
    va_start(tabs, len);
    for (size_t i = 0; i < len; i++)
        ox_freer_tab(va_arg(tabs, char **));
    va_end(tabs);
}
