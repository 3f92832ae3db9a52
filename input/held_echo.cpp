// held_echo.cpp - a plain line already at hand, taken whole in byte mode with its echo held.
//
// In a multibyte locale readline measures the prompt character by character, at a cost that
// grows with the square of its length, and passes every byte of the line through the
// multibyte decoder as it inserts and shows it. For a prompt, and a line, of printable
// ASCII that fit on one row of the screen its byte mode gives exactly the same, so the
// prompt is measured in byte mode and such a line that is at hand whole (read ahead from a
// file, or taken from what was waiting in a pipe) is edited in it, and inserted whole
// rather than byte by byte.
//
// readline echoes such a line in three writes (prompt, line, newline). While it reads a
// line that is wholly at hand and that only inserts and accepts, nothing else can write
// and readline cannot wait for input, so its echo is held here and leaves with the next
// write of the shell (every writer of the support library runs echo_release first): usually
// the line's own output, in the same system call.
//
// Off a terminal readline reads no inputrc and every key but the newline inserts itself, so
// no key of a line can run a macro, push a key back or begin the line with text of its own;
// what remains to know of readline is asked through its public variables.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdio_ext.h>
#include <sys/uio.h>
#include <unistd.h>

#include <readline/readline.h>

#include "input/accept_text.h"
#include "input/held_echo.h"
#include "input/read_ahead.h"
#include "input/readline_setting.h"
#include "liboxx/liboxx.h"

namespace ox::reader_parts {

namespace {

// At most this much of the echo waits: a long run of it with no write of the shell between
// (the echo of a long here-document) goes out in pieces, and the block needs no allocation.
constexpr std::size_t held_most = 65536;

// What the held echo knows of the line being read. readline's callbacks take no context,
// so this is the one instance, reached only through the functions below.
struct held_echo {
    bool prepared = false;  // readline has looked at standard input once
    bool byte_mode = false; // readline's byte mode as the locale set it
    bool byte_mode_now = false;
    FILE *echo = nullptr; // readline's output stream: holds the echo of a line, or writes it
    bool holding = false;
    std::size_t held = 0; // data[0, held) is echo not yet written
    char data[held_most];
    std::size_t typed = 0;  // length of a plain line that is given to readline whole
    bool fits = false;      // and it fits on the row behind the prompt, in byte mode
    bool skip_pass = false; // readline's next pass over the display is show_plain_line's
    bool displayed = false; // readline's own display has run once and set itself up
};

held_echo held;

bool printable_ascii(unsigned char c) {
    return c >= 0x20 && c < 0x7f;
}

// Switches readline's byte mode, in which it takes every byte for a character.
void set_byte_mode(bool on) {
    if (held.byte_mode_now != on)
        rl_variable_bind("byte-oriented", on ? "on" : "off");
    held.byte_mode_now = on;
}

// The write function of readline's stream for a held line. What cannot be held goes out
// after what was held before it.
ssize_t echo_write(void *, const char *data, std::size_t size) {
    if (held.holding) {
        if (held.held + size > held_most)
            echo_release(-1, nullptr, 0);
        if (size <= held_most) {
            std::memcpy(held.data + held.held, data, size);
            held.held += size;
            return static_cast<ssize_t>(size);
        }
    }
    return ox_write_all(STDOUT_FILENO, data, size) == 0 ? static_cast<ssize_t>(size) : 0;
}

// No text is this long: the length of one that is not plain.
constexpr std::size_t not_plain = static_cast<std::size_t>(-1);

std::size_t screen_columns() {
    int rows = 0;
    int columns = 0;
    rl_get_screen_size(&rows, &columns);
    return static_cast<std::size_t>(columns > 0 ? columns : 80);
}

// The length of a prompt of printable ASCII, which readline shows as it stands, else
// not_plain.
std::size_t plain_prompt_length(const char *prompt) {
    std::size_t length = 0;
    for (const char *p = prompt; p != nullptr && *p != '\0'; p++, length++)
        if (!printable_ascii(static_cast<unsigned char>(*p)))
            return not_plain;
    return length;
}

// True when readline has a key of its own to read before the next byte of the input: a key
// given back. It also stops inserting a run of waiting bytes in one go while it holds a
// pending key, and a NUL met in such a run leaves it marked as holding one for good; from
// then on it shows every byte it inserts.
bool readline_holds_keys() {
    return rl_pending_input != 0 || RL_ISSTATE(RL_STATE_INPUTPENDING);
}

// On a terminal that cannot move the cursor up (a dumb one, or one of no known type),
// readline scrolls a line sideways once the cursor comes within two columns of the row's
// end, and writes it differently in byte mode; so only a line that ends before that margin
// is taken as fitting, whatever the terminal.
constexpr std::size_t scroll_margin = 2;

// A printable ASCII byte that the keymap inserts as it is.
bool inserts_itself_in(Keymap map, unsigned char c) {
    return printable_ascii(c) && map[c].type == ISFUNC && map[c].function == rl_insert;
}

// The same, in the keymap in force.
bool inserts_itself(unsigned char c) {
    return inserts_itself_in(rl_get_keymap(), c);
}

// The length of the next line when it is read ahead in full, holds only printable ASCII
// that the keymap inserts as it is, ends with a newline that accepts it, and readline has
// nothing of its own to read first; else not_plain. readline reads such a line without
// waiting and without a word of its own, and inserts it in one go.
std::size_t plain_line_length() {
    if (readline_holds_keys())
        return not_plain;
    std::string_view rest = ahead_unused();
    std::size_t length = rest.find('\n');
    // A line that runs past the block may go on with anything.
    if (length == std::string_view::npos)
        return not_plain;
    Keymap map = rl_get_keymap();
    for (unsigned char c : rest.substr(0, length))
        if (!inserts_itself_in(map, c))
            return not_plain;
    const KEYMAP_ENTRY &key = map[static_cast<unsigned char>('\n')];
    rl_command_func_t *ends = key.type == ISFUNC ? key.function : nullptr;
    if (ends != rl_newline && ends != accept_text)
        return not_plain;
    return length;
}

// Shows a plain line that fits as readline would on a fresh row, and as it goes on to show
// the line accepted: the prompt, the line and a newline. readline only works the first out
// the long way, comparing the row with what it showed before, and writes the newline when
// the key that accepts the line finds the cursor past the row's start. That key is the
// next byte, already at hand, so the newline is written here and the cursor is left where
// readline's record of this row has it, at the start, where it writes no other.
// readline sets up its display on its first pass, so the first line is shown by readline.
void show_plain_line() {
    if (!held.displayed) {
        rl_redisplay();
        held.displayed = true;
        return;
    }
    // Whatever readline has written of this line goes first.
    std::fflush(rl_outstream);
    std::size_t prompt = std::strlen(rl_display_prompt);
    echo_write(nullptr, rl_display_prompt, prompt);
    echo_write(nullptr, rl_line_buffer, static_cast<std::size_t>(rl_end));
    echo_write(nullptr, "\n", 1);
}

} // namespace

void echo_install() {
    held.echo = fopencookie(nullptr, "w", {nullptr, echo_write, nullptr, nullptr});
    if (held.echo != nullptr) {
        setvbuf(held.echo, nullptr, _IOFBF, BUFSIZ);
        // readline writes its echo a byte at a time, and only this thread writes it.
        __fsetlocking(held.echo, FSETLOCKING_BYCALLER);
    }
}

// Called once the prompt is measured and before anything is shown. Off a terminal
// readline's own preparation finds that out anew each time and changes nothing after the
// first.
//
// readline 8.2 lays out a prompt and a line of printable ASCII the same in byte mode as in
// multibyte mode as long as they fit on one row of the screen; wrapped over several rows,
// the two modes write different bytes. The prompt was measured in byte mode (echo_finish),
// so one that does not fit is measured again as readline would. A line that readline begins
// with text of its own (a startup hook) is shown as readline shows it, the prompt and that
// text first; a plain line typed after it still goes in whole.
void echo_prepare(int meta) {
    if (!held.prepared) {
        rl_prep_terminal(meta);
        // readline has set its byte mode from the locale by now.
        held.byte_mode = ox::readline_setting_on("byte-oriented");
        held.byte_mode_now = held.byte_mode;
        held.prepared = true;
    }
    std::size_t columns = screen_columns();
    std::size_t prompt = plain_prompt_length(rl_prompt);
    bool plain_prompt = prompt < columns;
    if (!plain_prompt && held.byte_mode_now != held.byte_mode) {
        set_byte_mode(held.byte_mode);
        if (char *copy = strdup(rl_prompt)) {
            rl_set_prompt(copy);
            std::free(copy);
        }
    }
    ahead_line_begins(readline_holds_keys() ? nullptr : inserts_itself);
    std::size_t line = plain_line_length();
    bool fits = plain_prompt && line != not_plain && prompt + line + scroll_margin < columns &&
                rl_startup_hook == nullptr;
    set_byte_mode(fits || held.byte_mode);
    held.holding = line != not_plain && held.echo != nullptr;
    // readline writes an echo it does not hold behind what was held.
    if (!held.holding)
        echo_release(-1, nullptr, 0);
    // In emacs mode (1) every byte of such a line goes to rl_insert.
    held.typed = line != not_plain && rl_editing_mode == 1 ? line : 0;
    held.fits = held.typed > 0 && fits;
    held.skip_pass = held.fits;
}

// readline shows the prompt as a line begins and the line once it is inserted. A plain
// line that is taken whole and fits on the row is shown in one pass instead, prompt and
// line together (show_plain_line), which writes the same bytes: readline's first pass is
// left out then.
void echo_redisplay() {
    if (held.skip_pass) {
        held.skip_pass = false;
        return;
    }
    rl_redisplay();
}

FILE *echo_stream() {
    return held.echo;
}

// Run once the prompt is shown. readline would take a plain line byte by byte, insert every
// byte that is waiting in one go and then show the line; the line goes in here at once
// instead, with the same result and the same bytes shown, and readline reads on from its
// newline.
int echo_insert_typed() {
    if (held.typed == 0)
        return 0;
    ahead_take_text(held.typed, rl_insert_text);
    held.typed = 0;
    if (held.fits)
        show_plain_line();
    else
        rl_redisplay();
    return 0;
}

// At the end of every line: the echo is held whole, the next prompt is measured in byte
// mode, and after a line that may write into the input the next is read from the file
// afresh.
void echo_finish() {
    if (held.echo != nullptr)
        std::fflush(held.echo);
    held.holding = false;
    rl_deprep_terminal();
    set_byte_mode(true);
    ahead_line_taken();
}

std::size_t echo_release(int fd, const char *data, std::size_t count) {
    if (held.held == 0)
        return 0;
    std::size_t kept = held.held;
    held.held = 0;
    iovec parts[2] = {{held.data, kept}, {const_cast<char *>(data), count}};
    if (fd != STDOUT_FILENO || count == 0) {
        ox_writev_all(STDOUT_FILENO, parts, 1);
        return 0;
    }
    std::size_t sent = ox_writev_all(STDOUT_FILENO, parts, 2);
    return sent > kept ? sent - kept : 0;
}

} // namespace ox::reader_parts
