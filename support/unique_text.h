// unique_text.h - owners for heap texts and string tables made with malloc.
//
// The C-style interfaces hand texts around as plain char pointers; inside a function these
// owners release them on every path and release() them where ownership passes on.
#ifndef TANSY_SUPPORT_UNIQUE_TEXT_H
#define TANSY_SUPPORT_UNIQUE_TEXT_H

#include <cstdlib>
#include <memory>

#include "liboxx/liboxx.h"

namespace ox {

struct free_deleter {
    void operator()(void *p) const { std::free(p); }
};

struct tab_deleter {
    void operator()(char **tab) const { ox_freer_tab(tab); }
};

using unique_text = std::unique_ptr<char, free_deleter>;
using unique_tab = std::unique_ptr<char *, tab_deleter>;

} // namespace ox

#endif
