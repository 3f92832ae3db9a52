// reader.h - how readline gets its bytes when standard input is not a terminal.
//
// Off a terminal the shell gives readline a byte reader of its own, so that a line costs a
// few system calls rather than three for every byte. A regular file is read ahead in
// blocks, its offset kept on the end of the last line taken; anything else is never read
// past the bytes the shell uses (a pipe's waiting bytes are looked at before they are
// read), so that no byte the shell has not used leaves the input. Whatever reads the input
// next (a program the shell starts, or whatever runs after the shell ends) gets exactly the
// rest.
#ifndef TANSY_INPUT_READER_H
#define TANSY_INPUT_READER_H

#include <cstddef>
#include <cstdio>

#include <readline/readline.h>

namespace ox {

// The size of one read ahead from a regular file; a longer line takes several.
constexpr std::size_t reader_block = 16384;

// What the reader gives readline, for the session's set-up to install: its getc, its answer
// to "is input waiting?", its terminal preparation and restoration, its pre-input hook, its
// redisplay, the output stream for the echo (null: readline's own), and the routine the
// support library's writers run first (ox_set_output_hook), which writes the echo the
// reader holds.
struct reader_hooks {
    rl_getc_func_t *getc;
    rl_hook_func_t *input_available;
    rl_vintfunc_t *prep_term;
    rl_voidfunc_t *deprep_term;
    rl_hook_func_t *pre_input;
    rl_voidfunc_t *redisplay;
    FILE *outstream;
    std::size_t (*release_output)(int fd, const char *buf, std::size_t len);
};

// Sets the reader up for standard input, which must not be a terminal, and returns what it
// gives readline. Call once, before readline is first initialized.
reader_hooks reader_install();

// Puts standard input's offset on the first byte the shell has not used, so that another
// reader of the file gets exactly the rest, and forgets what is read ahead, since that
// reader moves the offset. Nothing to do when the reader is not installed or standard input
// is not read ahead.
void reader_sync();

} // namespace ox

#endif
