// floor.cpp - the least work a shell that reads its lines with readline can do.
//
// It shows the shell's prompt (working directory and "$ "), reads a line, records it in the
// history, and does nothing else with it. A line holding "<<" makes it read the following
// lines behind the prompt "> " up to the delimiter word, unrecorded, as the shell reads a
// here-document. Whatever the shell spends on a line beyond what this program spends is the
// shell's own cost; the benchmark divides by it.
//
// Plain C library calls only, so that the program loads what the shell loads (readline and
// the C library) and its start-up compares with the shell's.
#include <cstdio>
#include <cstdlib>

#include <readline/history.h>
#include <readline/readline.h>

#include "floor_loop.h"

int main() {
    for (;;) {
        char *line = floor_loop::read_line();
        if (line == nullptr)
            return 1;
        add_history(line);
        floor_loop::skip_heredoc(line);
        std::free(line);
    }
}
