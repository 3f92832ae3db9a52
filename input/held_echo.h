// held_echo.h - a plain line already at hand, taken whole in byte mode with its echo held.
//
// Above read_ahead.h, whose bytes it hands readline; the top of the reader's parts. Not for
// use outside input/.
#ifndef TANSY_INPUT_HELD_ECHO_H
#define TANSY_INPUT_HELD_ECHO_H

#include <cstddef>
#include <cstdio>

namespace ox::reader_parts {

// Sets up the held echo. Call before readline is first initialized.
void echo_install();
// readline's terminal preparation, restoration, pre-input and redisplay hooks, and its
// output stream, which holds the echo of a line or writes it at once (null when it cannot be
// made).
void echo_prepare(int meta);
void echo_finish();
int echo_insert_typed();
void echo_redisplay();
FILE *echo_stream();
// Writes what is held of readline's echo, ahead of the count bytes at data that are about to
// go to fd, and those too when they go to the same descriptor, in one system call. Returns
// how many of those bytes it wrote.
std::size_t echo_release(int fd, const char *data, std::size_t count);

} // namespace ox::reader_parts

#endif
