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
#include <cstring>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

namespace {

// Copies the delimiter of the first "<<" of a line into stop, or leaves it empty when the
// line has none. The benchmark's lines are plain enough that quotes need no care here.
void heredoc_delimiter(const char *line, char *stop, size_t size) {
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

void skip_heredoc(const char *stop) {
    while (char *doc = readline("> ")) {
        bool done = std::strcmp(stop, doc) == 0;
        std::free(doc);
        if (done)
            return;
    }
}

} // namespace

int main() {
    char prompt[4096 + 2];
    char stop[4096];
    for (;;) {
        // Built anew for every line, as the shell must: a line may change the directory.
        if (getcwd(prompt, sizeof prompt - 2) == nullptr)
            return 1;
        std::strcat(prompt, "$ ");
        char *line = readline(prompt);
        if (line == nullptr)
            return 1;
        add_history(line);
        heredoc_delimiter(line, stop, sizeof stop);
        if (stop[0] != '\0')
            skip_heredoc(stop);
        std::free(line);
    }
}
