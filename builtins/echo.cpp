// echo.cpp - the builtin echo and the three routines that serve it.
//
// The arguments are joined into one text, each followed by a space, and the flag words
// that suppress the newline are scanned on that joined text, so white space inside a
// quoted argument separates flag words just like the space between two arguments. The
// trailing space after the last argument is part of the output. The whole output goes out
// in as few write calls as the descriptor accepts, since echo is the builtin that scripts
// call in tight loops.
#include <cstdlib>
#include <cstring>

#include "builtins/output.h"
#include "support/unique_text.h"
#include "tansy.h"

// The joined text of strings (each followed by one space) in a buffer with `reserve`
// spare bytes after its terminator, so that echo can append its newline in place. A null
// table counts as an empty one. Null when memory runs out.
static char *join_words(char **strings, size_t reserve) {
    size_t len = 0;

    for (size_t i = 0; strings && strings[i]; i++)
        len += std::strlen(strings[i]) + 1;
    char *text = static_cast<char *>(std::malloc(len + 1 + reserve));
    if (!text)
        return nullptr;
    size_t pos = 0;
    for (size_t i = 0; strings && strings[i]; i++) {
        size_t word = std::strlen(strings[i]);
        std::memcpy(text + pos, strings[i], word);
        pos += word;
        text[pos++] = ' ';
    }
    text[pos] = '\0';
    return text;
}

int is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A fresh text of every word followed by one space; null when memory runs out.
char *conca(char **strings) {
    return join_words(strings, 0);
}

// Scans the flag words of str from index i: pieces that begin with '-', hold only '-' and
// 'n', never two '-' in a row, and end in white space, each directly after one white-space
// character. Sets *check to 1 once a flag word is accepted and never resets it. Returns
// the index where printing starts. The walk stops at the terminator, so it never reads
// past the text.
int check_argument(const char *str, int *check, int i) {
    if (str[i] != '-')
        return i;
    int last_end = 0;
    int pos = i;
    while (!is_space(str[pos]) || str[pos + 1] == '-') {
        pos++;
        if (is_space(str[pos])) {
            last_end = pos;
            *check = 1;
        } else if (str[pos] == '-' && str[pos - 1] != '-') {
            continue;
        } else if (str[pos] != 'n') {
            break;
        }
    }
    pos = last_end;
    while (is_space(str[pos]))
        pos++;
    return pos;
}

// Writes the words of strs to fd, each followed by a space, then a newline unless flag
// words at the start suppress it. Returns 0; returns 1 after "tansy: malloc failed" on
// standard error, with nothing written to fd, when the joined text cannot be made, and 1
// after its message when fd refuses the output.
int echo(int fd, char **strs) {
    // One spare byte holds the newline, so text and newline leave in a single write.
    ox::unique_text text(join_words(strs, 1));
    if (!text) {
        ox_eprintf("tansy: malloc failed\n");
        return 1;
    }
    char *joined = text.get();
    int check = 0;
    int first = 0;
    while (is_space(joined[first]))
        first++;
    int start = check_argument(joined, &check, first);
    size_t len = std::strlen(joined);
    if (!check)
        joined[len++] = '\n';
    return ox::builtin_write("echo", fd, joined + start, len - static_cast<size_t>(start));
}
