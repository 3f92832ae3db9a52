// alloc_sweep_test.cpp - makes every allocation of a corpus of lines fail, one run at a time.
//
// For each line of the corpus a reference run counts the allocations that the shell's own
// code makes for that line (the preloaded hook, fail_alloc.cpp). Then, for every N up to
// that count, the shell runs the same session with the N-th allocation of the line refused:
//
//   shell_probe fds children      descriptors and children before the line
//   <the line, with its here-document lines>
//   echo MARK                     the next line must still run
//   shell_probe fds children      nothing may be left behind
//
// and must end normally, report the failure the way the stage that met it does (most write
// "tansy: malloc failed\n"; the normalizer, the building of the command list and the child
// before its program starts fail silently; a prompt that cannot be built ends the shell),
// hold the same descriptors and no child afterwards, and keep no block of its own code
// allocated across the line or at exit. The hook reports the refused call's stack, which is
// named with addr2line so that the expected outcome follows the function that failed.
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "driver.h"

using tansy_test::Options;
using tansy_test::Result;
using tansy_test::Sandbox;

namespace {

struct Case {
    const char *name;
    std::string input; // the line, then any here-document lines, each ending in a newline
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

// Redirections of both kinds, here-documents, expansions, pipelines of builtins and
// programs, the listing builtins, cd both ways, lookups that fail, and refused lines.
const Case kCorpus[] = {
    {"echo", "echo hello world\n"},
    {"echo_flags", "echo -n -nn a \"\" b\n"},
    {"expansions", "echo \"$HOME\" '$HOME' $USER$HOME a$X $ $? \"$?x\" $HOME/bin\n"},
    {"truncate", "echo one > out.txt\n"},
    {"append", "echo two >> out.txt\n"},
    {"input", "cat < in.txt\n"},
    {"unspaced", "cat <in.txt >copy.txt\n"},
    {"many_redirections", "cat < in.txt < in.txt > a.txt >> b.txt > c.txt\n"},
    {"heredoc", "cat << EOF\none $HOME\ntwo\nEOF\n"},
    {"heredoc_pipe", "cat << A | wc -l\nx\ny\nA\n"},
    {"three_programs", "cat < in.txt | grep a | wc -l\n"},
    {"mixed_pipeline", "echo abc|tr a-z A-Z|cat\n"},
    {"builtin_between", "ls | echo hi | cat\n"},
    {"env", "env\n"},
    {"export", "export\n"},
    {"pwd", "pwd | cat\n"},
    {"cd_relative", "cd sub\n"},
    {"cd_absolute", "cd /\n"},
    {"not_found", "nosuchcommand arg\n"},
    {"missing_input", "cat < missing.txt\n"},
    {"unwritable_output", "echo x > /nonexistent/f\n"},
    {"path_command", "/bin/echo path\n"},
    {"quoted_operators", "echo \"a | b\" 'c > d' x'<'y\n"},
    {"exit_in_pipeline", "exit | echo a\n"},
    {"refused", "ls | | wc\n"},
    {"blank", "   \n"},
};

constexpr const char *kMallocFailed = "tansy: malloc failed\n";
constexpr int kCaseLine = 2; // the probe is line 1

// What the hook wrote: counts at exit, and the stack of the refused call.
struct Report {
    unsigned long total = 0;
    std::vector<unsigned long> windows;
    std::vector<unsigned long> live; // live blocks at each command prompt, from line 1
    std::string exit_live;
    bool failed = false;
    bool in_child = false;
    std::vector<std::string> frames;
};

std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::vector<unsigned long> numbers(const std::vector<std::string> &w) {
    std::vector<unsigned long> out;
    for (size_t i = 1; i < w.size(); ++i)
        out.push_back(std::stoul(w[i]));
    return out;
}

Report read_report(const std::string &path) {
    Report r;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        auto w = words(line);
        if (w.empty())
            continue;
        if (w[0] == "total" && w.size() == 2)
            r.total = std::stoul(w[1]);
        else if (w[0] == "windows")
            r.windows = numbers(w);
        else if (w[0] == "live")
            r.live = numbers(w);
        else if (w[0] == "exit-live" && w.size() == 2)
            r.exit_live = w[1];
        else if (w[0] == "failed" && w.size() >= 3) {
            r.failed = true;
            r.in_child = w[2] == "child";
            r.frames.assign(w.begin() + 3, w.end());
        }
    }
    return r;
}

// Function names of a stack, innermost first, inlined functions included.
std::vector<std::string> symbolize(const std::vector<std::string> &frames) {
    static std::map<std::vector<std::string>, std::vector<std::string>> cache;
    if (auto it = cache.find(frames); it != cache.end())
        return it->second;
    std::vector<std::string> names;
    std::string cmd = tansy_test::shell_word(ADDR2LINE) + " -f -i -C -e " +
                      tansy_test::shell_word(tansy_test::tansy_path());
    for (const auto &f : frames)
        cmd += " " + f;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (bool name = true; fgets(buf, sizeof buf, p); name = !name) {
            std::string s(buf);
            if (!s.empty() && s.back() == '\n')
                s.pop_back();
            if (name)
                names.push_back(s);
        }
        pclose(p);
    }
    cache[frames] = names;
    return names;
}

bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the stack holds the function `fn` (a whole identifier within a demangled name).
bool holds(const std::vector<std::string> &stack, const std::string &fn) {
    for (const auto &name : stack)
        for (size_t at = name.find(fn); at != std::string::npos; at = name.find(fn, at + 1)) {
            size_t end = at + fn.size();
            if ((at == 0 || !is_word_char(name[at - 1])) &&
                (end == name.size() || !is_word_char(name[end])))
                return true;
        }
    return false;
}

// Whether fn is called straight from main. The read loop's helpers are inlined into main, so
// the prompt's directory query and join show up as called from main itself, while every other
// caller of them (cd, pwd, the environment strings, the lookup) has a frame of its own. The
// normalizer's copy of a blank line is a tail call, so it too appears as called from main.
bool called_from_main(const std::vector<std::string> &stack, const std::string &fn) {
    for (size_t i = 0; i + 1 < stack.size(); ++i)
        if (stack[i] == fn && stack[i + 1] == "main")
            return true;
    return false;
}

enum class Expect { Silent, Unchanged, Message, EndsShell };

const char *describe(Expect e) {
    switch (e) {
    case Expect::Silent:
        return "silent, the shell goes on";
    case Expect::Unchanged:
        return "silent, the same output as without the failure";
    case Expect::Message:
        return "one \"tansy: malloc failed\", the shell goes on";
    case Expect::EndsShell:
        return "one \"tansy: malloc failed\", the shell ends with status 1";
    }
    return "";
}

// The outcome that the stage which met the failure promises.
Expect expected(const Report &r, const std::vector<std::string> &stack) {
    if (r.in_child)
        return Expect::Silent; // the child ends before its program starts
    if (holds(stack, "ox_get_user_input") || called_from_main(stack, "get_pwd") ||
        called_from_main(stack, "ox_strmerger"))
        return Expect::EndsShell; // the next line's prompt
    if (holds(stack, "ox_normalizer") || called_from_main(stack, "ox_strdup"))
        return Expect::Silent;
    if (holds(stack, "print_env") || holds(stack, "print_export"))
        return Expect::Unchanged; // the listing goes out piece by piece instead
    if (holds(stack, "ox_env_filler"))
        return Expect::Message;
    if (holds(stack, "ox_parse_cmds"))
        return Expect::Silent;
    // The split of PATH; the lookup may be inlined into the runner, which splits nothing else.
    if ((holds(stack, "ox_get_executable_path") || holds(stack, "ox_cmds_executor")) &&
        holds(stack, "ox_split") && !holds(stack, "ox_strmerger"))
        return Expect::Silent;
    return Expect::Message;
}

// The output lines of each probe run, in order.
std::vector<std::string> probes(const std::string &out) {
    std::vector<std::string> blocks;
    std::istringstream in(out);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("probe ", 0) != 0)
            continue;
        current += line + "\n";
        if (line.rfind("probe children ", 0) == 0) {
            blocks.push_back(current);
            current.clear();
        }
    }
    return blocks;
}

struct Outcome {
    Result result;
    Report report;
    std::string dir; // the sandbox the shell ran in
};

// Standard output without what differs from run to run: the sandbox's name, the armed
// allocation's number, and the probes (whose pipes have other numbers each time).
std::string comparable(const Outcome &o) {
    std::istringstream in(o.result.out);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("probe ", 0) == 0 || line.rfind("TANSY_FAIL_ALLOC=", 0) == 0 ||
            line.rfind("declare -x TANSY_FAIL_ALLOC=", 0) == 0)
            continue;
        for (size_t at = line.find(o.dir); at != std::string::npos; at = line.find(o.dir, at))
            line.replace(at, o.dir.size(), "<dir>");
        out += line + "\n";
    }
    return out;
}

class AllocSweep : public testing::TestWithParam<Case> {
  protected:
    Outcome run_session(unsigned long fail_at) const {
        Sandbox s;
        s.write("in.txt", "alpha\nbeta\ngamma\n");
        std::string sub = s.path("sub");
        mkdir(sub.c_str(), 0755);
        std::string report = s.dir() + ".report";
        std::remove(report.c_str());
        Options o;
        o.timeout_ms = 20000;
        // The loader splits LD_PRELOAD at blanks, which the build's path may hold: the hook
        // goes by its file name, found through LD_LIBRARY_PATH.
        o.env = {"PATH=/usr/bin:/bin",
                 "HOME=" + s.dir(),
                 "USER=u",
                 "INPUTRC=/dev/null",
                 std::string("LD_LIBRARY_PATH=") + FAIL_ALLOC_DIR,
                 std::string("LD_PRELOAD=") + FAIL_ALLOC_NAME,
                 "TANSY_ALLOC_REPORT=" + report,
                 "TANSY_FAIL_ALLOC_LINE=" + std::to_string(kCaseLine),
                 "TANSY_FAIL_ALLOC=" + std::to_string(fail_at)};
        std::string probe = tansy_test::shell_word(SHELL_PROBE) + " fds children\n";
        Outcome r;
        r.result = s.run(probe + GetParam().input + "echo MARK\n" + probe, o);
        r.report = read_report(report);
        r.dir = s.dir();
        std::remove(report.c_str());
        return r;
    }
};

// Everything that must hold after a run whose shell went on past the line.
void check_went_on(const Outcome &r, std::ostringstream &why) {
    if (tansy_test::count(r.result.out, "\nMARK \n") != 1)
        why << "the next line did not run; ";
    auto p = probes(r.result.out);
    if (p.size() != 2)
        why << "expected two probe outputs, got " << p.size() << "; ";
    else {
        if (p[0] != p[1])
            why << "descriptors or children changed:\n" << p[0] << "became\n" << p[1];
        if (p[1].find("probe children 0\n") == std::string::npos)
            why << "a child was left behind; ";
    }
    const auto &live = r.report.live;
    if (live.size() < kCaseLine + 1)
        why << "no prompt after the line; ";
    else if (live[kCaseLine] != live[kCaseLine - 1])
        why << "the line left " << static_cast<long>(live[kCaseLine] - live[kCaseLine - 1])
            << " block(s) allocated; ";
}

TEST_P(AllocSweep, EveryAllocationOfTheLineMayFail) {
    if (std::string(FAIL_ALLOC_NAME).empty())
        GTEST_SKIP() << "the allocation hook cannot be preloaded into a sanitizer build";

    Outcome ref = run_session(0);
    ASSERT_EQ(ref.result.signal, 0);
    ASSERT_FALSE(ref.result.timed_out);
    ASSERT_GT(ref.report.windows.size(), static_cast<size_t>(kCaseLine))
        << "the hook saw no windows; out:\n"
        << ref.result.out << "err:\n"
        << ref.result.err;
    std::ostringstream ref_why;
    check_went_on(ref, ref_why);
    ASSERT_EQ(ref_why.str(), "") << ref.result.out;
    ASSERT_EQ(ref.report.exit_live, "0") << "blocks still allocated when the shell ended";
    unsigned long count = ref.report.windows[kCaseLine];

    std::set<std::string> sites;
    int faults = 0;
    for (unsigned long n = 1; n <= count; ++n) {
        Outcome r = run_session(n);
        std::ostringstream why;
        std::vector<std::string> stack = symbolize(r.report.frames);
        Expect want = expected(r.report, stack);
        if (!stack.empty())
            sites.insert(stack.size() > 1 ? stack[0] + " < " + stack[1] : stack[0]);

        if (r.result.timed_out)
            why << "timed out; ";
        if (r.result.signal != 0)
            why << "ended by signal " << r.result.signal << "; ";
        else if (r.result.status != 1)
            why << "exit status " << r.result.status << "; ";
        if (!r.report.failed)
            why << "allocation " << n << " of the line never happened; ";
        size_t messages = tansy_test::count(r.result.err, kMallocFailed);
        bool silent = want == Expect::Silent || want == Expect::Unchanged;
        if (messages != (silent ? 0u : 1u))
            why << "\"tansy: malloc failed\" written " << messages << " time(s); ";
        if (want == Expect::EndsShell) {
            if (tansy_test::count(r.result.out, "\nMARK \n") != 0)
                why << "the shell went on without a prompt; ";
        } else {
            check_went_on(r, why);
        }
        if (want == Expect::Unchanged && comparable(r) != comparable(ref))
            why << "the output differs from the run without the failure:\n"
                << comparable(r) << "instead of\n"
                << comparable(ref);
        if (r.report.exit_live != "0")
            why << "blocks still allocated at exit: " << r.report.exit_live << "; ";

        if (!why.str().empty() && ++faults <= 8) {
            std::string where;
            for (const auto &f : stack)
                where += (where.empty() ? "" : " < ") + f;
            ADD_FAILURE() << GetParam().name << ", allocation " << n << " of " << count << " ("
                          << (r.report.in_child ? "child" : "shell") << ": " << where
                          << ")\n  expected: " << describe(want) << "\n  got: " << why.str()
                          << "\n  stderr: " << r.result.err;
        }
    }
    std::cout << "[ sweep    ] " << GetParam().name << ": " << count << " allocations, "
              << sites.size() << " sites, " << faults << " faults\n";
    for (const auto &s : sites)
        std::cout << "[ site     ]   " << s << "\n";
}

INSTANTIATE_TEST_SUITE_P(Corpus, AllocSweep, testing::ValuesIn(kCorpus),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

} // namespace
