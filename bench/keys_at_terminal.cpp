// keys_at_terminal.cpp - what the suggestion and the colours cost a key at a terminal.
//
//   tansy_keys_bench TANSY [--keys N] [--paste LINES] [--runs R]
//
// Starts the shell at a pseudo-terminal with a 10 000-line history twice in each run, once
// as it is and once with TANSY_SUGGEST=off and TANSY_COLORS= (nothing decorated), and types
// the same keys into both, one at a time: each key is sent once the shell waits for input
// again, so that every key is read and answered on its own, as typed. The shell's own CPU
// time (from the scheduler's account) and its write calls are counted over the keys, and
// the difference per key is the feature's cost. Then a bracketed paste of LINES lines is
// given to each, and the time until the shell waits again compared.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const std::string &path) {
    std::string out;
    FILE *f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

void write_file(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // The shell keeps no history in a file that others may read.
    chmod(path.c_str(), 0600);
}

class Shell {
  public:
    Shell(const std::string &tansy, const std::string &dir, bool decorated) {
        write_file(dir + "/hist" + (decorated ? "1" : "0"), read_file(dir + "/history"));
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",
            "HOME=" + dir,
            "TERM=xterm-256color",
            "LC_ALL=C.UTF-8",
            "INPUTRC=" + dir + "/inputrc",
            "TANSY_HISTFILE=" + dir + "/hist" + (decorated ? "1" : "0")};
        if (!decorated) {
            env.push_back("TANSY_SUGGEST=off");
            env.push_back("TANSY_COLORS=");
        }
        winsize ws{};
        ws.ws_row = 40;
        ws.ws_col = 120;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(125);
            std::vector<char *> envp;
            for (std::string &e : env)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            char *argv[] = {const_cast<char *>(tansy.c_str()), nullptr};
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        fcntl(master_, F_SETFL, O_NONBLOCK);
        settle(0);
    }
    ~Shell() {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        close(master_);
    }

    // CPU nanoseconds the shell has run.
    long long cpu() const {
        long long ns = 0;
        std::sscanf(read_file(proc("schedstat")).c_str(), "%lld", &ns);
        return ns;
    }
    long long io(const char *field) const {
        std::string text = read_file(proc("io"));
        const char *at = std::strstr(text.c_str(), field);
        return at ? std::atoll(at + std::strlen(field) + 1) : -1;
    }

    void type(const std::string &keys) {
        long long before = io("rchar");
        std::size_t sent = 0;
        while (sent < keys.size()) {
            ssize_t n = write(master_, keys.data() + sent, keys.size() - sent);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            drain();
        }
        settle(before + static_cast<long long>(keys.size()));
    }

  private:
    std::string proc(const char *what) const {
        return "/proc/" + std::to_string(pid_) + "/" + what;
    }
    void drain() {
        char buf[65536];
        while (read(master_, buf, sizeof buf) > 0) {
        }
    }
    bool waiting() const {
        long call = -1;
        char first[32] = "";
        std::sscanf(read_file(proc("syscall")).c_str(), "%ld %31s", &call, first);
        return (call == SYS_read && std::strcmp(first, "0x0") == 0) || call == SYS_pselect6 ||
               call == SYS_poll || call == SYS_ppoll || call == SYS_select;
    }
    // Until the shell has read `chars` bytes in all and waits for input, its output taken.
    void settle(long long chars) {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        for (;;) {
            drain();
            if (io("rchar") >= chars && waiting()) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 1) == 0)
                    return;
                continue;
            }
            usleep(50);
            if (Clock::now() > deadline) {
                std::fprintf(stderr, "the shell did not come back (read %lld of %lld)\n",
                             io("rchar"), chars);
                std::exit(1);
            }
        }
    }

    pid_t pid_ = -1;
    int master_ = -1;
};

// The keys: lines typed along the history's suggestions, some taken with Right, each
// killed with C-u before the next, so that nothing runs.
std::vector<std::string> key_script(int count) {
    const char *lines[] = {
        "echo line 4242 word", "ls -l /tmp/dir77", "cd /tmp",
        "gut status",          "echo 中文 wide",   "printf '%s\\n' a b c | wc -l"};
    std::vector<std::string> keys;
    for (int i = 0; static_cast<int>(keys.size()) < count; i++) {
        std::string line = lines[i % 6];
        for (std::size_t k = 0; k < line.size();) {
            std::size_t len = 1;
            while (k + len < line.size() &&
                   (static_cast<unsigned char>(line[k + len]) & 0xc0) == 0x80)
                len++;
            keys.push_back(line.substr(k, len));
            k += len;
        }
        if (i % 3 == 0)
            keys.push_back("\x1b[C");
        keys.push_back("\x15");
    }
    keys.resize(static_cast<std::size_t>(count));
    return keys;
}

struct Measure {
    double cpu_us_per_key = 0;
    double writes_per_key = 0;
    double paste_ms = 0;
    double paste_cpu_ms = 0;
};

Measure run_one(const std::string &tansy, const std::string &dir, bool decorated,
                const std::vector<std::string> &keys, int paste_lines) {
    Measure m;
    {
        Shell sh(tansy, dir, decorated);
        long long cpu0 = sh.cpu();
        long long w0 = sh.io("syscw");
        for (const std::string &k : keys)
            sh.type(k);
        m.cpu_us_per_key =
            static_cast<double>(sh.cpu() - cpu0) / 1000.0 / static_cast<double>(keys.size());
        m.writes_per_key =
            static_cast<double>(sh.io("syscw") - w0) / static_cast<double>(keys.size());
    }
    if (paste_lines > 0) {
        Shell sh(tansy, dir, decorated);
        std::string paste = "\x1b[200~";
        for (int i = 0; i < paste_lines; i++)
            paste += "echo pasted " + std::to_string(i) + "\n";
        paste += "\x1b[201~\r";
        long long cpu0 = sh.cpu();
        auto t0 = Clock::now();
        sh.type(paste);
        m.paste_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        m.paste_cpu_ms = static_cast<double>(sh.cpu() - cpu0) / 1e6;
    }
    return m;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TANSY [--keys N] [--paste LINES] [--runs R]\n", argv[0]);
        return 2;
    }
    // The shell starts in the work directory: a relative path would not find it there.
    char *resolved = realpath(argv[1], nullptr);
    if (resolved == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::string tansy = resolved;
    std::free(resolved);
    int keys = 2000, paste = 10000, runs = 3;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--keys") == 0)
            keys = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--paste") == 0)
            paste = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tansy-keys-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = templ;
    std::string history;
    for (int i = 0; i < 10000; i++) {
        switch (i % 5) {
        case 0:
            history += "echo line " + std::to_string(i) + " word\n";
            break;
        case 1:
            history += "ls -l /tmp/dir" + std::to_string(i % 100) + "\n";
            break;
        case 2:
            history += "gut status " + std::to_string(i) + "\n";
            break;
        case 3:
            history += "cd /tmp/nowhere" + std::to_string(i) + "\n";
            break;
        default:
            history += "printf '%s\\n' a b c | wc -l\n";
            break;
        }
    }
    write_file(dir + "/history", history);
    write_file(dir + "/inputrc", "");
    std::vector<std::string> script = key_script(keys);
    std::vector<double> on_cpu, off_cpu, on_w, off_w, on_paste, off_paste, on_pcpu, off_pcpu;
    for (int r = 0; r < runs; r++) {
        // Each run starts with the other, so that neither always goes first.
        for (int k = 0; k < 2; k++) {
            bool decorated = (r + k) % 2 == 0;
            Measure m = run_one(tansy, dir, decorated, script, paste);
            (decorated ? on_cpu : off_cpu).push_back(m.cpu_us_per_key);
            (decorated ? on_w : off_w).push_back(m.writes_per_key);
            (decorated ? on_paste : off_paste).push_back(m.paste_ms);
            (decorated ? on_pcpu : off_pcpu).push_back(m.paste_cpu_ms);
        }
    }
    std::printf("%d keys one at a time, 10 000-line history, %d runs (medians)\n", keys, runs);
    std::printf("%-28s %12s %12s %12s\n", "", "decorated", "off", "difference");
    std::printf("%-28s %12.1f %12.1f %12.1f\n", "shell CPU per key (us)", median(on_cpu),
                median(off_cpu), median(on_cpu) - median(off_cpu));
    std::printf("%-28s %12.2f %12.2f\n", "write calls per key", median(on_w), median(off_w));
    if (paste > 0) {
        std::printf("%-28s %12.1f %12.1f %11.2fx\n", "paste wall time (ms)", median(on_paste),
                    median(off_paste), median(on_paste) / median(off_paste));
        std::printf("%-28s %12.1f %12.1f %11.2fx\n", "paste shell CPU (ms)", median(on_pcpu),
                    median(off_pcpu), median(on_pcpu) / median(off_pcpu));
    }
    std::string cleanup = "rm -rf '" + dir + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
