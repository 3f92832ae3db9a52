// history.cpp - the history file of the terminal sessions.
//
// Every line read at the prompt goes into the file before it runs, because the usual end
// of a session at the terminal is Ctrl-C, which ends the shell with its program and runs no
// code of the shell's: whatever was not written by then is lost. So a pasted line is
// written like a typed one, which costs a paste of many lines no more than a few system
// calls a line beside what readline spends on each. Sessions share the file under its lock
// (history_lock.cpp). The file holds at most kHistoryLines lines: an append that would take
// it past them cuts it first (history_cut.cpp) to its newest kLinesAfterCut, so that the
// rewrite comes once in a thousand lines and not at every line once the file is full. An
// append that finds the file as this session left it knows its line count without reading
// it. Here-document lines never reach the history, so they never reach the file. A file
// that cannot be kept costs the session one warning, never its work.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <readline/history.h>
#include <string_view>
#include <unistd.h>

#include "liboxx/liboxx.h"
#include "support/unique_text.h"
#include "terminal/history.h"
#include "terminal/history_cut.h"
#include "terminal/history_lock.h"

namespace {

// The lines a cut leaves in the file.
constexpr std::size_t kLinesAfterCut = ox::kHistoryLines - 1000;

// The lines of text, a last line without its newline counted as a line.
std::size_t count_lines(std::string_view text) {
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines + (!text.empty() && text.back() != '\n');
}

// The whole text of the locked file, read into text (with a terminator after it) and its
// length into size. 0, or the error.
int read_whole(const ox::locked_history &file, ox::unique_text &text, std::size_t &size) {
    auto want = static_cast<std::size_t>(file.st.st_size);
    text.reset(static_cast<char *>(std::malloc(want + 1)));
    if (!text)
        return ENOMEM;
    size = 0;
    while (size < want) {
        ssize_t n = pread(file.fd.get(), text.get() + size, want - size, static_cast<off_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    text.get()[size] = '\0';
    return 0;
}

// The one line for a file that was not taken; none where the user keeps no history.
void report(const ox::locked_history &file, const char *shown) {
    switch (file.fault) {
    case ox::history_fault::none:
    case ox::history_fault::not_regular:
        return;
    case ox::history_fault::error:
        ox_eprintf("tansy: history file %s: %s\n", shown, std::strerror(file.err));
        return;
    case ox::history_fault::not_owned:
        ox_eprintf("tansy: history file %s: belongs to another user\n", shown);
        return;
    case ox::history_fault::open_to_others:
        ox_eprintf("tansy: history file %s: readable or writable by others\n", shown);
        return;
    }
}

void report_cut(const char *shown, int err) {
    ox_eprintf("tansy: history file %s: cannot cut it to its newest lines: %s; left as it was\n",
               shown, std::strerror(err));
}

// Puts the newest lines of text, at most the limit, into readline's history, one entry a
// line; empty lines are left out, as readline's own reading of a history file leaves them.
// text is cut up in place.
void load(char *text, std::size_t size) {
    std::string_view newest = ox::newest_lines({text, size}, ox::kHistoryLines);
    char *end = text + size;
    for (char *line = text + (newest.data() - text); line < end;) {
        auto *newline = static_cast<char *>(std::memchr(line, '\n', end - line));
        if (newline == nullptr)
            newline = end;
        *newline = '\0';
        if (*line != '\0')
            add_history(line);
        line = newline + 1;
    }
}

bool unwritable(const ox::locked_history &file) {
    return file.fault == ox::history_fault::error &&
           (file.err == EACCES || file.err == EPERM || file.err == EROFS);
}

} // namespace

namespace ox {

history_file::history_file(t_list **env) : place_(find_history_place(env)) {
    if (!place_.dir)
        return;
    const char *shown = place_.shown.get();
    locked_history file = lock_history(place_.dir.get(), place_.name.get(), true);
    int write_err = 0;
    if (unwritable(file)) {
        // Read for recall, though this session's lines cannot be kept.
        locked_history read_only = lock_history(place_.dir.get(), place_.name.get(), false);
        if (read_only.fault == history_fault::none) {
            write_err = file.err;
            file = std::move(read_only);
        }
    }
    unique_text text;
    std::size_t size = 0;
    int err = file.fault == history_fault::none ? read_whole(file, text, size) : 0;
    if (file.fault != history_fault::none || err != 0) {
        report(file, shown);
        give_up(err);
        return;
    }
    if (write_err != 0)
        ox_eprintf("tansy: history file %s: %s; new lines will not be kept\n", shown,
                   std::strerror(write_err));
    std::size_t lines = count_lines({text.get(), size});
    known_ = {file.st.st_dev, file.st.st_ino, file.st.st_size, lines};
    if (write_err == 0 && lines > static_cast<std::size_t>(kHistoryLines)) {
        struct stat st {};
        err = cut_history(place_.dir.get(), place_.name.get(), {text.get(), size}, {},
                          kLinesAfterCut, st);
        if (err != 0) {
            report_cut(shown, err);
            write_err = err;
        }
        // The file is another now, which the next line opens and counts afresh.
        known_ = {st.st_dev, st.st_ino, -1, kLinesAfterCut};
    } else {
        unlock_history(file);
        file_ = std::move(file);
    }
    load(text.get(), size);
    if (write_err != 0)
        give_up(0);
}

void history_file::give_up(int err) {
    if (err != 0)
        ox_eprintf("tansy: history file %s: %s\n", place_.shown.get(), std::strerror(err));
    place_ = history_place();
    file_ = locked_history();
}

void history_file::append_last() {
    if (!place_.dir)
        return;
    const HIST_ENTRY *last = history_get(history_base + history_length - 1);
    if (last == nullptr)
        return;
    unique_text text(ox_strmerger(2, last->line, "\n"));
    if (!text) {
        ox_eprintf("tansy: malloc failed\n");
        return;
    }
    keep(text.get(), std::strlen(text.get()));
}

void history_file::keep(const char *added, std::size_t added_size) {
    const char *shown = place_.shown.get();
    locked_history file = lock_history(place_.dir.get(), place_.name.get(), true, std::move(file_));
    if (file.fault != history_fault::none) {
        report(file, shown);
        give_up(0);
        return;
    }
    // The descriptor kept since the last line holds the file, so no other can have its
    // number: the same number and size is the file as this session left it.
    const struct stat &st = file.st;
    bool as_left = st.st_dev == known_.dev && st.st_ino == known_.ino && st.st_size == known_.size;
    unique_text text;
    std::size_t size = 0;
    std::size_t lines = known_.lines;
    if (!as_left) {
        if (int err = read_whole(file, text, size); err != 0) {
            give_up(err);
            return;
        }
        lines = count_lines({text.get(), size});
    }
    std::size_t added_lines = count_lines({added, added_size});
    if (lines + added_lines <= static_cast<std::size_t>(kHistoryLines)) {
        if (ox_write_all(file.fd.get(), added, added_size) != 0) {
            int err = errno;
            // A line written in part would run into the next one: the file goes back to
            // where it was, as far as it can.
            [[maybe_unused]] int restored = ftruncate(file.fd.get(), st.st_size);
            give_up(err);
            return;
        }
        known_ = {st.st_dev, st.st_ino, st.st_size + static_cast<off_t>(added_size),
                  lines + added_lines};
        unlock_history(file);
        file_ = std::move(file);
        return;
    }
    if (as_left) {
        if (int err = read_whole(file, text, size); err != 0) {
            give_up(err);
            return;
        }
    }
    std::size_t keep_old = kLinesAfterCut > added_lines ? kLinesAfterCut - added_lines : 0;
    struct stat after {};
    if (int err = cut_history(place_.dir.get(), place_.name.get(), {text.get(), size},
                              {added, added_size}, keep_old, after);
        err != 0) {
        report_cut(shown, err);
        give_up(0);
        return;
    }
    // The lock on the file replaced goes with its descriptor, once the new one is in place.
    known_ = {after.st_dev, after.st_ino, -1, std::min(lines, keep_old) + added_lines};
}

} // namespace ox
