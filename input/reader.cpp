// reader.cpp - the byte reader readline uses when standard input is not a terminal.
//
// readline's own reader waits in select before every byte, reads the byte alone, then asks
// select again whether more is waiting, and it installs and removes its signal handlers
// around every line. Off a terminal none of that is needed. This file gives readline the
// shell's parts instead: a regular file read ahead in blocks (read_ahead.cpp), anything else
// read a byte at a time with the typeahead answer (typeahead.cpp), a pipe's waiting bytes
// looked at first so that a line's are read at once (pipe_peek.cpp), and the held echo of a
// plain line (held_echo.cpp).
#include <cstdio>

#include <readline/readline.h>

#include "input/reader.h"
#include "input/reader_parts.h"

namespace ox {

namespace {

using namespace reader_parts;

// readline's getc: the next byte of standard input. The end of input is never taken as
// final, since the file may grow and readline asks again; it and a read error are told as
// readline's own reader tells them.
int next_byte(FILE *) {
    unsigned char byte;
    ssize_t n = ahead_byte(&byte);
    if (n == not_ahead)
        n = typeahead_byte(&byte);
    if (n == 1)
        return byte;
    if (n == 0)
        return EOF;
    return RL_ISSTATE(RL_STATE_READCMD) ? READERR : EOF;
}

} // namespace

void reader_install(rl_command_func_t *accept) {
    ahead_install();
    echo_install(accept);
    rl_getc_function = next_byte;
    rl_input_available_hook = typeahead_waiting;
    rl_prep_term_function = echo_prepare;
    rl_deprep_term_function = echo_finish;
    rl_pre_input_hook = echo_insert_typed;
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
}

void reader_sync() {
    // Another reader may take what the kernel said was waiting, and what the shell saw
    // waiting in a pipe.
    typeahead_forget();
    peek_forget();
    ahead_sync();
}

} // namespace ox
