// ox_isdigit.cpp - decimal digit test.
#include "liboxx.h"

int ox_isdigit(int c) {
    return c >= '0' && c <= '9';
}
