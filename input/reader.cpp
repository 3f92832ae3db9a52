// reader.cpp - the byte reader readline uses when standard input is not a terminal.
//
// readline's own reader waits in select before every byte, reads the byte alone, then asks
// select again whether more is waiting, and it installs and removes its signal handlers
// around every line. Off a terminal none of that is needed. Here a regular file is read
// ahead in blocks and put back on the first unused byte before anything else can read it;
// anything else (a pipe, a socket, a device) is read one byte at a time, the most the shell
// may take from a pipe, because a program it starts next must find every byte it has not
// used. readline's question "is more input waiting?" gets the answer select would give:
// readline inserts the bytes already waiting in one go and shows the line once, and that
// decides what it echoes. What is read ahead is given back, too, after a line that may
// write into a file (the input may be that file).
//
// In a multibyte locale readline measures the prompt character by character, at a cost
// that grows with the square of its length, and passes every byte of the line through the
// multibyte decoder as it inserts and shows it. For a prompt, and a line, of printable
// ASCII that fit on one row of the screen its byte mode gives exactly the same, so the
// prompt is measured in byte mode and such a line that is already read ahead is edited in
// it.
//
// readline echoes such a line in three writes (prompt, line, newline). While it reads a
// line that is wholly read ahead and that only inserts and accepts, nothing else can write
// and readline cannot wait for input, so its echo is held (ox_hold_output) and leaves with
// the next write of the shell: usually the line's own output, in the same system call.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <readline/readline.h>

#include "input/reader.h"
#include "liboxx/liboxx.h"

// readline 8.2 exports its byte-mode switch, but no public header declares it.
extern "C" int rl_byte_oriented;

namespace {

// What the reader knows about standard input. readline's callbacks take no context, so
// this is the one instance, reached only through the functions below.
struct reader_state {
    bool read_ahead = false; // a regular file that can be repositioned
    unsigned char block[ox::reader_block];
    std::size_t pos = 0; // block[pos, end) are read ahead and not yet used
    std::size_t end = 0;
    std::size_t line_start = 0; // block[line_start, pos) is what readline took of this line,
    bool refilled = false;      // unless the block was read anew meanwhile
    std::size_t waiting = 0;    // one byte at a time: bytes the kernel last said were waiting
    bool prepared = false;      // readline has looked at standard input once
    int byte_mode = 0;          // rl_byte_oriented as readline had it
    rl_command_func_t *accept = nullptr;
    FILE *echo = nullptr; // readline's output stream for a line whose echo is held
    bool holding = false;
    std::size_t typed = 0; // length of a plain line that is given to readline whole
};

reader_state input;

bool printable_ascii(unsigned char c) {
    return c >= 0x20 && c < 0x7f;
}

// Blocks until standard input has something to read, for a descriptor that another
// process left in non-blocking mode.
void wait_readable() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

// read(2) on standard input, through interruptions and non-blocking mode: the count read,
// 0 at the end of input, -1 on an error.
ssize_t read_input(void *into, std::size_t count) {
    for (;;) {
        ssize_t n = read(STDIN_FILENO, into, count);
        if (n >= 0)
            return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            wait_readable();
        else if (errno != EINTR)
            return -1;
    }
}

// What readline's own reader returns at the end of input or after a read error.
int end_of_input(ssize_t n) {
    if (n == 0)
        return EOF;
    return RL_ISSTATE(RL_STATE_READCMD) ? READERR : EOF;
}

// Reads the next block of a file that is read ahead, once the last is used up: the count
// read, 0 at the end of input, -1 on an error. A line that began in the last block loses
// the part it had there.
ssize_t fill_block() {
    ssize_t n = read_input(input.block, sizeof input.block);
    if (n <= 0)
        return n;
    input.refilled = input.line_start < input.end;
    input.line_start = 0;
    input.pos = 0;
    input.end = static_cast<std::size_t>(n);
    return n;
}

// readline's getc: the next byte of standard input. The end of input is never taken as
// final, since the file may grow and readline asks again.
int next_byte(FILE *) {
    if (input.pos < input.end)
        return input.block[input.pos++];
    if (input.read_ahead) {
        ssize_t n = fill_block();
        if (n <= 0)
            return end_of_input(n);
        return input.block[input.pos++];
    }
    unsigned char c;
    ssize_t n = read_input(&c, 1);
    if (n <= 0)
        return end_of_input(n);
    if (input.waiting > 0)
        input.waiting--;
    return c;
}

// readline's typeahead check, answered as select with readline's current time-out would:
// a regular file is always ready, bytes read ahead are ready, and otherwise the kernel is
// asked, first how much is waiting (so that a run of waiting bytes costs one question).
int input_waiting() {
    if (input.read_ahead || input.pos < input.end || input.waiting > 0)
        return 1;
    int count = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &count) == 0 && count > 0) {
        input.waiting = static_cast<std::size_t>(count);
        return 1;
    }
    int us = rl_set_keyboard_input_timeout(-1);
    timespec limit{us / 1000000, (us % 1000000) * 1000L};
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ppoll(&p, 1, &limit, nullptr) > 0 && (p.revents & POLLNVAL) == 0;
}

// The write function of readline's stream for a held line. What cannot be held goes out
// after what was held before it.
ssize_t echo_write(void *, const char *data, std::size_t size) {
    if (input.holding && ox_hold_output(STDOUT_FILENO, data, size) == 0)
        return static_cast<ssize_t>(size);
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

// The length of a prompt of printable ASCII, else not_plain.
std::size_t plain_prompt_length(const char *prompt) {
    std::size_t length = 0;
    for (const char *p = prompt; p != nullptr && *p != '\0'; p++, length++)
        if (!printable_ascii(static_cast<unsigned char>(*p)))
            return not_plain;
    return length;
}

// The length of the next line when it is read ahead in full, holds only printable ASCII
// that the keymap inserts as it is, and ends with a newline that accepts it; else
// not_plain. readline reads such a line without waiting and without a word of its own.
std::size_t plain_line_length() {
    if (!input.read_ahead)
        return not_plain;
    Keymap map = rl_get_keymap();
    const unsigned char *start = input.block + input.pos;
    const unsigned char *end = input.block + input.end;
    const unsigned char *p = start;
    for (; p < end && *p != '\n'; p++)
        if (!printable_ascii(*p) || map[*p].type != ISFUNC || map[*p].function != rl_insert)
            return not_plain;
    // A line that runs past the block may go on with anything.
    if (p == end)
        return not_plain;
    const KEYMAP_ENTRY &key = map[static_cast<unsigned char>('\n')];
    rl_command_func_t *ends = key.type == ISFUNC ? key.function : nullptr;
    if (ends == nullptr || (ends != rl_newline && ends != input.accept))
        return not_plain;
    return static_cast<std::size_t>(p - start);
}

// readline's terminal preparation, called once the prompt is measured and before anything
// is shown. Off a terminal readline's own finds that out anew each time and changes
// nothing after the first.
//
// readline 8.2 lays out a prompt and a line of printable ASCII the same in byte mode as in
// multibyte mode as long as they fit on one row of the screen; wrapped over several rows,
// the two modes write different bytes. The prompt was measured in byte mode (finish_line),
// so one that does not fit is measured again as readline would.
void prepare_line(int meta) {
    if (!input.prepared) {
        rl_prep_terminal(meta);
        input.prepared = true;
    }
    std::size_t columns = screen_columns();
    std::size_t prompt = plain_prompt_length(rl_prompt);
    bool plain_prompt = prompt < columns;
    if (!plain_prompt && rl_byte_oriented != input.byte_mode) {
        rl_byte_oriented = input.byte_mode;
        if (char *copy = strdup(rl_prompt)) {
            rl_set_prompt(copy);
            std::free(copy);
        }
    }
    input.line_start = input.pos;
    input.refilled = false;
    // The next line is read now rather than at its first byte, so that it can be looked at.
    if (input.read_ahead && input.pos == input.end)
        fill_block();
    std::size_t line = plain_line_length();
    bool fits = plain_prompt && line != not_plain && line < columns - prompt;
    rl_byte_oriented = fits ? 1 : input.byte_mode;
    input.holding = line != not_plain && input.echo != nullptr;
    // readline writes an echo it does not hold through stdout, behind what was held.
    if (!input.holding)
        ox_release_output();
    rl_outstream = input.holding ? input.echo : stdout;
    // In emacs mode (1) every byte of such a line goes to rl_insert.
    input.typed = line != not_plain && rl_editing_mode == 1 ? line : 0;
}

// readline's pre-input hook, run once the prompt is shown. readline would take a plain line
// byte by byte, insert every byte that is waiting in one go and then show the line; the
// line goes in here at once instead, with the same result and the same bytes shown, and
// readline reads on from its newline.
int insert_typed_line() {
    if (input.typed == 0)
        return 0;
    unsigned char *text = input.block + input.pos;
    text[input.typed] = '\0'; // the newline, put back below
    rl_insert_text(reinterpret_cast<const char *>(text));
    text[input.typed] = '\n';
    input.pos += input.typed;
    input.typed = 0;
    (*rl_redisplay_function)();
    return 0;
}

// True when the line readline has just taken may write into a file before the next line is
// read (it holds a '>'), or when that cannot be told. That file may be the input itself, and
// then what is read ahead is no longer known to be what the file holds.
bool line_may_write() {
    if (!input.read_ahead)
        return false;
    if (input.refilled)
        return true;
    return std::memchr(input.block + input.line_start, '>', input.pos - input.line_start) !=
           nullptr;
}

// readline's terminal restoration at the end of every line: the echo is held whole, the
// next prompt is measured in byte mode, and after a line that may write into the input the
// next is read from the file afresh.
void finish_line() {
    if (input.holding)
        std::fflush(input.echo);
    input.holding = false;
    rl_deprep_terminal();
    rl_byte_oriented = 1;
    if (line_may_write())
        ox::reader_sync();
}

} // namespace

namespace ox {

void reader_install(rl_command_func_t *accept) {
    struct stat st;
    input.read_ahead = fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
                       lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0;
    input.accept = accept;
    input.byte_mode = rl_byte_oriented;
    if (input.read_ahead) {
        input.echo = fopencookie(nullptr, "w", {nullptr, echo_write, nullptr, nullptr});
        if (input.echo != nullptr)
            setvbuf(input.echo, nullptr, _IOFBF, BUFSIZ);
    }
    rl_getc_function = next_byte;
    rl_input_available_hook = input_waiting;
    rl_prep_term_function = prepare_line;
    rl_deprep_term_function = finish_line;
    rl_pre_input_hook = insert_typed_line;
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
}

void reader_sync() {
    // Another reader may take what the kernel said was waiting.
    input.waiting = 0;
    if (input.pos == input.end)
        return;
    auto unused = static_cast<off_t>(input.end - input.pos);
    if (input.read_ahead && lseek(STDIN_FILENO, -unused, SEEK_CUR) >= 0) {
        input.pos = 0;
        input.end = 0;
        return;
    }
    // The file cannot be put back: the bytes held are used first, and from now on it is
    // read one byte at a time.
    input.read_ahead = false;
}

} // namespace ox
