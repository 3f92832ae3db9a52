// text_helpers.h - texts as the unit tests hand them to the code and read them back.
#ifndef TANSY_TEST_TEXT_HELPERS_H
#define TANSY_TEST_TEXT_HELPERS_H

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/unique_text.h"

namespace tansy_test {

// A heap copy of s in a block of exactly its size, terminator included, so that a read past
// the terminator is caught by the sanitizer build.
inline ox::unique_text exact(const std::string &s) {
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    std::memcpy(p, s.c_str(), s.size() + 1);
    return ox::unique_text(p);
}

// The entries of a table of texts that ends with a null pointer.
inline std::vector<std::string> table_of(char **tab) {
    std::vector<std::string> out;
    for (size_t i = 0; tab[i]; i++)
        out.emplace_back(tab[i]);
    return out;
}

// The parts end to end.
inline std::string joined(const std::vector<std::string> &parts) {
    std::string all;
    for (const std::string &p : parts)
        all += p;
    return all;
}

} // namespace tansy_test

#endif
