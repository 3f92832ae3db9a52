// read_ahead.h - a regular file on standard input read ahead in blocks, and the bytes taken
// of the line being read from any other input.
//
// Above pipe_peek.h and typeahead.h, through which it takes a line's bytes from anything
// but a file; knows nothing of the parts above it. Not for use outside input/.
#ifndef TANSY_INPUT_READ_AHEAD_H
#define TANSY_INPUT_READ_AHEAD_H

#include <cstddef>
#include <string_view>
#include <sys/types.h>

namespace ox::reader_parts {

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
// another reader may take bytes from there. Once another reader may have had the file, the
// offset is its: nothing moves it until the shell reads the file again.
void ahead_sync();

} // namespace ox::reader_parts

#endif
