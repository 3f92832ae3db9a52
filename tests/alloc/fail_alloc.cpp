// fail_alloc.cpp - a preloaded allocator hook that makes one chosen allocation of the shell fail.
//
// Loaded with LD_PRELOAD into the shell, it counts the calls to malloc, calloc and realloc
// that come straight from the shell's own code: the support library and the stages are
// linked statically into the executable, so a call counts when its return address lies in
// the main executable's mapping. Calls from readline, the C library or the C++ runtime never
// count, and so never fail: the shell must survive its own out-of-memory paths, not
// readline's.
//
// Environment:
//   TANSY_FAIL_ALLOC=N       the N-th counted allocation returns null (errno ENOMEM);
//                            unset or 0 counts only
//   TANSY_FAIL_ALLOC_LINE=K  count N within line K only (see windows below)
//   TANSY_ALLOC_REPORT=PATH  append the counts to PATH: at exit, and at the failing call
//
// The hook also keeps the set of blocks that the shell's code allocated and nobody has
// freed yet. Their number is noted at every command prompt and at exit, so a test sees a
// line that leaks (the number at the next prompt is higher) and a shell that ends without
// releasing everything (the number at exit is not 0). Readline's blocks are not in the set;
// the raw line that readline allocates and the shell frees never was.
//
// Windows: window 0 runs from start-up to the first command prompt; window K runs from the
// moment readline returns the K-th command line to the moment the shell asks for the next
// one, so it holds the line's processing (here-document lines included) and the building
// of the next prompt. Command prompts are told from here-document prompts ("> ").
//
// The counters live in a shared anonymous mapping, so a child forked by the shell counts
// on (the shell waits for it), and its failing allocation is reported as the child's.
// Processes other than the shell (the programs it starts inherit LD_PRELOAD) are left alone.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t nmemb, size_t size);
void *__libc_realloc(void *ptr, size_t size);
void __libc_free(void *ptr);
}

namespace {

constexpr size_t kMaxWindows = 4096;
constexpr int kMaxFrames = 24;
constexpr size_t kLiveSlots = size_t{1} << 16; // a power of two

// Shared between the shell and the children it forks.
struct Counters {
    unsigned long total;  // counted allocations of the whole run
    unsigned long window; // index of the current window
    unsigned long in_window[kMaxWindows];
    int failed; // the armed allocation has been refused
};

// Everything the hook knows, set once by the constructor before the shell's main runs.
struct State {
    bool active = false; // this process is the shell
    uintptr_t text_lo = 0, text_hi = 0;
    uintptr_t base = 0; // load address of the executable, for offsets in reports
    unsigned long fail_at = 0;
    long fail_window = -1;
    pid_t shell_pid = 0;
    char report[4096] = {};
    Counters *counters = nullptr;
    bool busy = false; // the hook itself is inside a call that may allocate
    // Blocks of the shell's code not yet freed: open addressing, linear probing. Private to
    // each process, as a forked child's blocks are not the shell's.
    uintptr_t live[kLiveSlots] = {};
    size_t live_count = 0;
    bool live_overflow = false;
    unsigned long live_at_prompt[kMaxWindows] = {};
};

constinit State state;

int find_executable(dl_phdr_info *info, size_t, void *) {
    // The first object is the main program; its executable segments hold the shell's code.
    uintptr_t lo = UINTPTR_MAX, hi = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X))
            continue;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (start < lo)
            lo = start;
        if (start + ph.p_memsz > hi)
            hi = start + ph.p_memsz;
    }
    state.text_lo = lo;
    state.text_hi = hi;
    state.base = info->dlpi_addr;
    return 1;
}

bool is_shell() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return false;
    exe[n] = '\0';
    const char *name = std::strrchr(exe, '/');
    return std::strcmp(name ? name + 1 : exe, "tansy") == 0;
}

unsigned long number(const char *text) {
    return text ? std::strtoul(text, nullptr, 10) : 0;
}

// Small formatting that never allocates.
struct Line {
    char buf[1024];
    size_t len = 0;
    void add(const char *s) {
        while (*s && len < sizeof buf)
            buf[len++] = *s++;
    }
    void add(unsigned long v, unsigned base = 10) {
        char digits[32];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v % base];
            v /= base;
        } while (v);
        while (n && len < sizeof buf)
            buf[len++] = digits[--n];
    }
};

void append_report(const Line &line) {
    if (!state.report[0])
        return;
    int fd = open(state.report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, line.buf, line.len);
    (void)ignored;
    close(fd);
}

bool from_shell(const void *caller) {
    auto at = reinterpret_cast<uintptr_t>(caller);
    return at >= state.text_lo && at < state.text_hi;
}

// The call stack of the refused allocation, as offsets into the executable, so that the
// sweep can name the function that met the failure.
void report_failure(unsigned long nth) {
    void *frames[kMaxFrames];
    state.busy = true;
    int n = backtrace(frames, kMaxFrames);
    state.busy = false;
    Line line;
    line.add("failed ");
    line.add(nth);
    line.add(getpid() == state.shell_pid ? " shell" : " child");
    for (int i = 1; i < n; ++i) {
        auto at = reinterpret_cast<uintptr_t>(frames[i]);
        if (at < state.text_lo || at >= state.text_hi)
            continue;
        line.add(" 0x");
        line.add(at - state.base - 1, 16); // inside the call instruction
    }
    line.add("\n");
    append_report(line);
}

size_t slot_of(uintptr_t p) {
    return (p >> 4) * 0x9E3779B97F4A7C15ull >> 48 & (kLiveSlots - 1);
}

void track(void *ptr) {
    if (!ptr)
        return;
    if (state.live_count + 1 >= kLiveSlots) {
        state.live_overflow = true;
        return;
    }
    auto p = reinterpret_cast<uintptr_t>(ptr);
    size_t i = slot_of(p);
    while (state.live[i] != 0)
        i = (i + 1) & (kLiveSlots - 1);
    state.live[i] = p;
    ++state.live_count;
}

// Removes ptr from the set when it is there; backward shifting keeps every probe chain
// unbroken without tombstones.
bool untrack(void *ptr) {
    if (!ptr || state.live_count == 0)
        return false;
    auto p = reinterpret_cast<uintptr_t>(ptr);
    size_t i = slot_of(p);
    while (state.live[i] != p) {
        if (state.live[i] == 0)
            return false;
        i = (i + 1) & (kLiveSlots - 1);
    }
    state.live[i] = 0;
    --state.live_count;
    for (size_t j = (i + 1) & (kLiveSlots - 1); state.live[j] != 0;
         j = (j + 1) & (kLiveSlots - 1)) {
        size_t home = slot_of(state.live[j]);
        // The entry at j may move into the hole at i when its home is not in (i, j].
        bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!stays) {
            state.live[i] = state.live[j];
            state.live[j] = 0;
            i = j;
        }
    }
    return true;
}

// Counts one allocation made by `caller` and tells whether it is the one to refuse.
bool refuse(const void *caller) {
    if (!state.active || state.busy || !from_shell(caller))
        return false;
    Counters &c = *state.counters;
    ++c.total;
    unsigned long w = c.window < kMaxWindows ? c.window : kMaxWindows - 1;
    unsigned long nth = ++c.in_window[w];
    if (state.fail_window < 0)
        nth = c.total;
    else if (static_cast<unsigned long>(state.fail_window) != c.window)
        return false;
    if (state.fail_at == 0 || nth != state.fail_at || c.failed)
        return false;
    c.failed = 1;
    report_failure(nth);
    errno = ENOMEM;
    return true;
}

__attribute__((constructor)) void start() {
    if (!is_shell())
        return;
    void *shared =
        mmap(nullptr, sizeof(Counters), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return;
    state.counters = static_cast<Counters *>(shared);
    dl_iterate_phdr(find_executable, nullptr);
    state.fail_at = number(std::getenv("TANSY_FAIL_ALLOC"));
    if (const char *w = std::getenv("TANSY_FAIL_ALLOC_LINE"))
        state.fail_window = static_cast<long>(number(w));
    if (const char *r = std::getenv("TANSY_ALLOC_REPORT"))
        std::strncpy(state.report, r, sizeof state.report - 1);
    state.shell_pid = getpid();
    // The first backtrace loads the unwinder; do it now, not inside a refused call.
    void *warm[2];
    backtrace(warm, 2);
    state.active = true;
}

__attribute__((destructor)) void finish() {
    if (!state.active || getpid() != state.shell_pid)
        return;
    const Counters &c = *state.counters;
    Line line;
    line.add("total ");
    line.add(c.total);
    line.add("\nwindows");
    unsigned long last = c.window < kMaxWindows ? c.window : kMaxWindows - 1;
    for (unsigned long w = 0; w <= last; ++w) {
        line.add(" ");
        line.add(c.in_window[w]);
    }
    line.add("\nlive");
    for (unsigned long w = 1; w <= last; ++w) {
        line.add(" ");
        line.add(state.live_at_prompt[w]);
    }
    line.add("\nexit-live ");
    if (state.live_overflow)
        line.add("?");
    else
        line.add(state.live_count);
    line.add("\n");
    append_report(line);
}

using readline_fn = char *(*)(const char *);

} // namespace

extern "C" {

void *malloc(size_t size) noexcept {
    const void *caller = __builtin_return_address(0);
    if (refuse(caller))
        return nullptr;
    void *block = __libc_malloc(size);
    if (state.active && from_shell(caller))
        track(block);
    return block;
}

void *calloc(size_t nmemb, size_t size) noexcept {
    const void *caller = __builtin_return_address(0);
    if (refuse(caller))
        return nullptr;
    void *block = __libc_calloc(nmemb, size);
    if (state.active && from_shell(caller))
        track(block);
    return block;
}

void *realloc(void *ptr, size_t size) noexcept {
    const void *caller = __builtin_return_address(0);
    if (size != 0 && refuse(caller))
        return nullptr;
    bool owned = state.active && (untrack(ptr) || from_shell(caller));
    void *block = __libc_realloc(ptr, size);
    if (owned)
        track(block);
    return block;
}

void free(void *ptr) noexcept {
    if (state.active)
        untrack(ptr);
    __libc_free(ptr);
}

// Marks the window boundaries: a command prompt ends the current window, and the line it
// returns opens the next one.
char *readline(const char *prompt) {
    static readline_fn real = nullptr;
    if (!real)
        real = reinterpret_cast<readline_fn>(dlsym(RTLD_NEXT, "readline"));
    bool command = state.active && !(prompt && std::strcmp(prompt, "> ") == 0);
    if (command) {
        unsigned long w = ++state.counters->window; // the prompt's allocations stay behind
        if (w < kMaxWindows)
            state.live_at_prompt[w] = state.live_count;
    }
    char *line = real(prompt);
    if (command && line == nullptr)
        --state.counters->window;
    return line;
}
}
