// driver.cpp - starts the built shell under a time-out, through pipes or on a terminal.
#include "driver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tansy_test {

void reap(pid_t pid, Result &r) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
}

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char *> c_strings(std::vector<std::string> &v) {
    std::vector<char *> out;
    for (auto &s : v)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

bool has_key(const std::vector<std::string> &env, const std::string &key) {
    for (const auto &e : env)
        if (e.compare(0, key.size() + 1, key + "=") == 0)
            return true;
    return false;
}

// Child side of a run: never returns. The shell gets its 0, 1 and 2 alone, whatever the
// test runner left open, so that what a program finds open was opened by the shell.
[[noreturn]] void exec_shell(const std::string &cwd, const Options &opts) {
    if (chdir(cwd.c_str()) != 0)
        _exit(125);
    close_range(3, ~0U, 0);
    std::vector<std::string> args = opts.launcher;
    args.push_back(opts.shell.empty() ? tansy_path() : opts.shell);
    auto argv = c_strings(args);
    std::vector<std::string> env = opts.env;
    auto envp = c_strings(env);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void finish(pid_t pid, Result &r, bool timed_out) {
    if (timed_out) {
        r.timed_out = true;
        kill(pid, SIGKILL);
    }
    reap(pid, r);
}

bool read_some(int fd, std::string &into) {
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
        into.append(buf, static_cast<size_t>(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// The system call that pid sleeps in: its number, and whether it reads standard input (a
// read whose first argument is descriptor 0). The kernel shows a sleeping process's system
// call in /proc; a running one shows "running" there, which gives number -1.
struct sleeping_call {
    long number = -1;
    bool reads_input = false;
};

sleeping_call sleeps_in(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    sleeping_call call;
    std::string first;
    if (!(f >> call.number >> first))
        return {};
    call.reads_input = call.number == SYS_read && first == "0x0";
    return call;
}

// Whether the shell has taken every byte written to it and sleeps until more comes: the
// pipe to it is empty, and it is blocked reading or waiting on its standard input, or
// waiting for a program that may be reading it.
bool waits_for_input(pid_t pid, int to_shell) {
    int count = 0;
    if (ioctl(to_shell, FIONREAD, &count) != 0 || count > 0)
        return false;
    sleeping_call call = sleeps_in(pid);
    return call.reads_input || call.number == SYS_pselect6 || call.number == SYS_ppoll ||
           call.number == SYS_wait4 || call.number == SYS_waitid;
}

// An unnamed file that holds content, open for reading at its start; -1 on failure.
int input_file(const std::string &content) {
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tansy-input-XXXXXX";
    int fd = mkstemp(templ.data());
    if (fd < 0) {
        ADD_FAILURE() << "mkstemp: " << std::strerror(errno);
        return -1;
    }
    unlink(templ.c_str());
    if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        ADD_FAILURE() << "input file: " << std::strerror(errno);
    return fd;
}

Result run_pipes(const std::string &input, const Options &opts, const std::string &cwd) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err))
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
    int file = opts.file_input ? input_file(input) : -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(file >= 0 ? file : in[0], 0);
        if (file >= 0)
            close(file);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        exec_shell(cwd, opts);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    // Room for all of the input, where the system allows it, so that input written at once
    // is there at once.
    if (!opts.file_input && input.size() > 65536)
        fcntl(in[1], F_SETPIPE_SZ, static_cast<int>(std::min<size_t>(input.size(), 1 << 20)));

    if (file >= 0)
        close(file);
    Result r;
    size_t written = 0;
    // The end of the piece being written, and the cut that ends the next.
    auto cut = opts.cuts.begin();
    size_t limit = cut != opts.cuts.end() ? *cut++ : input.size();
    int to_shell = in[1];
    if (input.empty() || opts.file_input) {
        close(to_shell);
        to_shell = -1;
    }
    bool out_open = true, err_open = true;
    auto deadline = Clock::now() + std::chrono::milliseconds(opts.timeout_ms);
    bool timed_out = false;
    while (out_open || err_open) {
        // A piece written whole: the next waits until the shell waits for it.
        bool between_pieces = to_shell >= 0 && written == limit;
        if (between_pieces && waits_for_input(pid, to_shell)) {
            if (opts.at_cut)
                opts.at_cut(pid);
            limit = cut != opts.cuts.end() ? *cut++ : input.size();
            between_pieces = false;
        }
        pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0},
                         {err_open ? err[0] : -1, POLLIN, 0},
                         {between_pieces ? -1 : to_shell, POLLOUT, 0}};
        int left = remaining_ms(deadline);
        if (left == 0) {
            timed_out = true;
            break;
        }
        if (poll(fds, 3, between_pieces ? std::min(left, 1) : left) < 0 && errno != EINTR)
            break;
        if (fds[0].revents && !read_some(out[0], r.out))
            out_open = false;
        if (fds[1].revents && !read_some(err[0], r.err))
            err_open = false;
        if (to_shell >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(to_shell, input.data() + written, limit - written);
            if (n > 0)
                written += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(to_shell);
                to_shell = -1;
            }
        }
    }
    if (to_shell >= 0)
        close(to_shell);
    close(out[0]);
    close(err[0]);
    finish(pid, r, timed_out);
    return r;
}

// Splits terminal input into keystroke chunks: each ends after a newline or an end-of-file
// character, so that every chunk is typed at a prompt the shell has already shown.
std::vector<std::string> keystroke_chunks(const std::string &input) {
    std::vector<std::string> chunks;
    std::string cur;
    for (char c : input) {
        cur += c;
        if (c == '\n' || c == '\x04') {
            chunks.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty())
        chunks.push_back(cur);
    return chunks;
}

bool ends_with_prompt(const std::string &s, size_t from) {
    if (s.size() <= from || s.size() < 2)
        return false;
    std::string tail = s.substr(s.size() - 2);
    return tail == "$ " || tail == "> ";
}

// Whether what the shell has written leaves the terminal in bracketed-paste mode.
bool paste_is_bracketed(const std::string &out) {
    size_t on = out.rfind("\x1b[?2004h");
    size_t off = out.rfind("\x1b[?2004l");
    return on != std::string::npos && (off == std::string::npos || off < on);
}

// The bytes a terminal sends for text pasted while the shell has written out.
std::string paste_keys(const std::string &text, const std::string &out) {
    return paste_is_bracketed(out) ? "\x1b[200~" + text + "\x1b[201~" : text;
}

// Whether the shell pid waits for a key: blocked reading its terminal, or waiting in select
// or poll to read it. A prompt on the screen is not enough, since readline redraws the line
// (and its prompt) while it still works through keys typed before, and a program may run
// behind it. When pid is not the shell (a launcher that does not exec it), this cannot be
// told and the prompt alone decides.
bool waits_for_key(pid_t pid, const std::string &shell) {
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec || exe != std::filesystem::canonical(shell, ec).string())
        return true;
    sleeping_call call = sleeps_in(pid);
    return call.reads_input || call.number == SYS_pselect6 || call.number == SYS_select ||
           call.number == SYS_ppoll || call.number == SYS_poll;
}

Result run_terminal(const std::string &input, const Options &opts, const std::string &cwd) {
    int master = -1;
    winsize ws{};
    ws.ws_row = 24;
    ws.ws_col = 200;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0)
        exec_shell(cwd, opts);
    Result r;
    const std::string shell = opts.shell.empty() ? tansy_path() : opts.shell;
    auto chunks = keystroke_chunks(input);
    bool paste_pending = !opts.pasted.empty();
    // A bracketed paste is in the line and the input goes on at the same prompt, once the
    // shell has shown the paste and waits for the next key.
    bool in_bracketed_paste = false;
    size_t next = 0, seen = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(opts.timeout_ms);
    bool timed_out = false;
    for (;;) {
        bool more = paste_pending || next < chunks.size();
        bool at_prompt =
            ends_with_prompt(r.out, seen) || (in_bracketed_paste && r.out.size() > seen);
        bool typing = more && at_prompt && waits_for_key(pid, shell);
        if (typing && paste_pending) {
            std::string keys = paste_keys(opts.pasted, r.out);
            in_bracketed_paste = paste_is_bracketed(r.out);
            if (write(master, keys.data(), keys.size()) < 0)
                break;
            seen = r.out.size();
            paste_pending = false;
        } else if (typing) {
            if (write(master, chunks[next].data(), chunks[next].size()) < 0)
                break;
            seen = r.out.size();
            in_bracketed_paste = false;
            ++next;
        }
        int left = remaining_ms(deadline);
        if (left == 0) {
            timed_out = true;
            break;
        }
        // At a prompt the shell is about to wait for a key: look again soon.
        bool soon = more && at_prompt && !typing;
        pollfd p{master, POLLIN, 0};
        int ready = poll(&p, 1, std::min(left, soon ? 1 : 200));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && !read_some(master, r.out))
            break; // EIO: the shell has closed the terminal
    }
    close(master);
    finish(pid, r, timed_out);
    return r;
}

} // namespace

std::string tansy_path() {
    return TANSY_BIN;
}
std::string helpers_dir() {
    return TANSY_HELPERS_DIR;
}
std::string shell_word(const std::string &path) {
    std::string word = "'";
    for (char c : path)
        word += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
    return word + "'";
}
std::string helper(const std::string &name) {
    return shell_word(helpers_dir() + "/" + name);
}

Sandbox::Sandbox() {
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tansy-test-XXXXXX";
    if (!mkdtemp(templ.data()))
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    // The prompt shows the real path, so resolve any symbolic link in TMPDIR.
    std::error_code ec;
    dir_ = std::filesystem::canonical(templ, ec).string();
    if (ec)
        dir_ = templ;
}

Sandbox::~Sandbox() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

void Sandbox::write(const std::string &name, const std::string &content, int mode) const {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << content;
    chmod(p.c_str(), static_cast<mode_t>(mode));
}

std::string Sandbox::read(const std::string &name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool Sandbox::exists(const std::string &name) const {
    return access(path(name).c_str(), F_OK) == 0;
}

Result Sandbox::run(const std::string &input, const Options &opts) const {
    std::string cwd = opts.cwd.empty() ? dir_ : opts.cwd;
    if (!opts.terminal) {
        if (opts.columns == 0 || has_key(opts.env, "COLUMNS"))
            return run_pipes(input, opts, cwd);
        Options wide = opts;
        wide.env.push_back("COLUMNS=" + std::to_string(opts.columns));
        return run_pipes(input, wide, cwd);
    }
    Options term = opts;
    if (!has_key(term.env, "INPUTRC")) {
        write(".inputrc", "set enable-bracketed-paste off\n");
        term.env.push_back("INPUTRC=" + path(".inputrc"));
    }
    if (!has_key(term.env, "HOME"))
        term.env.push_back("HOME=" + dir_);
    if (!has_key(term.env, "TERM"))
        term.env.push_back("TERM=dumb");
    return run_terminal(input, term, cwd);
}

KeyByKey::KeyByKey(const Sandbox &sandbox, const Options &opts, int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0)
        exec_shell(opts.cwd.empty() ? sandbox.dir() : opts.cwd, opts);
    if (pid_ < 0)
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
}

KeyByKey::~KeyByKey() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Result r;
        reap(pid_, r);
    }
    if (master_ >= 0)
        close(master_);
}

long KeyByKey::io(const char *field) const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/io");
    std::string name;
    long value = -1;
    while (f >> name >> value)
        if (name == std::string(field) + ":")
            return value;
    return -1;
}

long KeyByKey::writes() const {
    return io("syscw");
}

// Reads what the shell writes until it has read count more bytes than read_before and
// waits for a key with nothing more to write.
std::string KeyByKey::settle(long read_before, std::size_t count) {
    std::string out;
    auto deadline = Clock::now() + std::chrono::milliseconds(20000);
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        int ready = poll(&p, 1, 20);
        if (ready > 0) {
            if (!read_some(master_, out)) {
                ended_ = true;
                return out;
            }
            continue;
        }
        long read_now = io("rchar");
        if (read_now < 0) {
            ended_ = true;
            return out;
        }
        bool took = read_now - read_before >= static_cast<long>(count);
        if (took && (waits_for_key(pid_, tansy_path()) || stopped()))
            return out;
        if (Clock::now() > deadline) {
            ADD_FAILURE() << "the shell did not come back to wait for a key";
            return out;
        }
    }
}

// The shell was stopped by a signal: stopped, it waits for nothing.
bool KeyByKey::stopped() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'T';
}

std::string KeyByKey::resume() {
    long before = io("rchar");
    kill(pid_, SIGCONT);
    return settle(before, 0);
}

std::string KeyByKey::started() {
    return settle(0, 0);
}

std::string KeyByKey::type(const std::string &keys) {
    long before = io("rchar");
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        ADD_FAILURE() << "write: " << std::strerror(errno);
    // Ctrl-C, Ctrl-\ and Ctrl-Z alone become signals in the terminal and are never read.
    bool signal_key = keys == "\x03" || keys == "\x1c" || keys == "\x1a";
    return settle(before, signal_key ? 0 : keys.size());
}

std::string KeyByKey::resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    long before = io("rchar");
    ioctl(master_, TIOCSWINSZ, &ws);
    return settle(before, 0);
}

std::size_t count(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string Sandbox::echoed(const std::vector<std::string> &lines) const {
    std::string out;
    for (const auto &l : lines)
        out += prompt() + l + "\n";
    return out;
}

} // namespace tansy_test
