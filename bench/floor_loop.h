// floor_loop.h - the steps of the floor's read loop, shared by the floor and the probe so
// that both spend the same on a line: the prompt, and the here-document a line may open.
//
// Plain C library calls and readline only, so that a program including it loads no more
// than the shell loads.
#ifndef TANSY_BENCH_FLOOR_LOOP_H
#define TANSY_BENCH_FLOOR_LOOP_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <readline/readline.h>

namespace floor_loop {

// Reads a line behind the shell's prompt, the working directory and "$ ", built anew for
// every line as the shell must: a line may change the directory. Null at the end of input,
// or when the directory cannot be named.
inline char *read_line() {
    char prompt[4096 + 2];
    if (getcwd(prompt, sizeof prompt - 2) == nullptr)
        return nullptr;
    std::strcat(prompt, "$ ");
    return readline(prompt);
}

// Copies the delimiter of the first "<<" of a line into stop, or leaves it empty when the
// line has none. The benchmark's lines are plain enough that quotes need no care here.
inline void heredoc_delimiter(const char *line, char *stop, size_t size) {
    stop[0] = '\0';
    const char *op = std::strstr(line, "<<");
    if (op == nullptr)
        return;
    op += 2;
    while (*op == ' ')
        ++op;
    size_t n = 0;
    while (op[n] != '\0' && op[n] != ' ' && op[n] != '<' && op[n] != '>' && op[n] != '|' &&
           n + 1 < size) {
        stop[n] = op[n];
        ++n;
    }
    stop[n] = '\0';
}

// When line opens a here-document, reads the lines that follow behind the prompt "> " up to
// the delimiter word, unrecorded, as the shell reads a here-document.
inline void skip_heredoc(const char *line) {
    char stop[4096];
    heredoc_delimiter(line, stop, sizeof stop);
    if (stop[0] == '\0')
        return;
    while (char *doc = readline("> ")) {
        bool done = std::strcmp(stop, doc) == 0;
        std::free(doc);
        if (done)
            return;
    }
}

} // namespace floor_loop

#endif
