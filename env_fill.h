// env_fill.h - the key that a $ reference names, which expansion and completion read alike.
#ifndef TANSY_ENV_FILL_H
#define TANSY_ENV_FILL_H

#include <cstddef>
#include <cstdint>

namespace ox {

// The length of the key named by a reference whose text after the $ is rest, which ends at
// its terminator or after size bytes, whichever comes first. "$$" has the key "$"; a $
// before a blank or the end has the empty key; any other key runs up to the end, a $, a
// blank or a double quote, so "$HOME/bin" has the key "HOME/bin". Only the key itself is
// looked at: the text after it may be long.
constexpr std::size_t reference_key_length(const char *rest, std::size_t size = SIZE_MAX) {
    if (size == 0 || rest[0] == ' ')
        return 0;
    if (rest[0] == '$')
        return 1;
    std::size_t len = 0;
    while (len < size && rest[len] != '\0' && rest[len] != '$' && rest[len] != ' ' &&
           rest[len] != '"')
        len++;
    return len;
}

static_assert(reference_key_length("$x") == 1 && reference_key_length(" x") == 0 &&
              reference_key_length("") == 0 && reference_key_length("HOME/bin x") == 8 &&
              reference_key_length("A\"b") == 1 && reference_key_length("AB$C") == 2 &&
              reference_key_length("ABC", 2) == 2);

} // namespace ox

#endif
