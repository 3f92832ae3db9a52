// command_words.cpp - where the command words of a line being typed stand.
//
// The colour of the command words and the check of a suggested line must see the words
// the shell will see, so the line is split by the shell's own rules, which completion asks
// here too for the word before the cursor: only a blank, '<', '>' and '|' outside quotes end
// a word, a bar starts a new command, and the word after a redirection names its file
// whatever stands between them.
#include "terminal/command_words.h"
#include "support/shell_syntax.h"
#include "utils/quote_state.h"

namespace ox {

std::size_t split_line_words(std::string_view line, line_word *out, std::size_t room,
                             line_end_word *last) {
    std::size_t count = 0;
    std::size_t start = 0;
    bool command = true; // no command word yet in this command
    bool target = false; // the next word names a redirection's file
    auto role_now = [&] {
        return target ? word_role::file : command ? word_role::command : word_role::argument;
    };
    auto put = [&](std::size_t end) {
        word_role role = role_now();
        if (target)
            target = false;
        else
            command = false;
        if (count < room)
            out[count++] = line_word{start, end, role};
    };
    int state = OX_NO_QUOTE;
    for (std::size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (state == OX_NO_QUOTE && syntax::ends_word(c)) {
            if (i > start)
                put(i);
            if (c == syntax::bar)
                command = true;
            target = syntax::is_redirect(c) || (target && c == syntax::blank);
            start = i + 1;
        }
        state = quote_after(state, c);
    }
    if (last != nullptr)
        *last = {start, role_now()};
    if (line.size() > start)
        put(line.size());
    return count;
}

} // namespace ox
