// pipe_peek.h - the bytes waiting in a pipe on standard input, seen before they are read.
//
// Above typeahead.h, which it reads through; knows nothing of the parts above it. Not for
// use outside input/.
#ifndef TANSY_INPUT_PIPE_PEEK_H
#define TANSY_INPUT_PIPE_PEEK_H

#include <cstddef>
#include <sys/types.h>

namespace ox::reader_parts {

// Takes from standard input, a pipe, into `into` (room for `room` bytes) the bytes already
// waiting as long as each is one that `inserts` accepts, and the byte after them: a line's
// bytes read at once rather than one at a time. Returns the count taken, or not_peeked when
// the pipe cannot be looked at (standard input is no pipe) and nothing was taken. Should
// another process read the pipe meanwhile, the bytes read are not those looked at; they are
// the shell's input all the same, and are all counted.
constexpr ssize_t not_peeked = -2;
ssize_t peek_take_run(unsigned char *into, std::size_t room, bool (*inserts)(unsigned char byte));
// Bytes read from standard input by other means, in order: the copy of what is waiting
// moves past them.
void peek_passed(const unsigned char *bytes, std::size_t count);
// Forgets the copy of what is waiting, once another reader may take from standard input.
void peek_forget();

} // namespace ox::reader_parts

#endif
