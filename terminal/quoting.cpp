// quoting.cpp - the quoting that completion puts around the names it inserts.
//
// The shell has no escape character: a name reaches a command unchanged only inside quotes
// that protect each of its characters. Single quotes protect everything but a single quote,
// double quotes everything but a double quote and a $ (which they expand), and adjacent
// quoted stretches join into one word. So a name is written as one or more quoted
// stretches, switching kind only where a character needs the other one: "it's "'$5' for
// the name it's $5. A quote opens at the start of the name when anything in it needs one,
// which keeps the common case to a single pair around the whole name.
//
// The name of a reference runs up to a blank, a $ or a double quote, so the shell reads
// $HOME/bin as the variable "HOME/bin". Whoever types that means the path under HOME; so
// before a word is completed, such a reference is ended with quotes where it was meant to
// end, which keeps every character that was typed.
#include <cstdlib>
#include <cstring>

#include "env_fill.h"
#include "support/shell_syntax.h"
#include "support/text_view.h"
#include "support/unique_text.h"
#include "terminal/quoting.h"
#include "utils/quote_state.h"

namespace {

namespace syntax = ox::syntax;

// What a character needs to reach a command unchanged.
enum class need { nothing, quotes, single_quotes, double_quotes };

constexpr need need_of(char c) {
    if (c == syntax::single_quote)
        return need::double_quotes;
    if (c == syntax::double_quote || c == syntax::dollar)
        return need::single_quotes;
    return syntax::ends_word(c) ? need::quotes : need::nothing;
}

constexpr bool fits(char c, int state) {
    switch (need_of(c)) {
    case need::nothing:
        return true;
    case need::quotes:
        return state != OX_NO_QUOTE;
    case need::single_quotes:
        return state == OX_SINGLE_QUOTE;
    case need::double_quotes:
        return state == OX_DOUBLE_QUOTE;
    }
    return false;
}

constexpr char quote_char(int state) {
    return state == OX_SINGLE_QUOTE ? syntax::single_quote : syntax::double_quote;
}

// The quote to open before rest: the kind that its first character needing one kind asks
// for, single quotes when none does.
constexpr int kind_for(std::string_view rest) {
    for (char c : rest) {
        if (need_of(c) == need::double_quotes)
            return OX_DOUBLE_QUOTE;
        if (need_of(c) == need::single_quotes)
            return OX_SINGLE_QUOTE;
    }
    return OX_SINGLE_QUOTE;
}

// The text being made, only measured while out is null.
struct sink {
    char *out = nullptr;
    size_t size = 0;
    void put(char c) {
        if (out)
            out[size] = c;
        size++;
    }
};

void write_quoted(sink &text, std::string_view typed, std::string_view name, bool close) {
    for (char c : typed)
        text.put(c);
    int state = ox_is_in_quote(typed.data(), typed.size());
    // Up to this index a quote is needed; past it the name is plain.
    size_t last = name.size();
    while (last > 0 && need_of(name[last - 1]) == need::nothing)
        last--;
    for (size_t i = 0; i < name.size(); i++) {
        if (state == OX_NO_QUOTE && i < last) {
            state = kind_for(ox::text_from(name, i));
            text.put(quote_char(state));
        } else if (!fits(name[i], state)) {
            text.put(quote_char(state));
            state = kind_for(ox::text_from(name, i));
            text.put(quote_char(state));
        }
        text.put(name[i]);
    }
    if (close && state != OX_NO_QUOTE)
        text.put(quote_char(state));
}

// The end of the key of the reference whose $ is word[at], as the expansion reads it.
size_t key_end(std::string_view word, size_t at) {
    return at + 1 + ox::reference_key_length(word.data() + at + 1, word.size() - at - 1);
}

// The index of the '/' before which the writer of the reference with the key word[at, end)
// meant its name to end, or npos when the key is a name as it stands. A name the shell reads
// on past a '/' names no variable anyone sets; a key that holds a quote before its '/' is
// left alone, as its writer's meaning is not plain.
size_t meant_end(std::string_view word, size_t at, size_t end) {
    for (size_t i = at; i < end; i++) {
        if (word[i] == syntax::single_quote)
            return std::string_view::npos;
        if (word[i] == '/')
            return i > at ? i : std::string_view::npos;
    }
    return std::string_view::npos;
}

void write_closed(sink &text, std::string_view word) {
    int state = OX_NO_QUOTE;
    for (size_t i = 0; i < word.size();) {
        if (word[i] != syntax::dollar || state == OX_SINGLE_QUOTE) {
            text.put(word[i]);
            state = ox::quote_after(state, word[i]);
            i++;
            continue;
        }
        // The expansion replaces the reference, key and all, by the value: a quote inside
        // the key opens nothing.
        size_t end = key_end(word, i);
        size_t meant = meant_end(word, i + 1, end);
        if (meant == std::string_view::npos) {
            for (; i < end; i++)
                text.put(word[i]);
            continue;
        }
        // Outside quotes the reference gets a pair of its own; inside double quotes, the
        // quote is closed after it and opened again.
        if (state == OX_NO_QUOTE)
            text.put(syntax::double_quote);
        for (; i < meant; i++)
            text.put(word[i]);
        text.put(syntax::double_quote);
        if (state == OX_DOUBLE_QUOTE)
            text.put(syntax::double_quote);
    }
}

// Writes a text with write, measured first: a new text, or null when memory runs out.
template <class Write>
char *made(Write write) {
    sink measure;
    write(measure);
    sink text{static_cast<char *>(std::malloc(measure.size + 1))};
    if (text.out == nullptr)
        return nullptr;
    write(text);
    text.out[text.size] = '\0';
    return text.out;
}

} // namespace

namespace ox {

char *close_references(std::string_view word) {
    return made([&](sink &text) { write_closed(text, word); });
}

char *quote_onto(std::string_view typed, std::string_view name, bool close) {
    return made([&](sink &text) { write_quoted(text, typed, name, close); });
}

char *word_value(t_list **env, std::string_view word) {
    // A quote still open is closed where the word ends, as its writer will close it.
    int state = ox_is_in_quote(word.data(), word.size());
    ox::unique_text closed(static_cast<char *>(std::malloc(word.size() + 2)));
    if (!closed) {
        ox_eprintf("tansy: malloc failed\n");
        return nullptr;
    }
    if (!word.empty())
        std::memcpy(closed.get(), word.data(), word.size());
    size_t end = word.size();
    if (state != OX_NO_QUOTE)
        closed.get()[end++] = quote_char(state);
    closed.get()[end] = '\0';
    return ox_quote_remover(ox_env_filler(env, closed.get()));
}

} // namespace ox
