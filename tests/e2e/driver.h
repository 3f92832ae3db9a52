// driver.h - runs the built shell as a user would, and returns what it printed.
//
// Each Sandbox is a fresh temporary directory that the shell starts in, with a controlled
// environment. Input goes in through a pipe or a regular file (readline then echoes every
// prompt and line on standard output) or through a pseudo-terminal, always under a time-out.
#ifndef TANSY_TEST_DRIVER_H
#define TANSY_TEST_DRIVER_H

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tansy_test {

struct Result {
    std::string out; // standard output (on a terminal: everything the terminal showed)
    std::string err; // standard error (empty on a terminal, where it joins out)
    int status = -1; // exit status when the shell exited, else -1
    int signal = 0;  // the signal that ended the shell, else 0
    bool timed_out = false;
};

struct Options {
    // The whole process environment of the shell. The default is a plain PATH.
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
    bool terminal = false; // run on a pseudo-terminal instead of pipes
    // Standard input is an unnamed regular file that holds the input, instead of a pipe.
    bool file_input = false;
    // On a terminal: text pasted at the first prompt, before the input is typed. Like a
    // terminal, the driver sends it in one piece, between the bracketed-paste marks when
    // the shell has turned that mode on. A bracketed paste stays in the line: the input
    // is typed after it at the same prompt, once the shell has shown the paste.
    std::string pasted;
    int timeout_ms = 20000;
    std::string cwd; // empty: the sandbox directory
    // Off a terminal readline lays lines out for a screen of this many columns, which the
    // driver passes as COLUMNS unless env sets it: wide enough that a transcript's prompt
    // and line share one row wherever the sandbox lies. 0 leaves COLUMNS out, for a case
    // whose environment must hold only what it lists.
    int columns = 4096;
    // Programs the shell is started through, each running the next with the arguments
    // after it (prlimit, unshare, sh -c '... exec "$0"'); the shell's path comes last.
    std::vector<std::string> launcher;
    // The shell to run; empty: the built shell.
    std::string shell;
    // Off a terminal, on a pipe: offsets (ascending) at which the input is cut into pieces.
    // Each piece is written once the shell has taken every byte before it and sleeps
    // waiting for more, so that what the shell reads at once and what it waits for is the
    // same on every run. The shell must be the process started, or one that the launchers
    // exec.
    std::vector<std::size_t> cuts;
    // Called with the shell's process id at each cut, once the shell waits there and before
    // the next piece is written: for a case that changes the shell's surroundings between
    // two pieces of its input.
    std::function<void(pid_t)> at_cut;
};

class Sandbox {
  public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    const std::string &dir() const { return dir_; }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    void write(const std::string &name, const std::string &content, int mode = 0644) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;

    // Runs the shell with `input` on its standard input.
    Result run(const std::string &input, const Options &opts = {}) const;

    // The prompt the shell shows in the sandbox directory: "<dir>$ ".
    std::string prompt() const { return dir_ + "$ "; }
    // What a pipe run echoes for `lines` typed one after another in the sandbox
    // directory, with nothing printed by the commands: a prompt and the line, each.
    std::string echoed(const std::vector<std::string> &lines) const;

  private:
    std::string dir_;
};

// The built shell at a pseudo-terminal of its own, given keys one batch at a time: each
// call returns once the shell has read them all and waits for the next key, with what it
// wrote meanwhile. Started with opts.env as its whole environment, in the sandbox.
class KeyByKey {
  public:
    KeyByKey(const Sandbox &sandbox, const Options &opts, int rows, int cols);
    ~KeyByKey();
    KeyByKey(const KeyByKey &) = delete;
    KeyByKey &operator=(const KeyByKey &) = delete;

    // What the shell wrote from its start until it first waits for a key.
    std::string started();
    std::string type(const std::string &keys);
    // The terminal takes the new size, and the shell is told as a terminal tells it.
    std::string resize(int rows, int cols);
    // A shell that stopped itself (Ctrl-Z) goes on, as the fg of a job-control shell has it.
    std::string resume();
    // The write calls the shell has made so far.
    long writes() const;
    bool ended() const { return ended_; }

  private:
    std::string settle(long read_before, std::size_t count);
    bool stopped() const;
    long io(const char *field) const;

    pid_t pid_ = -1;
    int master_ = -1;
    bool ended_ = false;
};

// Waits for the child pid, through interruptions, and records in r how it ended: its exit
// status or the signal that ended it.
void reap(pid_t pid, Result &r);

// How many times what occurs in text, overlapping occurrences included.
std::size_t count(const std::string &text, const std::string &what);

// Directory of the test helper programs (argument printers and the like).
std::string helpers_dir();
// A path written as one word of the shell, to type into a line: in single quotes, since the
// checkout's path and TMPDIR may hold blanks and the shell has no escape character; a single
// quote in it goes in double quotes of its own. /bin/sh reads the word the same way.
std::string shell_word(const std::string &path);
// The helper program NAME as one word to type into a line.
std::string helper(const std::string &name);
// Path of the built shell.
std::string tansy_path();

} // namespace tansy_test

#endif
