// history_cut.h - the history file cut to its newest lines, written whole or not at all.
#ifndef TANSY_TERMINAL_HISTORY_CUT_H
#define TANSY_TERMINAL_HISTORY_CUT_H

#include <cstddef>
#include <string_view>
#include <sys/stat.h>

namespace ox {

// The newest `keep` lines of text, a last line without its newline counted as a line.
std::string_view newest_lines(std::string_view text, std::size_t keep);

// Replaces the file `name` in the directory `dir`, which the caller holds locked and whose
// whole text is `old`, with the newest `keep` lines of `old` followed by `added`. The new
// text goes into a new file beside it, which is flushed to the disk before it is renamed
// over the old one, so that a reader finds one file or the other, whole. 0 and the new
// file's status in st; else the error, with the old file left as it was and nothing else
// left behind.
int cut_history(int dir, const char *name, std::string_view old, std::string_view added,
                std::size_t keep, struct stat &st);

} // namespace ox

#endif
