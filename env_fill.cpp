// env_fill.cpp - expansion of the $ references of one command word.
//
// The word still carries its quotes here, and they decide what is expanded: single-quoted
// text stays as it is, double-quoted and unquoted text is expanded. The quote state is
// always taken from the current working text, inserted values included, so a quote inside
// a value affects what follows it. Quotes are removed later, by the command builder.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "env_fill.h"
#include "support/unique_text.h"
#include "tansy.h"
#include "utils/quote_state.h"

// Key of the reference whose $ is str[0], as a fresh text (possibly empty); null after
// writing the allocation message. "$$" has the key "$"; a $ before a blank or the end has
// the empty key; otherwise the key runs up to the end, a $, a blank or a double quote, so
// "$HOME/bin" has the key "HOME/bin".
static char *ox_get_key(const char *str) {
    const char *rest = str + 1;
    size_t len = ox::reference_key_length(rest);
    char *key = static_cast<char *>(std::malloc(len + 1));
    if (!key) {
        ox_eprintf("tansy: malloc failed\n");
        return nullptr;
    }
    std::memcpy(key, rest, len);
    key[len] = '\0';
    return key;
}

// Value of key, borrowed from the store; a key no variable has gives the empty text.
static const char *ox_get_value(t_list **env, const char *key) {
    const char *value = get_value_by_key(key, env);
    return value ? value : "";
}

namespace {

// One reference of the word as the measuring scan found it: the stretch str[at..end) that
// its value replaces. The value is borrowed from the store, which nothing changes during
// the expansion.
struct reference {
    reference *next;
    size_t at;
    size_t end;
    const char *value;
    size_t value_len;
};

// The references of one word in order, released together.
class reference_chain {
  public:
    reference_chain() = default;
    reference_chain(const reference_chain &) = delete;
    reference_chain &operator=(const reference_chain &) = delete;
    ~reference_chain() {
        while (head_) {
            reference *next = head_->next;
            std::free(head_);
            head_ = next;
        }
    }

    // The new last record, or null when it cannot be had.
    const reference *add(size_t at, size_t end, const char *value) {
        reference *ref = static_cast<reference *>(std::malloc(sizeof(reference)));
        if (!ref)
            return nullptr;
        *ref = reference{nullptr, at, end, value, ox_strlen(value)};
        *tail_ = ref;
        tail_ = &ref->next;
        return ref;
    }
    const reference *first() const { return head_; }

  private:
    reference *head_ = nullptr;
    reference **tail_ = &head_;
};

// Finds the references of str in scan order into refs and returns the length of the
// expanded text, or SIZE_MAX after writing the allocation message.
//
// The text being expanded is the part already scanned, values in place of their
// references, followed by str from pos on: a reference is only ever replaced at the scan's
// position, so what is not yet scanned is always the rest of the word as written. state is
// the quote state in force at the scan's position; it is carried over every character
// that enters the text, those of inserted values included, so it is the state that the
// whole current text gives there.
size_t find_references(t_list **env, const char *str, reference_chain &refs) {
    size_t pos = 0;
    size_t total = 0;
    int state = OX_NO_QUOTE;
    auto pass = [&] {
        state = ox::quote_after(state, str[pos++]);
        total++;
    };

    while (str[pos]) {
        while (str[pos] && state == OX_SINGLE_QUOTE)
            pass();
        // No quote state is looked at between a value and a $ right after it.
        while (str[pos] == '$') {
            ox::unique_text key(ox_get_key(str + pos));
            if (!key)
                return SIZE_MAX;
            size_t end = pos + ox_strlen(key.get()) + 1;
            const reference *ref = refs.add(pos, end, ox_get_value(env, key.get()));
            if (!ref) {
                ox_eprintf("tansy: malloc failed\n");
                return SIZE_MAX;
            }
            for (size_t k = 0; k < ref->value_len; k++)
                state = ox::quote_after(state, ref->value[k]);
            total += ref->value_len;
            pos = end;
        }
        if (str[pos])
            pass();
    }
    return total;
}

} // namespace

// Returns a fresh copy of str with every reference outside single quotes replaced by its
// value; null after writing "tansy: malloc failed\n" once, with everything this call made
// released. str itself is never changed. Scanning resumes right after each inserted value,
// so a value is never expanded again, but a $ directly after it starts a reference at once.
// The word is scanned once to find its references and measure the result, which is then
// written into a block of exactly that size.
char *ox_env_filler(t_list **env, const char *str) {
    reference_chain refs;
    size_t total = find_references(env, str, refs);
    if (total == SIZE_MAX)
        return nullptr;
    char *out = static_cast<char *>(std::malloc(total + 1));
    if (!out) {
        ox_eprintf("tansy: malloc failed\n");
        return nullptr;
    }
    size_t from = 0;
    size_t to = 0;
    for (const reference *ref = refs.first(); ref; ref = ref->next) {
        to += ox_strncpy(out + to, str + from, ref->at - from);
        to += ox_strncpy(out + to, ref->value, ref->value_len);
        from = ref->end;
    }
    to += ox_strncpy(out + to, str + from, ox_strlen(str + from));
    out[to] = '\0';
    return out;
}
