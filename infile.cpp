// infile.cpp - taking the input redirections out of the working line.
//
// Every `<` and `<<` of the whole line, across bars, is carried out from left to right:
// each file is opened and each here-document read, even those whose descriptor a later
// redirection replaces, and only the last descriptor is kept, for the line's first command.
// Each operator and its file word are then cut out of the line in place, so that the
// command list sees only the other words. This side runs after the output side, so it may
// meet a line that the output side has left without words.
#include "redirection.h"
#include "tansy.h"

namespace {

// Carries out one redirection; word is the split's copy of the file word. A here-document
// delimiter is used as written, quotes included; a file name loses its quotes in place.
// Nothing in either is expanded.
int open_source(const char *op, char *word) {
    if (ox_strcmp(op, "<<") == 0)
        return ox_heredoc(word);
    return ox_file_is_readable(ox_quote_remover(word));
}

constexpr ox::direction input{'<', 0, open_source};

int ox_infile_is_valid(const char *line) {
    return ox::redirections_are_valid(line, input);
}

int ox_get_infile(const char *line) {
    return ox::carry_out_redirections(line, input);
}

int ox_remove_infile(char *line) {
    return ox::remove_redirections(line, input);
}

} // namespace

// Carries out the line's input redirections and cuts them out of line. -2 when the line is
// refused (nothing is left open then); otherwise the descriptor for the first command: 0
// without a redirection, -1 when the last one failed, else a descriptor the caller owns.
int ox_infile(char *line) {
    return ox::redirect(line, input, ox_infile_is_valid, ox_get_infile, ox_remove_infile);
}
