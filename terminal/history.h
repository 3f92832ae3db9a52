// history.h - the history kept in a file from one session at the terminal to the next.
#ifndef TANSY_TERMINAL_HISTORY_H
#define TANSY_TERMINAL_HISTORY_H

#include <sys/types.h>

#include "tansy.h"
#include "terminal/history_lock.h"
#include "terminal/history_place.h"

namespace ox {

// The most lines the history file holds, and the most that readline's history keeps.
inline constexpr int kHistoryLines = 10000;

class history_file {
  public:
    // No file.
    history_file() = default;
    // The file that env names (history_place.h), cut to its limit where it has grown past
    // it and read into readline's history. A file that can be read but not written is
    // read, after one line saying that new lines are not kept; any other fault costs one
    // line, or none where the user turned the file off, and the session has no file.
    explicit history_file(t_list **env);

    // Appends the newest entry of readline's history to the file, under the file's lock,
    // cutting the file to its newest lines where the entry would take it past its limit.
    // When that fails the file is left as it was, the one warning is given and the file
    // is left alone for the rest of the session.
    void append_last();

  private:
    // The file as this session last left it, so that an append that finds it so need not
    // read it to know how many lines it holds; size -1 where that is not known.
    struct known_state {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        size_t lines = 0;
    };

    void keep(const char *text, size_t size);
    // Gives the one warning for err, unless it is 0 (the warning was given), and leaves the
    // file alone for the rest of the session.
    void give_up(int err);

    history_place place_; // no directory while there is no file to write
    locked_history file_; // the file last written, unlocked, for the next line
    known_state known_;
};

} // namespace ox

#endif
