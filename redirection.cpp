// redirection.cpp - validation, scan and removal of the redirection words of one direction.
//
// Each step makes its own split of the working line into words at blanks outside quotes,
// so a quoted blank stays inside its word, and releases it before it returns. After the
// normalizer an operator outside quotes is a word of its own, so an operator word is one
// that begins with the direction's character.
#include <cstring>

#include "redirection.h"
#include "support/unique_fd.h"
#include "support/unique_text.h"
#include "utils/quote_state.h"

namespace {

bool is_operator_word(const char *word, const ox::direction &dir) {
    return word[0] == dir.op;
}

char **split_words(const char *line) {
    char **words = ox_split_quoted(line, ' ');

    if (!words)
        ox_eprintf("tansy: malloc failed\n");
    return words;
}

} // namespace

namespace ox {

// An operator word needs a file word: one that ends the line has none, and one followed
// directly by another operator of this direction would have that operator opened as a file
// name and then acting as an operator in its turn, so both are refused before any file is
// touched.
int redirections_are_valid(const char *line, const direction &dir) {
    ox::unique_tab words(split_words(line));

    if (!words)
        return 0;
    for (char **word = words.get(); *word; word++) {
        if (is_operator_word(*word, dir) && (!word[1] || is_operator_word(word[1], dir))) {
            ox_eprintf("tansy: %s: must be followed by an infile\n", *word);
            return 0;
        }
    }
    return 1;
}

// Each earlier descriptor is closed before the next redirection is carried out.
int carry_out_redirections(const char *line, const direction &dir) {
    ox::unique_tab words(split_words(line));
    ox::unique_fd held;
    bool redirected = false;

    if (!words)
        return -2;
    for (char **word = words.get(); word[0] && word[1]; word++) {
        if (!is_operator_word(*word, dir))
            continue;
        held.reset();
        held.reset(dir.open(word[0], word[1]));
        redirected = true;
        word++;
    }
    return redirected ? held.release() : dir.default_fd;
}

// The line keeps its other words, single blanks between them, behind its leading blank if
// it had one. The kept words come from the split and never add up to more than the line
// held, so the rewrite stays inside the line.
int remove_redirections(char *line, const direction &dir) {
    ox::unique_tab words(split_words(line));

    if (!words)
        return 1;
    size_t start = line[0] == ' ' ? 1 : 0;
    size_t end = start;
    for (char **word = words.get(); *word; word++) {
        if (is_operator_word(*word, dir)) {
            if (word[1])
                word++;
            continue;
        }
        if (end > start)
            line[end++] = ' ';
        size_t len = std::strlen(*word);
        std::memcpy(line + end, *word, len);
        end += len;
    }
    line[end] = '\0';
    return 0;
}

int redirect(char *line, const direction &dir, int (*is_valid)(const char *),
             int (*carry_out)(const char *), int (*remove)(char *)) {
    // A line without the operator outside quotes has nothing to carry out or cut; most
    // lines are such, and they are spared three splits of the whole line. Most do not
    // hold the character at all, which a plain search finds before any quote is followed.
    if (!std::strchr(line, dir.op) || !ox::stands_unquoted(line, dir.op))
        return dir.default_fd;
    if (!is_valid(line))
        return -2;
    int fd = carry_out(line);
    if (fd == -2)
        return -2;
    // A line that kept its redirection words would run with them as arguments.
    if (remove(line) != 0) {
        ox::unique_fd discarded(fd);
        return -2;
    }
    return fd;
}

} // namespace ox
