// decoration.cpp - drawing the suggestion and the command words' colours beside readline.
//
// readline knows nothing of either: it keeps its own record of the screen and updates the
// cells it changes. So the decorations are drawn while readline waits for a key, in cells
// it has filled or that lie past the line's end, and taken away again, leaving the screen
// as readline's record has it, before any byte readline writes next. readline's output
// goes into a buffer, not to the terminal: the taking away, readline's update and the next
// drawing leave together in one write when readline is about to wait again, so a key costs
// one write and the terminal never shows a frame without them. The terminal is restored
// through readline's own restoration, which it also runs before the default action of
// Ctrl-C, Ctrl-\ and Ctrl-Z, so the decorations go then too and the shell needs no signal
// handler; after Ctrl-Z and fg readline goes on without drawing the line again, so nothing
// more is drawn on it. Nothing is drawn while more input waits (a paste, typeahead), and
// nothing when the line is not wholly on the screen or its layout is not sure.
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <stdio_ext.h>
#include <strings.h>
#include <unistd.h>

#include "env.h"
#include "liboxx/liboxx.h"
#include "support/text_view.h"
#include "support/unique_array.h"
#include "terminal/byte_buffer.h"
#include "terminal/command_words.h"
#include "terminal/decoration.h"
#include "terminal/path_cache.h"
#include "terminal/quoting.h"
#include "terminal/screen_layout.h"
#include "terminal/suggestion_choice.h"
#include "terminal/word_colour.h"

namespace {

// A lookup slower than this (a hung network file system) ends the lookups for the
// session: the first cannot be avoided, the next would stall every key.
constexpr long kSlowLookupNs = 20L * 1000 * 1000;
// Output held while input waits is sent once it grows past this.
constexpr std::size_t kHeldOutput = 64 * 1024;
// The words of a line looked at for colour.
constexpr std::size_t kWords = 128;

// readline's hooks take no context, so the drawing's state is this one instance.
struct decorations {
    t_list **env = nullptr;
    ox::decoration_style style;
    bool suggest = false; // suggestions wanted now (the toggle)
    bool slow = false;    // a lookup was slow: no more lookups this session
    bool taken = false;   // the last key put text in by taking a suggestion
    bool paused = false;  // a signal took the terminal back during this line
    rl_getc_func_t *getc = nullptr;
    rl_voidfunc_t *deprep = nullptr;
    FILE *stream = nullptr; // readline's output stream, into out
    ox::byte_buffer out;    // what goes to the terminal with the next write
    bool drawn = false;     // draw is on the screen, and undo takes it away
    ox::byte_buffer draw;
    ox::byte_buffer undo;
    ox::byte_buffer next_draw;
    ox::byte_buffer next_undo;
    int drawn_rows = 0;
    int drawn_cols = 0;
    ox::unique_array<ox::cell> cells;
    std::size_t cells_room = 0;
    ox::suggestion_finder finder;
    long age = -1;              // the history line shown, or -1
    std::size_t shown_from = 0; // where in it the part shown begins
    ox::path_cache cache;
};

decorations d;

void send_out() {
    if (!d.out.empty())
        ox_write_all(STDOUT_FILENO, d.out.view().data(), d.out.size());
    d.out.clear();
}

void add_out(std::string_view bytes) {
    if (!d.out.add(bytes)) {
        send_out();
        ox_write_all(STDOUT_FILENO, bytes.data(), bytes.size());
    }
}

bool same_size() {
    int rows = 0;
    int cols = 0;
    rl_get_screen_size(&rows, &cols);
    return rows == d.drawn_rows && cols == d.drawn_cols;
}

// Takes the decorations off the screen, in front of whatever follows them. After a resize
// readline redraws the line on rows of the new width and the old places mean nothing.
void take_away() {
    if (d.drawn && same_size())
        add_out(d.undo.view());
    d.drawn = false;
}

// The write function of readline's output stream.
ssize_t stream_write(void *, const char *data, std::size_t size) {
    take_away();
    add_out(std::string_view(data, size));
    return static_cast<ssize_t>(size);
}

bool input_waiting() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return rl_pending_input != 0 || RL_ISSTATE(RL_STATE_MACROINPUT) || poll(&p, 1, 0) > 0;
}

long elapsed_ns(const timespec &from) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - from.tv_sec) * 1000000000L + (now.tv_nsec - from.tv_nsec);
}

struct lookup_timer {
    timespec start{};
    lookup_timer() { clock_gettime(CLOCK_MONOTONIC, &start); }
    ~lookup_timer() {
        if (elapsed_ns(start) > kSlowLookupNs)
            d.slow = true;
    }
};

// Moves the cursor from cell from to cell to in draw, rows by relative motions (which
// never scroll) and the column absolutely, so a width mismeasured before cannot carry.
bool move(ox::byte_buffer &b, ox::cell from, ox::cell to) {
    bool ok = true;
    if (to.row < from.row)
        ok = b.add_csi(from.row - to.row, 'A');
    else if (to.row > from.row)
        ok = b.add_csi(to.row - from.row, 'B');
    return ok && b.add_csi(to.col + 1, 'G');
}

// Writes line[start, end) again over itself, in the style sgr (plain when null), from the
// cursor at cell cursor, and puts the cursor back.
bool rewrite(ox::byte_buffer &b, std::string_view line, std::size_t start, std::size_t end,
             const ox::cell *at, ox::cell cursor, const ox::sgr *style) {
    bool ok = move(b, cursor, at[start]) && b.add(style ? "\033[0;" : "\033[0");
    ok = ok && (style == nullptr || b.add(style->text)) && b.add("m");
    ox::cell here = at[start];
    for (std::size_t i = start; ok && i < end; i++) {
        if (at[i].row != here.row) {
            ok = move(b, here, at[i]);
            here = at[i];
        }
        ok = ok && b.add(std::string_view(line.data() + i, 1));
    }
    ok = ok && b.add("\033[0m");
    // The last byte written may have been in the row's last column, where the cursor now
    // waits to wrap; the motion back is absolute in the column, so it lands all the same.
    return ok && move(b, at[end > start ? end - 1 : start], cursor);
}

// The line age lines back in readline's history; ctx is its list, or null to ask for it.
const char *history_line(void *ctx, std::size_t age) {
    HIST_ENTRY **list = ctx ? static_cast<HIST_ENTRY **>(ctx) : history_list();
    if (list == nullptr || age >= static_cast<std::size_t>(history_length))
        return nullptr;
    return list[history_length - 1 - static_cast<int>(age)]->line;
}

bool runs_now(void *memo, std::string_view line) {
    lookup_timer t;
    return ox::line_runs_now(d.env, line, *static_cast<ox::verdict_memo *>(memo));
}

// Paints the command words of the line: red for one the shell would not find, bold for a
// builtin, a program as it is. A word still being typed that begins a known name stays as
// it is, rather than red at every key until it is whole.
bool paint_words(std::string_view line, ox::cell cursor) {
    ox::line_word words[kWords];
    std::size_t count = ox::split_line_words(line, words, kWords);
    const char *path = get_value_by_key("PATH", d.env);
    for (std::size_t i = 0; i < count && !d.slow; i++) {
        const ox::line_word &w = words[i];
        if (w.role != ox::word_role::command)
            continue;
        ox::unique_text value(
            ox::word_value(d.env, std::string_view(line.data() + w.start, w.end - w.start)));
        if (!value)
            return false;
        ox::word_colour colour;
        {
            lookup_timer t;
            colour = ox::colour_of_command(value.get(), path,
                                           static_cast<std::size_t>(rl_point) == w.end, d.cache);
        }
        const ox::sgr *style = colour == ox::word_colour::builtin ? &d.style.builtin
                               : colour == ox::word_colour::error ? &d.style.error
                                                                  : nullptr;
        if (d.slow)
            return true;
        if (style == nullptr || style->empty())
            continue;
        if (!rewrite(d.next_draw, line, w.start, w.end, d.cells.begin(), cursor, style) ||
            !rewrite(d.next_undo, line, w.start, w.end, d.cells.begin(), cursor, nullptr))
            return false;
    }
    return true;
}

bool utf8_locale() {
    const char *set = nl_langinfo(CODESET);
    return set != nullptr && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "utf8") == 0);
}

// Draws rest after the cursor at cell cursor, on rows width wide: faint, never into the
// row's last column, cut with an ellipsis where the row or a character that cannot be shown
// for sure ends it.
bool draw_suggestion(std::string_view rest, ox::cell cursor, int width) {
    std::string_view ellipsis = utf8_locale() ? "\xe2\x80\xa6" : "...";
    int mark = utf8_locale() ? 1 : 3;
    int room = width - 1 - cursor.col;
    std::size_t fits = 0;   // bytes of rest that fit with the ellipsis after them
    std::size_t before = 0; // fits as it was before the last character
    std::size_t all = 0;    // bytes of rest that can be shown at all
    int used = 0;
    while (all < rest.size()) {
        ox::measured m = ox::measure_agreed(ox::text_from(rest, all));
        if (m.bytes == 0 || used + m.width > room)
            break;
        used += m.width;
        all += m.bytes;
        before = fits;
        if (used + mark <= room)
            fits = all;
    }
    // A character is not shown without the marks that combine with it.
    if (all < rest.size() && ox::combining_at(ox::text_from(rest, all))) {
        fits = before;
        all = before;
    }
    bool whole = all == rest.size();
    if (!whole && fits == 0)
        return true;
    ox::byte_buffer &b = d.next_draw;
    bool ok = b.add("\033[0;") && b.add(d.style.suggestion.text) && b.add("m") &&
              b.add(std::string_view(rest.data(), whole ? all : fits)) &&
              (whole || b.add(ellipsis)) && b.add("\033[0m") && b.add_csi(cursor.col + 1, 'G');
    // The suggestion lies past the line's end on the cursor's row: clearing that row's
    // rest takes it away.
    return ok && d.next_undo.add("\033[K");
}

// After a typed character, or text taken from a suggestion: a deletion, a kill or a motion
// shows none, else it would offer again what was just deleted.
bool wants_suggestion(bool typed) {
    return d.suggest && !d.slow && typed && rl_point == rl_end && !rl_mark_active_p() &&
           !(rl_editing_mode == 0 && rl_get_keymap() == vi_movement_keymap);
}

// readline is between keys, with the line shown as it stands.
bool drawable() {
    constexpr unsigned long busy = RL_STATE_ISEARCH | RL_STATE_NSEARCH | RL_STATE_SEARCH |
                                   RL_STATE_COMPLETING | RL_STATE_NUMERICARG | RL_STATE_MULTIKEY |
                                   RL_STATE_MOREINPUT | RL_STATE_VIMOTION | RL_STATE_CHARSEARCH |
                                   RL_STATE_MACROINPUT | RL_STATE_CALLBACK | RL_STATE_DONE;
    return !d.paused && RL_ISSTATE(RL_STATE_READCMD) && !RL_ISSTATE(busy) &&
           rl_display_prompt == rl_prompt && rl_prompt != nullptr &&
           std::strcmp(rl_prompt, "> ") != 0 && rl_end > 0;
}

// Puts into next_draw and next_undo what the screen should show now and what takes it
// away. False when that cannot be worked out; nothing is drawn then.
bool plan() {
    d.next_draw.clear();
    d.next_undo.clear();
    d.age = -1;
    bool typed = d.taken || rl_last_func == rl_insert;
    d.taken = false;
    if (!drawable())
        return true;
    std::string_view line(rl_line_buffer, static_cast<std::size_t>(rl_end));
    int rows = 0;
    int cols = 0;
    rl_get_screen_size(&rows, &cols);
    std::size_t need = line.size() + 1;
    if (need > d.cells_room) {
        if (!d.cells.make(need * 2))
            return false;
        d.cells_room = need * 2;
    }
    if (!ox::lay_out(rl_display_prompt, line, cols, d.cells.begin()))
        return true;
    ox::cell cursor = d.cells[static_cast<std::size_t>(rl_point)];
    ox::cell end = d.cells[line.size()];
    if (end.row >= rows)
        return true;
    if (d.style.colour && !paint_words(line, cursor))
        return false;
    if (wants_suggestion(typed)) {
        ox::history_lines history{static_cast<std::size_t>(history_length), history_line,
                                  history_list()};
        ox::verdict_memo memo;
        {
            lookup_timer t;
            if (ox::settled_words_run(d.env, line, memo))
                d.age = d.finder.find(line, history, {runs_now, &memo});
        }
        d.shown_from = line.size();
        if (d.age >= 0 &&
            !draw_suggestion(history_line(nullptr, static_cast<std::size_t>(d.age)) + d.shown_from,
                             end, cols))
            return false;
    }
    return true;
}

// Brings the decorations up to date, into the output.
void redraw() {
    if (!plan()) {
        d.next_draw.clear();
        d.next_undo.clear();
        d.age = -1;
    }
    if (d.drawn && d.next_draw.view() == d.draw.view())
        return;
    take_away();
    add_out(d.next_draw.view());
    d.draw.swap(d.next_draw);
    d.undo.swap(d.next_undo);
    d.drawn = !d.draw.empty();
    rl_get_screen_size(&d.drawn_rows, &d.drawn_cols);
}

// readline is about to wait for input: its output so far, with the decorations, goes out.
// Between the bytes of one key nothing changes on the screen, and what is shown is what the
// key may take. A command that reads input of its own (a paste, the answer to a question,
// a search) is under way while readline dispatches: what it asked goes out, and nothing is
// drawn, nor asked of the kernel, for each byte of a long paste.
void before_waiting() {
    std::fflush(d.stream);
    if (RL_ISSTATE(RL_STATE_MULTIKEY | RL_STATE_METANEXT | RL_STATE_DISPATCHING)) {
        send_out();
    } else if (!input_waiting()) {
        redraw();
        send_out();
    } else if (d.out.size() > kHeldOutput) {
        send_out();
    }
}

} // namespace

namespace ox::decoration {

bool start(t_list **env, const decoration_style &style) {
    d.env = env;
    d.style = style;
    d.suggest = style.suggest;
    d.stream = fopencookie(nullptr, "w", {nullptr, stream_write, nullptr, nullptr});
    if (d.stream == nullptr)
        return false;
    setvbuf(d.stream, nullptr, _IOFBF, BUFSIZ);
    // Only this thread writes readline's output.
    __fsetlocking(d.stream, FSETLOCKING_BYCALLER);
    return true;
}

FILE *stream() {
    return d.stream;
}

void set_inner(rl_getc_func_t *getc, rl_voidfunc_t *deprep) {
    d.getc = getc;
    d.deprep = deprep;
}

int getc_hook(FILE *in) {
    before_waiting();
    return d.getc(in);
}

int signal_hook() {
    before_waiting();
    return 0;
}

// After Ctrl-Z (and fg) readline goes on with the line without drawing it again, and the
// cursor is not where its record says: nothing is drawn again until the line ends.
void deprep_hook() {
    std::fflush(d.stream);
    take_away();
    d.paused = RL_ISSTATE(RL_STATE_SIGHANDLER) != 0;
    d.age = -1;
    d.finder.restart();
    if (d.deprep)
        d.deprep();
    // readline ends bracketed paste on the way, into its stream: one write takes all.
    std::fflush(d.stream);
    send_out();
}

std::string_view shown_suggestion() {
    if (d.age < 0 || !d.drawn)
        return {};
    const char *line = history_line(nullptr, static_cast<std::size_t>(d.age));
    if (line == nullptr || std::strlen(line) <= d.shown_from)
        return {};
    return line + d.shown_from;
}

bool forget_shown() {
    if (shown_suggestion().empty())
        return false;
    HIST_ENTRY *gone = remove_history(history_length - 1 - static_cast<int>(d.age));
    if (gone != nullptr)
        free_history_entry(gone);
    d.age = -1;
    d.finder.restart();
    d.taken = true;
    return true;
}

void taken() {
    d.taken = true;
}

void toggle() {
    d.suggest = !d.suggest && !d.style.suggestion.empty();
    d.finder.restart();
}

} // namespace ox::decoration
