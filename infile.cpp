// infile.cpp - taking the input redirections out of the working line.
//
// Every `<` and `<<` of the whole line, across bars, is carried out from left to right:
// each file is opened and each here-document read, even those whose descriptor a later
// redirection replaces, and only the last descriptor is kept, for the line's first command.
// Each operator and its file word are then cut out of the line in place, so that the
// command list sees only the other words. This side runs after the output side, so it may
// meet a line that the output side has left without words.
#include <cstring>

#include "tansy.h"
#include "unique_fd.h"
#include "unique_text.h"
#include "utils/quote_state.h"

namespace {

constexpr char operator_char = '<';
constexpr int default_fd = 0;

// A word that begins with '<' outside quotes; after the normalizer that is `<` or `<<`.
bool is_operator_word(const char *word) {
    return word[0] == operator_char;
}

char **split_words(const char *line) {
    char **words = ox_split_quoted(line, ' ');

    if (!words)
        ox_eprintf("tansy: malloc failed\n");
    return words;
}

// 1 when the line may go on, 0 after the message. An operator word needs a file word:
// one that ends the line has none, and one followed directly by another operator of this
// direction would have that operator opened as a file name and then acting as an operator
// in its turn, so both are refused before any file is touched.
int ox_infile_is_valid(const char *line) {
    ox::unique_tab words(split_words(line));

    if (!words)
        return 0;
    for (char **word = words.get(); *word; word++) {
        if (is_operator_word(*word) && (!word[1] || is_operator_word(word[1]))) {
            ox_eprintf("tansy: %s: must be followed by an infile\n", *word);
            return 0;
        }
    }
    return 1;
}

// Carries out one redirection; word is the split's copy of the file word. A here-document
// delimiter is used as written, quotes included; a file name loses its quotes in place.
// Nothing in either is expanded.
int open_source(const char *op, char *word) {
    if (ox_strcmp(op, "<<") == 0)
        return ox_heredoc(word);
    return ox_file_is_readable(ox_quote_remover(word));
}

// The descriptor of the line's last input redirection (-1 when that one failed), 0 when
// there is none, -2 when the line cannot be split. Each earlier descriptor is closed
// before the next file is opened or the next document read.
int ox_get_infile(const char *line) {
    ox::unique_tab words(split_words(line));
    ox::unique_fd held;
    bool redirected = false;

    if (!words)
        return -2;
    for (char **word = words.get(); word[0] && word[1]; word++) {
        if (!is_operator_word(*word))
            continue;
        held.reset();
        held.reset(open_source(word[0], word[1]));
        redirected = true;
        word++;
    }
    return redirected ? held.release() : default_fd;
}

// Rewrites the line in place with its other words only, single blanks between them, behind
// its leading blank if it had one. The kept words come from the split and never add up to
// more than the line held, so the rewrite stays inside the line. 0, or 1 when the line
// cannot be split (it is then unchanged).
int ox_remove_infile(char *line) {
    ox::unique_tab words(split_words(line));

    if (!words)
        return 1;
    size_t start = line[0] == ' ' ? 1 : 0;
    size_t end = start;
    for (char **word = words.get(); *word; word++) {
        if (is_operator_word(*word)) {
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

} // namespace

// Carries out the line's input redirections and cuts them out of line. -2 when the line is
// refused (nothing is left open then); otherwise the descriptor for the first command: 0
// without a redirection, -1 when the last one failed, else a descriptor the caller owns.
int ox_infile(char *line) {
    // A line without the operator outside quotes has nothing to carry out or cut; most
    // lines are such, and they are spared three splits of the whole line.
    if (!ox::stands_unquoted(line, operator_char))
        return default_fd;
    if (!ox_infile_is_valid(line))
        return -2;
    int fd = ox_get_infile(line);
    if (fd == -2)
        return -2;
    // A line that kept its redirection words would run with them as arguments.
    if (ox_remove_infile(line) != 0) {
        ox::unique_fd discarded(fd);
        return -2;
    }
    return fd;
}
