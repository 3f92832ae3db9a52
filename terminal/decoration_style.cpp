// decoration_style.cpp - the switches and colours of the suggestion and the command words.
//
// The suggestion is shown faint, the terminal's own dim attribute, because a palette
// colour such as bright black is the background colour in some themes; a terminal without
// dim gets bright black where it has sixteen colours, and no suggestion where it has not,
// since a suggestion that looks typed would be taken for typed. Colours follow the usual
// conventions: NO_COLOR takes away colour but not the faint attribute, an explicit setting
// of the shell's own wins over it, and a dumb terminal shows nothing at all. The
// environment is fixed for the session, so all of this is decided once.
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "terminal/decoration_style.h"

// The terminal description's header defines a macro for each capability name, so it
// comes last and only here.
#include <term.h>

namespace {

bool set_sgr(ox::sgr &to, const char *from, std::size_t len) {
    if (len >= sizeof to.text)
        return false;
    for (std::size_t i = 0; i < len; i++)
        if ((from[i] < '0' || from[i] > '9') && from[i] != ';')
            return false;
    std::memcpy(to.text, from, len);
    to.text[len] = '\0';
    return true;
}

bool is_off(const char *value) {
    for (const char *off : {"off", "0", "no", "false"})
        if (strcasecmp(value, off) == 0)
            return true;
    return false;
}

// Applies the pairs of a TANSY_COLORS value; a pair with an unknown key or a value that is
// no SGR list is left out. given marks the keys it sets.
void apply_colours(ox::decoration_style &s, const char *value, bool given[3]) {
    ox::sgr *parts[3] = {&s.error, &s.builtin, &s.suggestion};
    const char *keys[3] = {"error", "builtin", "suggestion"};
    for (const char *p = value; *p != '\0';) {
        const char *end = std::strchr(p, ':');
        std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        const char *eq = static_cast<const char *>(std::memchr(p, '=', len));
        if (eq != nullptr) {
            std::size_t key = static_cast<std::size_t>(eq - p);
            for (int i = 0; i < 3; i++)
                if (std::strlen(keys[i]) == key && std::strncmp(p, keys[i], key) == 0 &&
                    set_sgr(*parts[i], eq + 1, len - key - 1))
                    given[i] = true;
        }
        p = end ? end + 1 : p + len;
    }
}

} // namespace

namespace ox {

decoration_style choose_style(const char *suggest, const char *colours, const char *no_color,
                              const terminal_caps &caps) {
    decoration_style s;
    if (caps.term == nullptr || std::strcmp(caps.term, "dumb") == 0 || !caps.moves)
        return s;
    set_sgr(s.error, "31", 2);
    set_sgr(s.builtin, "1", 1);
    if (caps.dim)
        set_sgr(s.suggestion, "2", 1);
    else if (caps.colours >= 16)
        set_sgr(s.suggestion, "90", 2);
    bool given[3] = {false, false, false};
    if (colours != nullptr && colours[0] == '\0')
        s.error = s.builtin = s.suggestion = sgr{};
    else if (colours != nullptr)
        apply_colours(s, colours, given);
    if (no_color != nullptr && no_color[0] != '\0') {
        if (!given[0])
            s.error = sgr{};
        if (!given[1])
            s.builtin = sgr{};
        // Faint is an attribute, not a colour; bright black is a colour.
        if (!given[2] && !caps.dim)
            s.suggestion = sgr{};
    }
    s.suggest = !s.suggestion.empty() && (suggest == nullptr || !is_off(suggest));
    s.colour = !s.error.empty() || !s.builtin.empty();
    return s;
}

terminal_caps current_terminal(const char *term) {
    terminal_caps caps{term, false, false, 0};
    // readline has read the description of the terminal; without one cur_term is null.
    if (cur_term == nullptr)
        return caps;
    auto has = [](const char *name) {
        char *cap = tigetstr(const_cast<char *>(name));
        return cap != nullptr && cap != reinterpret_cast<char *>(-1);
    };
    caps.moves = has("cuu1") && has("el");
    caps.dim = has("dim");
    caps.colours = tigetnum(const_cast<char *>("colors"));
    return caps;
}

} // namespace ox
