// ox_isarg.cpp - conversion-character test of the directive scanner.
//
// The terminator is accepted as well, so that a scan of '%' and digits ends at it.
#include <string_view>

#include "liboxx.h"

int ox_isarg(int c) {
    constexpr std::string_view conversions = "cspdiuxX%S";

    if (c == 0)
        return 1;
    for (char conv : conversions)
        if (c == conv)
            return 1;
    return 0;
}
