// history_place.h - where the history file lies, found once per session and held open.
#ifndef TANSY_TERMINAL_HISTORY_PLACE_H
#define TANSY_TERMINAL_HISTORY_PLACE_H

#include "support/unique_fd.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace ox {

// The history file's directory, held open so that every later open and rename of the
// session acts on the directory that was checked, whatever is renamed on the way to it;
// the file's name in it; and its path as the user knows it, for messages.
struct history_place {
    unique_fd dir; // invalid: no history file for this session
    unique_text name;
    unique_text shown;
};

// The place that env names: TANSY_HISTFILE (relative to the working directory; a symbolic
// link there may be followed when it is the user's own), else tansy/history under
// XDG_STATE_HOME, else under HOME's .local/state. Missing directories are made with mode
// 0700, below HOME but never HOME itself. The directory must be the user's and closed to
// the writes of others. No place, without a word, when TANSY_HISTFILE is empty, when no
// place is known, or when the path holds something other than a regular file (/dev/null,
// a FIFO, a device); no place after one line on standard error for everything else.
history_place find_history_place(t_list **env);

} // namespace ox

#endif
