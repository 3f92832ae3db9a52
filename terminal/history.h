// history.h - the history kept in a file from one session at the terminal to the next.
#ifndef TANSY_TERMINAL_HISTORY_H
#define TANSY_TERMINAL_HISTORY_H

#include "support/unique_text.h"
#include "tansy.h"

namespace ox {

// The lines the history file keeps, and readline's history in memory, at a terminal and
// off it, so that an endless input keeps memory bounded.
constexpr int history_kept_lines = 10000;

class history_file {
  public:
    // No file.
    history_file() = default;
    // The file that env names: TANSY_HISTFILE, else tansy/history under XDG_STATE_HOME or
    // under HOME's .local/state. Missing directories are made (mode 0700) and a missing
    // file (mode 0600), and the file is cut to its last lines and read into readline's
    // history. No file when TANSY_HISTFILE is empty or no place is known; none after one
    // warning when the file cannot be made or read.
    explicit history_file(t_list **env);

    // Appends the newest entry of readline's history to the file. When that fails the one
    // warning is given and the file is left alone for the rest of the session.
    void append_last();

  private:
    void give_up(int err);

    unique_text path_; // null while there is no file
    unsigned long appended_ = 0;
};

} // namespace ox

#endif
