// execution.cpp - runs the command list of one line.
//
// The commands run one after another, each waited for before the next starts. A builtin
// runs in the shell process with its output on the command's output descriptor; any other
// word is looked up (a path when it begins with '.' or '/', else through PATH) and started
// in a child. Between two commands the output of the first waits in a spool, an unnamed
// temporary file, because the reader does not exist yet while the writer runs: a pipe
// would block the writer for ever once its buffer filled. A builtin writes into the spool
// itself, and what it wrote past the spool's limit is cut once it is done; a program writes
// into a pipe that the shell empties into the spool while it runs (relay.cpp), so that a
// spool which takes no more cuts the program off as a reader that quits would. Either cut
// is told in the same line. Every descriptor a command used is closed as soon as it ends,
// and its result goes into the variable "?" as decimal text.
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "env.h"
#include "execution.h"
#include "input/reader.h"
#include "pipeline/relay.h"
#include "pipeline/spool.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace {

// The status a child ends with when its program cannot be started.
constexpr int start_failed_status = 126;

// The runner's interface carries no context from start-up to the programs it waits for, so
// the hook the terminal layer registers lives in this one instance.
ox::program_end_hook program_end = nullptr;

// The builtins in the order in which the command word is compared with them.
constexpr ox::builtin builtin_table[] = {
    {"pwd", [](t_list **, t_cmd *cmd) { return pwd(cmd->fd_out); }},
    {"env", [](t_list **env, t_cmd *cmd) { return print_env(env, cmd->fd_out); }},
    {"export", [](t_list **env, t_cmd *cmd) { return print_export(env, cmd->fd_out); }},
    {"cd",
     [](t_list **env, t_cmd *cmd) {
         // Without an argument cd goes home; a missing or empty HOME gives the empty
         // path, which fails like any other change.
         const char *path = cmd->args[1] ? cmd->args[1] : get_value_by_key("HOME", env);
         return move_folder(path, cmd->fd_out);
     }},
    {"echo", [](t_list **, t_cmd *cmd) { return echo(cmd->fd_out, cmd->args + 1); }},
    // exit only records its result here; ending the shell is the line processor's call.
    {"exit", [](t_list **, t_cmd *) { return -2; }},
};

} // namespace

namespace ox {

std::span<const builtin> builtins() {
    return builtin_table;
}

const builtin *find_builtin(const char *word) {
    for (const builtin &b : builtin_table)
        if (ox_strcmp(word, b.word) == 0)
            return &b;
    return nullptr;
}

void on_program_end(program_end_hook hook) {
    program_end = hook;
}

} // namespace ox

// Closes fd unless it is one of the process's standard descriptors (or none at all), and
// marks it as gone.
static void close_owned(int &fd) {
    if (fd > 2)
        close(fd);
    fd = -1;
}

// Closes the descriptors of node's record and of every record after it, for a stop
// before those commands ran: the line must leave no descriptor behind.
static void close_records(t_list *node) {
    for (; node; node = node->next) {
        t_cmd *cmd = static_cast<t_cmd *>(node->content);
        if (!cmd)
            continue;
        close_owned(cmd->fd_in);
        close_owned(cmd->fd_out);
    }
}

// The path to start for the command word name, as a fresh text; null when there is none,
// after the message that says why (none for a null name or a failed split of PATH).
static char *ox_get_executable_path(const char *name, t_list **env) {
    if (!name)
        return nullptr;
    if (name[0] == '.' || name[0] == '/') {
        ox::unique_text path(ox_strdup(name));
        if (!path) {
            ox_eprintf("tansy: malloc failed\n");
            return nullptr;
        }
        if (access(path.get(), X_OK) == 0)
            return path.release();
        ox_eprintf("tansy: %s: permission denied\n", name);
        return nullptr;
    }
    // Empty entries give no directory: the working directory is never searched unless
    // PATH names it.
    ox::unique_tab dirs(ox_split(get_value_by_key("PATH", env), ':'));
    if (!dirs)
        return nullptr;
    for (char **dir = dirs.get(); *dir; dir++) {
        ox::unique_text candidate(ox_strmerger(3, *dir, "/", name));
        if (!candidate) {
            ox_eprintf("tansy: malloc failed\n");
            return nullptr;
        }
        if (access(candidate.get(), X_OK) == 0)
            return candidate.release();
    }
    ox_eprintf("%s: command not found\n", name);
    return nullptr;
}

// Runs the builtin b for cmd and returns its result, after which the record names no
// program any more. A builtin writes into the spool of the next command itself, with the
// same limit as a program's output: what it wrote past the limit is dropped, one line says
// so, and the builtin fails as one whose reader quit. The limit is taken before it writes.
static int ox_run_builtin(const ox::builtin &b, t_list **env, t_cmd *cmd, bool into_spool) {
    std::optional<ox::spool_writer> spool;
    if (into_spool && cmd->fd_out >= 0)
        spool.emplace(cmd->fd_out);
    int result = b.run(env, cmd);
    cmd->executable = nullptr;
    if (spool && !spool->take_written()) {
        spool->report_cut(b.word);
        result = 1;
    }
    return result;
}

// In the child: puts the command's descriptors in place and becomes the program. The child
// shares the shell's memory until execve, so it writes no variable and calls nothing but
// system calls. The file-size signal that the shell ignores gets its default action back,
// as every other signal has. Nothing of the shell runs after a failed start; the child ends
// at once with a status of its own.
[[noreturn]] static void ox_start_child(const t_cmd *cmd, int fd_out, char **strs) {
    signal(SIGXFSZ, SIG_DFL);
    if (dup2(fd_out, 1) >= 0 && dup2(cmd->fd_in, 0) >= 0)
        execve(cmd->executable, cmd->args, strs);
    _exit(start_failed_status);
}

// Takes O_NONBLOCK off the shell's standard input. A program shares that open file with the
// shell and with every program started after it, so a flag it set and left would make the
// next program that reads find nothing yet, give up, and leave its bytes to be read as
// commands.
static void clear_input_nonblocking() {
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        (void)fcntl(STDIN_FILENO, F_SETFL, flags & ~O_NONBLOCK);
}

// Waits for the child pid through interruptions. Its raw wait status, or 1 when it cannot
// be waited for. A program that ended leaves the shell's input blocking, and is followed by
// the hook registered for it, if any (at a terminal, what the terminal must see of its end).
static int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    clear_input_nonblocking();
    if (program_end != nullptr)
        program_end(status);
    return status;
}

// Starts the child for cmd, with its output on fd_out; its pid, or -1. Kept apart so that
// no variable of the caller is live across vfork, whose child runs on the caller's stack.
static pid_t ox_spawn(const t_cmd *cmd, int fd_out, char **strs) {
    pid_t pid = vfork();
    if (pid == 0)
        ox_start_child(cmd, fd_out, strs);
    return pid;
}

// Starts cmd->executable in a child with the environment strings and waits for it. Its
// output goes to cmd->fd_out, or, when relay is given, into the relay's pipe, which the
// shell empties into the spool cmd->fd_out until the program and the pipe are done.
// Returns the raw wait status, or 1 when nothing was started: a descriptor of the command
// is -1 (its redirection has already said why), the strings cannot be built, or the child
// cannot be made. The strings are built before the child exists, so that the child does
// nothing but set up its descriptors and start the program; that is what makes vfork safe
// here, and vfork spares the copy of the shell's page tables that fork makes.
static int ox_excutor(t_cmd *cmd, t_list **env, ox::relay_pipe *relay) {
    if (cmd->fd_in == -1 || cmd->fd_out == -1)
        return 1;
    ox::unique_tab strs(env_to_strs(env));
    if (!strs) {
        ox_eprintf("tansy: malloc failed\n");
        return 1;
    }
    // The program shares the shell's input and output: it must find the input where the
    // shell stopped, and what the shell holds of its output written before its own.
    ox::reader_sync();
    ox_release_output();
    pid_t pid = ox_spawn(cmd, relay ? relay->write.get() : cmd->fd_out, strs.get());
    if (pid < 0)
        return 1;
    if (relay) {
        relay->write.reset();
        ox::relay_output(std::move(relay->read), cmd->fd_out, cmd->args[0]);
    }
    return wait_status(pid);
}

// Makes the spool that carries cmd's output to next: cmd writes into it, next reads it.
// False after "tansy: pipe failed" when either descriptor cannot be had.
static bool ox_connect(t_cmd *cmd, t_cmd *next) {
    ox::unique_fd writer = ox::spool_open();
    if (!writer) {
        ox_eprintf("tansy: pipe failed\n");
        return false;
    }
    ox::unique_fd reader = ox::spool_reader(writer.get());
    if (!reader) {
        ox_eprintf("tansy: pipe failed\n");
        return false;
    }
    close_owned(cmd->fd_out);
    close_owned(next->fd_in);
    cmd->fd_out = writer.release();
    next->fd_in = reader.release();
    return true;
}

// Stores result in "?" as decimal text. False after "tansy: malloc failed" when the text
// cannot be made.
static bool ox_record_result(int result, t_list **env) {
    // Most commands leave the result the one before left, "0" after "0": the value then
    // stays as it is, with no new text made for it.
    char digits[16];
    *std::to_chars(digits, digits + sizeof digits - 1, result).ptr = '\0';
    const t_env *last = ox::find_variable("?", env);
    if (last && std::strcmp(ox::value_of(*last), digits) == 0)
        return true;
    char *text = ox_itoa(result);
    if (!text) {
        ox_eprintf("tansy: malloc failed\n");
        return false;
    }
    // A store without "?" leaves the text with us.
    if (set_value_by_key("?", text, env) != 0)
        std::free(text);
    return true;
}

// Runs one command and returns its result: a builtin's result, -1 when the word names
// nothing that can be started, or what ox_excutor gives. A program whose output goes into
// the spool for a next command writes through a relay pipe; nullopt after "tansy: pipe
// failed" when that pipe cannot be made, which stops the line.
static std::optional<int> ox_run_cmd(t_cmd *cmd, t_list **env, bool into_spool) {
    if (const ox::builtin *b = cmd->executable ? ox::find_builtin(cmd->executable) : nullptr)
        return ox_run_builtin(*b, env, cmd, into_spool);
    cmd->executable = ox_get_executable_path(cmd->executable, env);
    if (!cmd->executable)
        return -1;
    if (!into_spool)
        return ox_excutor(cmd, env, nullptr);
    ox::relay_pipe relay;
    if (!ox::relay_open(relay)) {
        ox_eprintf("tansy: pipe failed\n");
        return std::nullopt;
    }
    return ox_excutor(cmd, env, &relay);
}

int ox_cmds_executor(t_list **cmds, t_list **env) {
    for (t_list *node = cmds ? *cmds : nullptr; node; node = node->next) {
        t_cmd *cmd = static_cast<t_cmd *>(node->content);
        t_cmd *next = node->next ? static_cast<t_cmd *>(node->next->content) : nullptr;
        if (next && !ox_connect(cmd, next)) {
            close_records(node);
            return 1;
        }
        std::optional<int> result = ox_run_cmd(cmd, env, next != nullptr);
        if (!result) {
            close_records(node);
            return 1;
        }
        close_owned(cmd->fd_in);
        close_owned(cmd->fd_out);
        if (!ox_record_result(*result, env)) {
            close_records(node->next);
            return 1;
        }
        // The writer is done: the reader must see the data from its first byte.
        if (next && !ox::spool_rewind(next->fd_in)) {
            ox_eprintf("tansy: pipe failed\n");
            close_records(node->next);
            return 1;
        }
    }
    return 0;
}
