// main.cpp - start-up, the read loop and the line processor.
//
// main builds the environment list, adds the shell's own variables "" and "?", and reads
// one line at a time behind a prompt of the working directory. Each line passes the stages
// in a fixed order; the first stage that fails has written its own message and ends the
// line, never the shell.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <sys/mman.h>
#include <unistd.h>

#include "builtins/pwd.h"
#include "input/reader.h"
#include "pipeline/spool.h"
#include "support/unique_fd.h"
#include "support/unique_text.h"
#include "tansy.h"
#include "terminal/pasted_lines.h"
#include "terminal/session.h"

namespace {

// The status of the shell when a line asks it to end.
constexpr int kLineEndsShell = 2;

// Every way out once the environment exists: releases it, writes what is held of the
// output, and leaves standard input on the first byte the shell has not used, for whatever
// reads it next.
int end_shell(t_list **env, int status) {
    ox_lstclear(env, env_del);
    std::free(env);
    ox_release_output();
    ox::reader_sync();
    return status;
}

// Puts the process in the shape the shell relies on. A standard descriptor that was closed
// at start-up gets /dev/null, so that no file the shell opens later takes its number and
// receives the prompts, the output or the messages meant for it. A write past the file-size
// limit is refused with EFBIG instead of killing the shell, which then reports it like a
// full disk; programs get the default action back when they start.
void prepare_process() {
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0)
            open("/dev/null", O_RDWR);
    signal(SIGXFSZ, SIG_IGN);
}

// Start-up writes some 250 KiB of fresh heap, most of it readline's key tables, and each
// page's first write is a fault of its own. Grown once by that much and filled by the kernel
// in one call, the heap costs less. A kernel that does not know the advice refuses it, and
// the pages then come a fault at a time as before.
constexpr size_t kStartHeap = 256 * 1024;

void prefault_heap() {
    mallopt(M_TOP_PAD, kStartHeap);
    void *first = std::malloc(1);
    if (first == nullptr)
        return;
    // The first block lies at the start of the heap that malloc has just grown from the break;
    // an allocator that takes its memory elsewhere leaves the range out of bounds.
    auto page = reinterpret_cast<uintptr_t>(first) & ~static_cast<uintptr_t>(getpagesize() - 1);
    auto top = reinterpret_cast<uintptr_t>(sbrk(0));
    if (top > page && top - page <= 2 * kStartHeap)
        madvise(reinterpret_cast<void *>(page), top - page, MADV_POPULATE_WRITE);
    std::free(first);
}

// The tests build the shell once more with TANSY_READLINE_OWN_READER, which leaves
// readline's own reader in place: what it prints off a terminal is the reference for the
// shell's.
#ifdef TANSY_READLINE_OWN_READER
constexpr ox::text_reader kTextReader = ox::text_reader::readline;
#else
constexpr ox::text_reader kTextReader = ox::text_reader::shell;
#endif

// A line that is exactly the one command `exit` ends the shell; inside a pipeline the word
// only leaves its result in `?`.
bool is_lone_exit(t_list **cmds) {
    t_list *first = *cmds;
    if (first == nullptr || first->next != nullptr)
        return false;
    const t_cmd *cmd = static_cast<const t_cmd *>(first->content);
    return cmd->args != nullptr && cmd->args[0] != nullptr && ox_strcmp(cmd->args[0], "exit") == 0;
}

} // namespace

extern "C" {

// Shows the prompt and returns the next line, already in the history; null when the shell
// must end (end of input, or no prompt could be built). readline keeps a copy of the
// prompt, so it is built on the stack: the working directory and "$ ".
static char *ox_get_user_input(t_list **env) {
    (void)env;
    char prompt[ox::pwd_buffer_size + 2];
    if (!ox::working_directory(prompt, 2))
        return nullptr;
    std::memcpy(prompt + std::strlen(prompt), "$ ", 3);
    char *line = ox::take_pasted_line(prompt);
    if (line == nullptr)
        line = readline(prompt);
    if (line != nullptr)
        add_history(line);
    return line;
}

// Runs one raw line through every stage. Returns 1 when a stage before the runner fails,
// 2 when the line asks the shell to end, else the runner's result.
static int ox_tansy(t_list **env, char *line) {
    ox::unique_text line_clean(ox_normalizer(line));
    if (!line_clean)
        return 1;
    if (ox_syntatic_verif(line_clean.get()) != 0)
        return 1;
    int out = ox_outfile(line_clean.get());
    if (out == -2)
        return 1;
    ox::unique_fd outfile(out);
    int in = ox_infile(line_clean.get());
    if (in == -2)
        return 1;
    ox::unique_fd infile(in);
    t_list **cmds = ox_parse_cmds(line_clean.get(), env, in, out);
    if (cmds == nullptr)
        return 1;
    // From here on the records own the descriptors and the runner closes them.
    infile.release();
    outfile.release();
    int result = ox_cmds_executor(cmds, env);
    if (is_lone_exit(cmds))
        result = kLineEndsShell;
    ox_lstclear(cmds, ox_cmddel);
    std::free(cmds);
    return result;
}

} // extern "C"

int main(int ac, char **av, char **envp) {
    (void)ac;
    (void)av;
    prepare_process();
    prefault_heap();
    t_list **env = init_env(envp);
    if (env == nullptr)
        return 1;
    if (create_value_by_key_dup("", "$", env) != 0 || create_value_by_key_dup("?", "0", env) != 0)
        return end_shell(env, 1);
    ox::check_spool_max_setting();
    ox::terminal_session terminal(env, kTextReader);
    for (;;) {
        terminal.before_prompt();
        char *line = ox_get_user_input(env);
        if (line == nullptr)
            return end_shell(env, 1);
        terminal.line_read();
        int result = ox_tansy(env, line);
        std::free(line);
        if (result == kLineEndsShell)
            return end_shell(env, 0);
    }
}
