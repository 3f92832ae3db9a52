// pasted_lines.cpp - the lines of one accepted text, run one by one as if typed.
//
// With bracketed paste the terminal's pasted text goes into the line as it is, newlines
// included, and nothing runs until the user accepts it. Taken whole, it would reach the
// stages as one command whose words held the newlines. So the key that accepts a line
// cuts it at its first newline and keeps what follows. Every readline call after that, at
// the prompt or behind a here-document's "> ", is given the next kept line and the same key,
// before it reads anything from the terminal: the read loop and the here-document take the
// lines exactly as they take typed ones. Each goes into the history on its own, a
// here-document takes its body from the lines after its command, and a line that ends the
// shell leaves the rest unrun. A newline that ends the text ends its last line and starts
// none after it.
#include <cstring>
#include <readline/readline.h>

#include "liboxx/liboxx.h"
#include "support/unique_text.h"
#include "terminal/pasted_lines.h"

namespace {

// readline's key functions and hooks take no context, so the kept lines live in this one
// instance. Lines are kept only while readline takes them from here: no key is read from
// the terminal until the last is given.
struct kept_lines {
    ox::unique_text text; // the lines not yet given, each but the last ended by a newline
    char *next = nullptr; // the start of the next line in text
    int key = '\n';       // the key that accepted the text
};

kept_lines kept;

// Keeps the lines of [from, from + size) for the readline calls to come, unless that is
// nothing. False when they cannot be kept.
bool keep(const char *from, std::size_t size) {
    kept.text.reset();
    kept.next = nullptr;
    if (size == 0)
        return true;
    kept.text.reset(strndup(from, size));
    kept.next = kept.text.get();
    return kept.text != nullptr;
}

} // namespace

namespace ox {

int accept_pasted_text(int count, int key) {
    auto *newline = static_cast<char *>(std::memchr(rl_line_buffer, '\n', rl_end));
    if (newline != nullptr) {
        int cut = static_cast<int>(newline - rl_line_buffer);
        if (!keep(newline + 1, static_cast<std::size_t>(rl_end - cut - 1))) {
            rl_crlf();
            ox_eprintf("tansy: malloc failed\n");
            rl_forced_update_display();
            return 0;
        }
        kept.key = key;
        // The paste is shown marked until accepted; the first line is shown as accepted.
        rl_deactivate_mark();
        rl_delete_text(cut, rl_end);
        rl_point = rl_end;
        (*rl_redisplay_function)();
    }
    return rl_newline(count, key);
}

int give_next_pasted_line() {
    if (!kept.text)
        return 0;
    char *line = kept.next;
    char *newline = std::strchr(line, '\n');
    if (newline != nullptr) {
        *newline = '\0';
        kept.next = newline + 1;
    }
    rl_insert_text(line);
    (*rl_redisplay_function)();
    rl_execute_next(kept.key);
    if (newline == nullptr || *kept.next == '\0')
        keep(nullptr, 0);
    return 0;
}

} // namespace ox
