// env_fill.cpp - expansion of the $ references of one command word.
//
// The word still carries its quotes here, and they decide what is expanded: single-quoted
// text stays as it is, double-quoted and unquoted text is expanded. The quote state is
// always taken from the current working text, inserted values included, so a quote inside
// a value affects what follows it. Quotes are removed later, by the command builder.
#include <algorithm>
#include <string_view>
#include <utility>

#include "tansy.h"
#include "unique_text.h"

// Key of the reference whose $ is str[0], as a fresh text (possibly empty); null after
// writing the allocation message. "$$" has the key "$"; a $ before a blank or the end has
// the empty key; otherwise the key runs up to the end, a $, a blank or a double quote, so
// "$HOME/bin" has the key "HOME/bin".
static char *ox_get_key(const char *str) {
    std::string_view rest(str + 1);
    size_t len = 0;

    if (rest.starts_with('$'))
        len = 1;
    else if (!rest.empty() && rest[0] != ' ')
        len = std::min(rest.find_first_of("$ \""), rest.size());
    char *key = ox_substr(str, 1, len);
    if (!key)
        ox_eprintf("tansy: malloc failed\n");
    return key;
}

// Value of key, borrowed from the store; a key no variable has gives the empty text.
static const char *ox_get_value(t_list **env, const char *key) {
    const char *value = get_value_by_key(key, env);
    return value ? value : "";
}

// Returns a fresh copy of str with every reference outside single quotes replaced by its
// value; null after writing "tansy: malloc failed\n" once, with everything this call made
// released. str itself is never changed. Scanning resumes right after each inserted value,
// so a value is never expanded again, but a $ directly after it starts a reference at once.
char *ox_env_filler(t_list **env, const char *str) {
    ox::unique_text out(ox_strdup(str));
    if (!out) {
        ox_eprintf("tansy: malloc failed\n");
        return nullptr;
    }
    size_t i = 0;
    while (out.get()[i]) {
        while (out.get()[i] && ox_is_in_quote(out.get(), i) == OX_SINGLE_QUOTE)
            i++;
        while (out.get()[i] == '$') {
            ox::unique_text key(ox_get_key(out.get() + i));
            if (!key)
                return nullptr;
            const char *value = ox_get_value(env, key.get());
            ox::unique_text next(ox_strreplace(out.get(), value, i, i + ox_strlen(key.get()) + 1));
            if (!next) {
                ox_eprintf("tansy: malloc failed\n");
                return nullptr;
            }
            out = std::move(next);
            i += ox_strlen(value);
        }
        if (out.get()[i])
            i++;
    }
    return out.release();
}
