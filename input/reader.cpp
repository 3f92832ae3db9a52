// reader.cpp - the byte reader readline uses when standard input is not a terminal.
//
// readline's own reader waits in select before every byte, reads the byte alone, then asks
// select again whether more is waiting, and it installs and removes its signal handlers
// around every line. Off a terminal none of that is needed. This file puts the shell's
// parts together for readline, each below the next and none calling one above it: anything
// but a file read a byte at a time with the kernel's typeahead answer (typeahead.cpp), a
// pipe's waiting bytes looked at first so that a line's are read at once (pipe_peek.cpp), a
// regular file read ahead in blocks (read_ahead.cpp), and the held echo of a plain line
// (held_echo.cpp).
#include "input/reader.h"
#include "input/held_echo.h"
#include "input/pipe_peek.h"
#include "input/read_ahead.h"
#include "input/typeahead.h"

namespace ox {

namespace {

using namespace reader_parts;

// readline's getc: the next byte of standard input. The end of input is never taken as
// final, since the file may grow and readline asks again; it and a read error are told as
// readline's own reader tells them.
int next_byte(FILE *) {
    unsigned char byte;
    ssize_t n = ahead_byte(&byte);
    if (n == not_ahead) {
        n = typeahead_byte(&byte);
        if (n == 1)
            peek_passed(&byte, 1);
    }
    if (n == 1)
        return byte;
    if (n == 0)
        return EOF;
    return RL_ISSTATE(RL_STATE_READCMD) ? READERR : EOF;
}

// readline's "is input waiting?": a regular file is always ready, bytes read ahead are
// ready, and otherwise the kernel is asked.
int input_waiting() {
    return ahead_active() || !ahead_unused().empty() || typeahead_waits_for_input();
}

} // namespace

reader_hooks reader_install() {
    ahead_install();
    echo_install();
    return {next_byte,         input_waiting,  echo_prepare,  echo_finish,
            echo_insert_typed, echo_redisplay, echo_stream(), echo_release};
}

void reader_sync() {
    // Another reader may take what the kernel said was waiting, and what the shell saw
    // waiting in a pipe.
    typeahead_forget();
    peek_forget();
    ahead_sync();
}

} // namespace ox
