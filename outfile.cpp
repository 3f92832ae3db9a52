// outfile.cpp - taking the output redirections out of the working line.
//
// Every `>` and `>>` of the whole line, across bars, is carried out from left to right:
// each file is created or emptied as the line asks, even those whose descriptor a later
// redirection replaces, and only the last descriptor is kept, for the line's last command.
// Each operator and its file word are then cut out of the line in place, so that the
// command list sees only the other words. The output side runs before the input side, so
// output files exist before any input file is opened or any here-document is read.
#include "redirection.h"
#include "tansy.h"

namespace {

// Opens the file of one redirection; file is the split's copy of the file word, whose
// quotes are removed in place. Nothing in it is expanded.
int open_target(const char *op, char *file) {
    if (ox_strcmp(op, ">>") == 0)
        return ox_file_is_appendable(ox_quote_remover(file));
    return ox_file_is_writable(ox_quote_remover(file));
}

constexpr ox::direction output{'>', 1, open_target};

int ox_outfile_is_valid(const char *line) {
    return ox::redirections_are_valid(line, output);
}

int ox_get_outfile(const char *line) {
    return ox::carry_out_redirections(line, output);
}

int ox_remove_outfile(char *line) {
    return ox::remove_redirections(line, output);
}

} // namespace

// Carries out the line's output redirections and cuts them out of line. -2 when the line
// is refused (nothing is left open then); otherwise the descriptor for the last command:
// 1 without a redirection, -1 when the last one failed, else a descriptor the caller owns.
int ox_outfile(char *line) {
    return ox::redirect(line, output, ox_outfile_is_valid, ox_get_outfile, ox_remove_outfile);
}
