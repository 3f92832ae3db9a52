// rl_probe.cpp - the floor's read loop with switchable changes to how it drives readline.
//
//   tansy_rl_probe [--no-history] [--no-signals] [--plain-getc] [--no-typeahead]
//                  [--drop-undo] [--dump-history FILE]
//
// Each switch removes one piece of per-line work, so that the benchmark can say what each
// piece costs, and whether a line costs more after many lines than after few, with the
// piece and without it. --dump-history writes the recorded history at the end, one entry
// a line, so that a change can be shown to record exactly what the plain loop records, and
// the standard output of two runs shows whether it prints exactly the same bytes.
//
//   --no-history    no add_history (changes what is recorded; shows what the history costs)
//   --no-signals    readline installs no signal handlers around each line
//   --plain-getc    one read per byte, without the select that readline puts before it
//   --no-typeahead  readline is told that no further input is waiting, so it never polls
//   --drop-undo     the undo list of a new line is released when the line is accepted,
//                   before readline's own release looks through the whole history for it
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

#include "floor_loop.h"

namespace {

// --drop-undo: the accept-line key gives up a line's undo list before readline would
// compare that list with every history entry, which shows what that comparison costs.
int accept_dropping_undo(int count, int key) {
    UNDO_LIST *undo = rl_undo_list;
    rl_undo_list = nullptr;
    while (undo != nullptr) {
        UNDO_LIST *next = undo->next;
        std::free(undo->text);
        std::free(undo);
        undo = next;
    }
    return rl_newline(count, key);
}

struct Switches {
    bool history = true;
    bool signals = true;
    bool plain_getc = false;
    bool typeahead = true;
    bool drop_undo = false;
    const char *dump = nullptr;
};

int plain_getc(FILE *stream) {
    unsigned char c;
    for (;;) {
        ssize_t n = read(fileno(stream), &c, 1);
        if (n == 1)
            return c;
        if (n == 0)
            return EOF;
        if (errno != EINTR)
            return EOF;
    }
}

int nothing_waiting() {
    return 0;
}

bool parse(int ac, char **av, Switches &s) {
    for (int i = 1; i < ac; ++i) {
        const char *a = av[i];
        if (std::strcmp(a, "--no-history") == 0)
            s.history = false;
        else if (std::strcmp(a, "--no-signals") == 0)
            s.signals = false;
        else if (std::strcmp(a, "--plain-getc") == 0)
            s.plain_getc = true;
        else if (std::strcmp(a, "--no-typeahead") == 0)
            s.typeahead = false;
        else if (std::strcmp(a, "--drop-undo") == 0)
            s.drop_undo = true;
        else if (std::strcmp(a, "--dump-history") == 0 && i + 1 < ac)
            s.dump = av[++i];
        else
            return false;
    }
    return true;
}

void dump_history(const char *path) {
    FILE *f = std::fopen(path, "w");
    if (f == nullptr)
        return;
    for (int i = 0; i < history_length; ++i) {
        HIST_ENTRY *e = history_get(history_base + i);
        std::fprintf(f, "%s\n", e != nullptr ? e->line : "(null)");
    }
    std::fclose(f);
}

} // namespace

int main(int ac, char **av) {
    Switches s;
    if (!parse(ac, av, s)) {
        std::fprintf(stderr, "usage: tansy_rl_probe [--no-history] [--no-signals] [--plain-getc] "
                             "[--no-typeahead] [--drop-undo] [--dump-history FILE]\n");
        return 2;
    }
    if (!s.signals) {
        rl_catch_signals = 0;
        rl_catch_sigwinch = 0;
    }
    if (s.plain_getc)
        rl_getc_function = plain_getc;
    if (!s.typeahead)
        rl_input_available_hook = nothing_waiting;
    if (s.drop_undo) {
        // Bound once readline has read its key bindings, so that they are not overwritten.
        rl_initialize();
        rl_bind_key('\n', accept_dropping_undo);
    }
    for (;;) {
        char *line = floor_loop::read_line();
        if (line == nullptr)
            break;
        if (s.history)
            add_history(line);
        floor_loop::skip_heredoc(line);
        std::free(line);
    }
    if (s.dump != nullptr)
        dump_history(s.dump);
    return 1;
}
