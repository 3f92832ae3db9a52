// pasted_lines.cpp - the lines of one pasted text, run one by one as if typed.
//
// With bracketed paste the terminal's pasted text goes into the line as it is, newlines
// included, and nothing runs until the user accepts it. Taken whole, it would reach the
// stages as one command whose words held the newlines. So the key that accepts a line
// cuts it at its first pasted newline and keeps what follows. Every readline call after
// that, at the prompt or behind a here-document's "> ", is given the next kept line and the
// same key, before it reads anything from the terminal: the read loop and the here-document
// take the lines exactly as they take typed ones. Each goes into the history on its own, a
// here-document takes its body from the lines after its command, and a line that ends the
// shell leaves the rest unrun. A newline that ends the text ends its last line and starts
// none after it.
//
// Only a newline that a paste put in cuts the line. One that got in another way (a
// quoted-insert, a yank, a recalled line) is the user's own text and stays in its command:
// cut there, it would run as a command of its own what nobody pasted nor typed as one. So
// the paste key marks the newlines it inserts. Readline tells of no edit, so each time the
// marks are needed they are carried over from the line as the last paste left it: the bytes
// that the line still shares with it at its start and at its end keep their marks, and a
// newline in the part between, changed since, is the user's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <readline/history.h>
#include <readline/readline.h>
#include <string_view>
#include <unistd.h>

#include "input/readline_setting.h"
#include "liboxx/liboxx.h"
#include "support/text_view.h"
#include "support/unique_text.h"
#include "terminal/pasted_lines.h"

namespace {

// A text with one flag for each of its bytes, set at each newline that a paste put in.
struct marked_text {
    ox::unique_text text;
    ox::unique_text marks;
    size_t size = 0;

    void reset() {
        text.reset();
        marks.reset();
        size = 0;
    }
    // Holds a copy of from, with no marks yet. False when memory runs out; then empty.
    bool copy(std::string_view from) {
        reset();
        text.reset(ox::text_of(from));
        marks.reset(static_cast<char *>(std::calloc(from.size() + 1, 1)));
        if (!text || !marks) {
            reset();
            return false;
        }
        size = from.size();
        return true;
    }
    std::string_view view() const { return {text.get(), size}; }
};

// readline's key functions and hooks take no context, so the line as the last paste left
// it and the kept lines live in these instances. Lines are kept only while readline takes
// them from here: no key is read from the terminal until the last is given.
marked_text pasted; // the line as the last paste left it; empty when no paste is in it

struct kept_lines {
    marked_text rest;     // the lines not yet given, each but the last ended by a marked newline
    size_t next = 0;      // where the next line starts in rest
    int key = '\n';       // the key that accepted the text
    int recall = 0;       // for operate-and-get-next, the history entry that follows the text
    bool operate = false; // the text was accepted by operate-and-get-next
};

kept_lines kept;

// Gives line's marks to into, a copy of line, following the marks of before through one
// change that began at or after limit: the bytes line shares with before up to the change
// and after it keep their marks; the newlines of the changed part get mark_changed.
void carry_marks(const marked_text &before, marked_text &into, size_t limit, bool mark_changed) {
    std::string_view was = before.view(), now = into.view();
    size_t head = 0;
    while (head < limit && head < was.size() && head < now.size() && was[head] == now[head])
        head++;
    size_t tail = 0;
    while (tail < was.size() - head && tail < now.size() - head &&
           was[was.size() - 1 - tail] == now[now.size() - 1 - tail])
        tail++;
    char *marks = into.marks.get();
    for (size_t i = 0; i < head; i++)
        marks[i] = before.marks.get()[i];
    for (size_t i = head; i < now.size() - tail; i++)
        marks[i] = mark_changed && now[i] == '\n';
    for (size_t i = 0; i < tail; i++)
        marks[now.size() - 1 - i] = before.marks.get()[was.size() - 1 - i];
}

// Copies the line now in readline into line, marked as the last paste and the edits since
// leave it. False when memory runs out.
bool take_line(marked_text &line) {
    if (!line.copy({rl_line_buffer, static_cast<size_t>(rl_end)}))
        return false;
    if (pasted.text)
        carry_marks(pasted, line, line.size, false);
    return true;
}

void say_out_of_memory() {
    rl_crlf();
    ox_eprintf("tansy: malloc failed\n");
    rl_forced_update_display();
}

// readline's bracketed-paste key: inserts the paste, whose newlines are marked as pasted.
// When the marks cannot be kept, the paste is read to its end and taken out again under
// the message: unmarked, its lines would run as one command, and unread, as keys.
int insert_paste(int count, int key) {
    marked_text before;
    bool taken = take_line(before);
    int at = rl_point;
    int end = rl_end;
    int result = rl_bracketed_paste_begin(count, key);
    marked_text after;
    if (!taken || !after.copy({rl_line_buffer, static_cast<size_t>(rl_end)})) {
        rl_delete_text(at, at + (rl_end - end));
        rl_point = at;
        say_out_of_memory();
        return 0;
    }
    carry_marks(before, after, static_cast<size_t>(at), true);
    pasted = std::move(after);
    return result;
}

// The index of the first marked newline of text at or after from, or its size for none.
size_t next_cut(const marked_text &text, size_t from) {
    while (from < text.size && text.marks.get()[from] == 0)
        from++;
    return from;
}

// Cuts the line at its first pasted newline and keeps the rest for the readline calls to
// come. False, after the message, when the rest cannot be kept: nothing is accepted then,
// so that no part of the paste runs without the rest, and the line stays as it is.
bool cut_at_pasted_newline(int key) {
    marked_text line;
    if (!take_line(line)) {
        say_out_of_memory();
        return false;
    }
    size_t cut = next_cut(line, 0);
    if (cut == line.size)
        return true;
    kept.next = 0;
    kept.recall = 0;
    if (!kept.rest.copy(ox::text_from(line.view(), cut + 1))) {
        say_out_of_memory();
        return false;
    }
    std::memcpy(kept.rest.marks.get(), line.marks.get() + cut + 1, line.size - cut - 1);
    kept.key = key;
    // A newline that ends the paste starts no line after it.
    if (kept.rest.size == 0)
        kept.rest.reset();
    // The paste is shown marked until accepted; the first line is shown as accepted.
    rl_deactivate_mark();
    rl_delete_text(static_cast<int>(cut), rl_end);
    rl_point = rl_end;
    (*rl_redisplay_function)();
    return true;
}

// The accept-line key: a line with a pasted newline is accepted up to it.
int accept_first_line(int count, int key) {
    if (!cut_at_pasted_newline(key))
        return 0;
    kept.operate = false;
    pasted.reset();
    return rl_newline(count, key);
}

// The operate-and-get-next key, which accepts the line as accept-line does and then
// recalls the history entry after the one accepted. The lines of a paste run one by one
// first; the entry recalled after the last is the one after the entry the paste went into,
// as for a line of its own.
int operate_on_first_line(int count, int key) {
    int next = rl_explicit_arg                ? count
               : current_history() != nullptr ? where_history() + history_base + 1
                                              : 0;
    if (!cut_at_pasted_newline(key))
        return 0;
    kept.operate = true;
    pasted.reset();
    if (kept.rest.text) {
        if (kept.next == 0)
            kept.recall = next;
        return rl_newline(count, key);
    }
    if (kept.recall != 0) {
        rl_explicit_arg = 1;
        count = kept.recall;
        kept.recall = 0;
    }
    return rl_operate_and_get_next(count, key);
}

// The next kept line, and the end of it in kept.rest.
std::string_view next_kept_line(size_t *end) {
    *end = next_cut(kept.rest, kept.next);
    return {kept.rest.text.get() + kept.next, *end - kept.next};
}

// Passes over the kept line that ends at end; past the last, nothing is kept.
void pass_kept_line(size_t end) {
    kept.next = end + 1;
    if (end == kept.rest.size || kept.next == kept.rest.size)
        kept.rest.reset();
}

// readline's pre-input hook, run once the prompt is shown, when a new line begins: puts the
// next kept line into the line, in place of any that operate-and-get-next recalled, and
// presses the key that accepted the text.
int give_next_line() {
    pasted.reset();
    if (!kept.rest.text)
        return 0;
    size_t end = 0;
    std::string_view line = next_kept_line(&end);
    kept.rest.text.get()[end] = '\0';
    if (rl_end > 0)
        rl_delete_text(0, rl_end);
    rl_insert_text(line.data());
    (*rl_redisplay_function)();
    rl_execute_next(kept.key);
    pass_kept_line(end);
    return 0;
}

bool printable_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7f)
            return false;
    return true;
}

// True when readline, given line behind prompt and accepted at once, would show no more
// than the two as they stand and a newline, between the marks of bracketed paste: both
// printable ASCII on one row, with no mode string before the prompt.
bool shown_as_it_stands(std::string_view prompt, std::string_view line) {
    int rows = 0;
    int columns = 0;
    rl_get_screen_size(&rows, &columns);
    return prompt.size() + line.size() < static_cast<size_t>(columns) &&
           !ox::readline_setting_on("show-mode-in-prompt") &&
           ox::readline_setting_on("enable-bracketed-paste") && printable_ascii(prompt) &&
           printable_ascii(line);
}

} // namespace

namespace ox {

char *take_pasted_line(const char *prompt) {
    if (!kept.rest.text || kept.operate)
        return nullptr;
    size_t end = 0;
    std::string_view line = next_kept_line(&end);
    if (!shown_as_it_stands(prompt, line))
        return nullptr;
    // Shown with one write as readline shows it, between the marks that turn bracketed
    // paste on and off, then given as the line alone.
    constexpr std::string_view paste_on = "\x1b[?2004h", paste_off = "\n\x1b[?2004l\r";
    size_t prompt_size = std::strlen(prompt);
    size_t size = paste_on.size() + prompt_size + line.size() + paste_off.size();
    ox::unique_text shown(static_cast<char *>(std::malloc(size + 1)));
    if (!shown)
        return nullptr;
    char *at = shown.get();
    for (std::string_view part :
         {paste_on, std::string_view(prompt, prompt_size), line, paste_off}) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    // What readline still holds of its output goes first.
    std::fflush(rl_outstream);
    if (ox_write_all(STDOUT_FILENO, shown.get(), size) != 0)
        return nullptr;
    std::memmove(shown.get(), shown.get() + paste_on.size() + prompt_size, line.size());
    shown.get()[line.size()] = '\0';
    pasted.reset();
    pass_kept_line(end);
    return shown.release();
}

pasted_lines_functions pasted_lines() {
    return {accept_first_line, operate_on_first_line, insert_paste, give_next_line};
}

} // namespace ox
