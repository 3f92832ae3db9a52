// reader_parts.h - how the four parts of the reader off a terminal reach one another.
//
// The reader is four mechanisms, one file each: the block read-ahead of a regular file,
// which also holds what is taken of a line from anything else (read_ahead.cpp); the
// byte-at-a-time reads of anything else, with the answer to readline's typeahead question
// (typeahead.cpp); the copy of what waits in a pipe, which lets the bytes of a line be
// read at once (pipe_peek.cpp); and the held echo of a plain line in byte mode
// (held_echo.cpp).
// reader.cpp gives them to readline. Each keeps its own state; this header is the little
// that one asks of another. Not for use outside input/.
#ifndef TANSY_INPUT_READER_PARTS_H
#define TANSY_INPUT_READER_PARTS_H

#include <cstddef>
#include <string_view>
#include <sys/types.h>

namespace ox::reader_parts {

// read_ahead.cpp

// Decides, once, whether standard input is read ahead: a regular file that can be
// repositioned. Returns the decision.
bool ahead_install();
bool ahead_active();
// The next byte into *byte: 1; else 0 at the end of input, -1 on a read error, or
// not_ahead when nothing is held and the input is not read ahead.
constexpr ssize_t not_ahead = -2;
ssize_t ahead_byte(unsigned char *byte);
// The bytes read ahead and not yet used; empty when none are held.
std::string_view ahead_unused();
// Hands the first count bytes of ahead_unused() to use as a text, and marks them used. The
// byte after them must be held too (a line's newline): it stands in for the terminator
// meanwhile.
void ahead_take_text(std::size_t count, int (*use)(const char *text));
// A line begins: what readline takes from now on is the line's. So that the line can be
// looked at whole, the next block of a file is read now if the last one is used up; from
// any other input the bytes already waiting are taken, as long as each is one that
// `inserts` says readline only inserts, and the byte after them: from a pipe at once, from
// anything else one at a time. None are taken when inserts is null.
void ahead_line_begins(bool (*inserts)(unsigned char byte));
// readline has returned the line that ahead_line_begins() began: the file's offset moves
// to its end.
void ahead_line_taken();
// Puts standard input's offset on the first byte not used, and forgets the block, since
// another reader may take bytes from there.
void ahead_sync();

// typeahead.cpp

// Reads one byte of an input that is not read ahead into *byte: 1, 0 at the end of
// input, -1 on an error.
ssize_t typeahead_byte(unsigned char *byte);
// Reads, with one read(2), up to count bytes of an input that is not read ahead into
// `into`: the count read, 0 at the end of input, -1 on an error.
ssize_t typeahead_read(unsigned char *into, std::size_t count);
// readline's "is input waiting?" hook.
int typeahead_waiting();
// True when the kernel says bytes are waiting, so that reading one does not wait.
bool typeahead_known_waiting();
// Forgets what the kernel said was waiting, once another reader may take it.
void typeahead_forget();

// pipe_peek.cpp

// Takes from standard input, a pipe, into `into` (room for `room` bytes) the bytes already
// waiting as long as each is one that `inserts` accepts, and the byte after them: the
// bytes ahead_line_begins() takes, read at once rather than one at a time. Returns the
// count taken, or not_peeked when the pipe cannot be looked at (standard input is no pipe)
// and nothing was taken. Should another process read the pipe meanwhile, the bytes read are
// not those looked at; they are the shell's input all the same, and are all counted.
constexpr ssize_t not_peeked = -2;
ssize_t peek_take_run(unsigned char *into, std::size_t room, bool (*inserts)(unsigned char byte));
// Bytes read from standard input by other means, in order: the copy of what is waiting
// moves past them.
void peek_passed(const unsigned char *bytes, std::size_t count);
// Forgets the copy of what is waiting, once another reader may take from standard input.
void peek_forget();

// held_echo.cpp

// Sets up the held echo, with `accept` the shell's key that ends a line besides
// rl_newline. Call before readline is first initialized.
void echo_install(int (*accept)(int count, int key));
// readline's terminal preparation, restoration and pre-input hooks.
void echo_prepare(int meta);
void echo_finish();
int echo_insert_typed();

} // namespace ox::reader_parts

#endif
