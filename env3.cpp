// env3.cpp - splitting of key=value strings and creation of a variable from borrowed texts.
//
// The process environment arrives as "key=value" strings; a key and a value are each cut
// at the first "=", so a value may hold further "=" signs. The duplicating setter is the
// one start-up uses for the shell's own variables, whose texts are literals.
#include <cstdlib>

#include "support/unique_text.h"
#include "tansy.h"

// Fresh copy of the part of str before its first "=" (empty for "=x"). A string without
// "=" has no key: null, as on a failed allocation.
char *get_key(const char *str) {
    int eq = get_index(str, '=');

    if (eq < 0)
        return nullptr;
    return ox_substr(str, 0, static_cast<size_t>(eq));
}

// Fresh copy of the part of str after its first "=" (empty for "A="). A string without
// "=" has no value: null, as on a failed allocation.
char *get_value(const char *str) {
    int eq = get_index(str, '=');

    if (eq < 0)
        return nullptr;
    return ox_substr(str, static_cast<unsigned int>(eq) + 1, ox_strlen(str));
}

// Sets the variable key to value on copies, so the caller keeps its texts on every path.
// Returns 0, or 1 after a failure; only a failed copy is reported here, a failed entry
// allocation is left silent as create_value_by_key reports nothing.
int create_value_by_key_dup(const char *key, const char *value, t_list **env) {
    ox::unique_text key_copy(ox_strdup(key));
    ox::unique_text value_copy(key_copy ? ox_strdup(value) : nullptr);
    if (!key_copy || !value_copy) {
        ox_eprintf("tansy: malloc failed\n");
        return 1;
    }
    if (create_value_by_key(key_copy.get(), value_copy.get(), env))
        return 1;
    // The store now owns both copies (or has already released the key it did not need).
    key_copy.release();
    value_copy.release();
    return 0;
}
