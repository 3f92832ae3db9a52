// fuzz_keys.cpp - libFuzzer target: random key bytes read the way the shell reads a script.
//
// Off a terminal the shell sets readline up for text (the session's set-up, as the shell
// does at start-up): its own reader, no inputrc, and a key map in which every byte but the
// newline inserts itself. Readline 8.2 has faults behind its editing keys that a script
// would otherwise reach; with that set-up no byte may reach them, whatever the screen. So
// each input goes to standard input, from a regular file or a pipe (TANSY_FUZZ_INPUT=pipe),
// and is read line by line through readline into the history, as the shell reads it; the
// lines must come back as the input holds them, less their NUL bytes (readline's line is a
// C string, and it drops a NUL it reads), and nothing may fault; of bytes past ASCII, see
// ascii_of. The end-of-file character at the start of a line
// ends the input, as readline has it. INPUTRC names a file that turns every editing
// feature on and binds keys to the commands whose faults are known; it must change nothing.
//
// The input's first byte picks the width of the screen, 1 to 16 columns, narrower than
// readline can lay out included; the second the prompt: plain, not ASCII, or wider than the
// screen. The rest is the input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "input/reader.h"
#include "terminal/readline_setup.h"

namespace {

bool from_pipe = false;
int saved_stderr = -1;

// Every setting and binding a user's inputrc might hold that reaches a known fault of
// readline's: vi mode and its change-char and history keys, undo, revert-line, yanks,
// searches, bracketed paste, and the display settings.
constexpr std::string_view kInputrc = "set editing-mode vi\n"
                                      "set horizontal-scroll-mode on\n"
                                      "set show-mode-in-prompt on\n"
                                      "set enable-bracketed-paste on\n"
                                      "set bell-style visible\n"
                                      "set convert-meta on\n"
                                      "\"a\": revert-line\n"
                                      "\"b\": undo\n"
                                      "\"c\": yank-last-arg\n"
                                      "\"d\": previous-history\n"
                                      "\"e\": reverse-search-history\n"
                                      "\"f\": vi-change-char\n"
                                      "\"g\": \"\\e[200~\"\n"
                                      "\"\\t\": complete\n";

[[noreturn]] void fail(const char *what, const std::string &want, const char *got) {
    std::string text = std::string("fuzz_keys: ") + what + "\n  want: [" + want + "]\n  got:  [" +
                       (got != nullptr ? got : "(none)") + "]\n";
    if (write(saved_stderr, text.data(), text.size()) < 0) {
    }
    std::abort();
}

// The ASCII bytes of text, in order. In a UTF-8 locale readline drops or moves a byte that
// does not make a character with the bytes after it, a fault of its own that no key map
// reaches; every other byte must come back as it was.
std::string ascii_of(std::string_view text) {
    std::string ascii;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x80)
            ascii += c;
    return ascii;
}

// Puts the input on standard input, where the reader finds it.
void feed(const uint8_t *data, size_t size) {
    ox::reader_sync();
    if (from_pipe) {
        int fds[2];
        if (pipe(fds) != 0)
            std::abort();
        if (size > 0 && write(fds[1], data, size) != static_cast<ssize_t>(size))
            std::abort();
        close(fds[1]);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        return;
    }
    if (ftruncate(STDIN_FILENO, 0) != 0 ||
        (size > 0 && pwrite(STDIN_FILENO, data, size, 0) != static_cast<ssize_t>(size)) ||
        lseek(STDIN_FILENO, 0, SEEK_SET) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    saved_stderr = dup(STDERR_FILENO);
    const char *input = std::getenv("TANSY_FUZZ_INPUT");
    from_pipe = input != nullptr && std::strcmp(input, "pipe") == 0;
    setenv("LC_ALL", "C.UTF-8", 1);
    if (std::getenv("TERM") == nullptr)
        setenv("TERM", "dumb", 1);
    // The inputrc, in a file of its own that no other user can reach.
    const char *tmp = std::getenv("TMPDIR");
    std::string rc =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_keys-inputrc-XXXXXX";
    int rcfd = mkstemp(rc.data());
    if (rcfd < 0 || write(rcfd, kInputrc.data(), kInputrc.size()) < 0)
        std::abort();
    close(rcfd);
    setenv("INPUTRC", rc.c_str(), 1);
    // Standard input is a file or a pipe from the start, as the reader decides once; the
    // echo goes nowhere.
    int in = from_pipe ? open("/dev/null", O_RDONLY) : memfd_create("fuzz_keys", MFD_CLOEXEC);
    if (from_pipe) {
        int fds[2];
        if (pipe(fds) != 0)
            std::abort();
        close(fds[1]);
        close(in);
        in = fds[0];
    }
    dup2(in, STDIN_FILENO);
    close(in);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    // Off a terminal the set-up reads no variable of the shell's.
    ox::setup_readline(nullptr, ox::text_reader::shell);
    unlink(rc.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    static const char *const kPrompts[] = {"/tmp$ ", "/tmp/d\xc3\xa9j\xc3\xa0$ ",
                                           "/a/prompt/wider/than/the/screen$ "};
    int columns = 1 + data[0] % 16;
    const char *prompt = kPrompts[data[1] % 3];
    std::string_view rest(reinterpret_cast<const char *>(data + 2), size - 2);
    feed(data + 2, size - 2);
    rl_set_screen_size(24, columns);
    for (;;) {
        ox::screen_size_before_prompt(false);
        char *line = readline(prompt);
        // readline takes the end-of-file character (C-d) at the start of a line for the
        // end of the input, whatever the key map; NUL bytes before it put nothing in the
        // line, nor do they make a last line of their own.
        if (line == nullptr) {
            std::string left = ascii_of(rest);
            left.erase(0, std::min(left.size(), left.find_first_not_of('\0')));
            if (!left.empty() && left[0] != '\004')
                fail("input left unread", left, nullptr);
            return 0;
        }
        add_history(line);
        ox::history_line_added(false);
        std::size_t end = rest.find('\n');
        std::string want;
        for (char c : rest.substr(0, end))
            if (c != '\0')
                want += c;
        if (ascii_of(line) != ascii_of(want))
            fail("a line is not the input's text", want, line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::free(line);
    }
}
