// micro.cpp - how the line stages grow with the length of the line, and what a completion
// costs with thousands of programs on PATH.
//
// Each stage runs on generated lines of 100 to 200 000 characters, and Google Benchmark fits
// the growth (the "BigO" rows): a stage that rescans the line for every position shows up as
// N^2, a single pass as N. The lines are of two kinds: the long command line of the
// end-to-end benchmark (words, some quoted, with bars and redirection characters inside the
// quotes) and a line whose bars and redirection characters stand outside quotes, so that
// the normalizer has blanks to put in all along it. Run with --benchmark_filter to pick a
// stage, e.g. tansy_micro --benchmark_filter=normalizer.
//
// The completion rows time the Tab key on a command word with 5 000 programs in a PATH
// directory: with the directory's listing kept from the last completion (every Tab but the
// first after a change), with the directory read again each time (the first Tab after a
// change), and the same two for an empty word, which matches every program; last, an empty
// word as the first completion of a session, which must ask every entry whether it is a
// program.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tansy.h"
#include "terminal/completion.h"

namespace {

constexpr long kShortest = 100;
constexpr long kLongest = 200000;

// "/bin/echo" and words, a quarter of them double-quoted and a quarter single-quoted, with
// a bar or a redirection character inside every quoted one: one command, nothing to cut.
std::string quoted_line(size_t length) {
    static const char *const words[] = {"alpha", "\"b|c d\"", "gamma7", "'e > f'",
                                        "x",     "\"g>h\"",   "ij",     "'k|l'"};
    std::string line = "/bin/echo";
    for (size_t i = 0; line.size() < length; ++i) {
        line += ' ';
        line += words[i % 8];
    }
    line.resize(length);
    // Cutting may leave an unclosed quote or a trailing blank; close the line cleanly.
    while (ox_is_in_quote(line.c_str(), line.size()) != 0 || line.back() == ' ')
        line.pop_back();
    return line;
}

// Commands joined by bars and followed by output redirections, all outside quotes and
// without blanks around them, so that every operator run gets blanks put beside it.
std::string operator_line(size_t length) {
    static const char *const pieces[] = {"echo a", "|cat", ">f1", "|wc -l", ">>f2", "|\"q|q\""};
    std::string line;
    for (size_t i = 0; line.size() < length; ++i)
        line += pieces[i % 6];
    line.resize(length);
    while (ox_is_in_quote(line.c_str(), line.size()) != 0 || line.back() == ' ' ||
           line.back() == '|' || line.back() == '>')
        line.pop_back();
    return line;
}

// One long word of references, double-quoted references, single-quoted text that must stay
// and plain letters, as the expansion sees a word after the line is cut.
std::string reference_word(size_t length) {
    static const char *const pieces[] = {"\"x$A\"", "'$A'", "y", "$A", "$B\"z\"", "$"};
    std::string word;
    for (size_t i = 0; word.size() < length; ++i)
        word += pieces[i % 6];
    word.resize(length);
    while (ox_is_in_quote(word.c_str(), word.size()) != 0)
        word.pop_back();
    return word;
}

void normalize(benchmark::State &state, std::string (*make)(size_t)) {
    std::string line = make(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        char *out = ox_normalizer(line.c_str());
        if (out == nullptr) {
            state.SkipWithError("ox_normalizer failed");
            return;
        }
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

void verify(benchmark::State &state, std::string (*make)(size_t)) {
    char *prepared = ox_normalizer(make(static_cast<size_t>(state.range(0))).c_str());
    if (prepared == nullptr) {
        state.SkipWithError("ox_normalizer failed");
        return;
    }
    for (auto _ : state) {
        // The lines pass every check, so the whole of every check runs.
        if (ox_syntatic_verif(prepared) != 0) {
            state.SkipWithError("line refused by the syntax checks");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
    std::free(prepared);
}

void split(benchmark::State &state, std::string (*make)(size_t), char sep) {
    std::string line = make(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        char **tab = ox_split_quoted(line.c_str(), sep);
        if (tab == nullptr) {
            state.SkipWithError("ox_split_quoted failed");
            return;
        }
        benchmark::DoNotOptimize(tab);
        ox_freer_tab(tab);
    }
    state.SetComplexityN(state.range(0));
}

void BM_normalizer_quoted(benchmark::State &state) {
    normalize(state, quoted_line);
}
void BM_normalizer_operators(benchmark::State &state) {
    normalize(state, operator_line);
}
void BM_syntax_checks_quoted(benchmark::State &state) {
    verify(state, quoted_line);
}
void BM_syntax_checks_operators(benchmark::State &state) {
    verify(state, operator_line);
}
void BM_split_words(benchmark::State &state) {
    split(state, quoted_line, ' ');
}
void BM_split_commands(benchmark::State &state) {
    split(state, operator_line, '|');
}

void BM_env_filler(benchmark::State &state) {
    std::string word = reference_word(static_cast<size_t>(state.range(0)));
    char path[] = "PATH=/usr/bin:/bin";
    char home[] = "HOME=/home/bench";
    char *envp[] = {path, home, nullptr};
    t_list **env = init_env(envp);
    if (env == nullptr || create_value_by_key_dup("", "$", env) != 0 ||
        create_value_by_key_dup("A", "value-of-a", env) != 0 ||
        create_value_by_key_dup("B", "b", env) != 0) {
        state.SkipWithError("environment not built");
    } else {
        for (auto _ : state) {
            char *out = ox_env_filler(env, word.c_str());
            if (out == nullptr) {
                state.SkipWithError("ox_env_filler failed");
                break;
            }
            benchmark::DoNotOptimize(out);
            std::free(out);
        }
    }
    state.SetComplexityN(state.range(0));
    if (env != nullptr) {
        ox_lstclear(env, env_del);
        std::free(env);
    }
}

constexpr int kPrograms = 5000;

// A PATH directory of kPrograms empty programs, cmd0000 to cmd4999, last changed an hour
// ago as a system's directories are; removed at exit.
class program_dir {
  public:
    program_dir() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "tansy-bench-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr)
            std::abort();
        dir_ = templ;
        for (int i = 0; i < kPrograms; i++) {
            char name[16];
            std::snprintf(name, sizeof name, "/cmd%04d", i);
            int fd = open((dir_ + name).c_str(), O_WRONLY | O_CREAT, 0755);
            if (fd < 0)
                std::abort();
            close(fd);
        }
        age(0);
    }
    ~program_dir() { std::filesystem::remove_all(dir_); }

    const std::string &path() const { return dir_; }
    // Gives the directory another time of change in the past, as a change to it would.
    void age(int step) const {
        time_t when = std::time(nullptr) - 3600 + step % 1800;
        timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, dir_.c_str(), times, 0);
    }

  private:
    std::string dir_;
};

const program_dir &programs() {
    static program_dir dir;
    return dir;
}

// Completes line in command position with programs() on PATH; after_change runs before
// each completion, untimed. With fresh_cache, every completion is the session's first.
template <class Change>
void complete(benchmark::State &state, const char *line, Change after_change,
              bool fresh_cache = false) {
    std::string path = "PATH=" + programs().path();
    char *envp[] = {path.data(), nullptr};
    t_list **env = init_env(envp);
    if (env == nullptr) {
        state.SkipWithError("environment not built");
        return;
    }
    std::optional<ox::path_cache> cache(std::in_place);
    ox::text_list shown;
    ox::completion found;
    size_t matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        after_change();
        if (fresh_cache)
            cache.emplace();
        state.ResumeTiming();
        if (!ox::complete_word(env, *cache, line, found, shown)) {
            state.SkipWithError("completion failed");
            break;
        }
        for (matches = 0; found.matches != nullptr && found.matches[matches];)
            matches++;
        ox_freer_tab(found.matches);
    }
    state.counters["matches"] = static_cast<double>(matches > 1 ? matches - 1 : matches);
    ox_lstclear(env, env_del);
    std::free(env);
}

void BM_complete_program_listing_kept(benchmark::State &state) {
    complete(state, "cmd12", [] {});
}
void BM_complete_program_listing_read_again(benchmark::State &state) {
    int step = 0;
    complete(state, "cmd12", [&] { programs().age(++step); });
}
void BM_complete_program_every_one(benchmark::State &state) {
    complete(state, "", [] {});
}
void BM_complete_program_every_one_read_again(benchmark::State &state) {
    int step = 0;
    complete(state, "", [&] { programs().age(++step); });
}

void BM_complete_program_every_one_first_of_session(benchmark::State &state) {
    complete(
        state, "", [] {}, true);
}

BENCHMARK(BM_complete_program_listing_kept)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_complete_program_listing_read_again)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_complete_program_every_one)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_complete_program_every_one_read_again)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_complete_program_every_one_first_of_session)->Unit(benchmark::kMicrosecond);

#define TANSY_GROWTH(fn)                                                                           \
    BENCHMARK(fn)                                                                                  \
        ->RangeMultiplier(4)                                                                       \
        ->Range(kShortest, kLongest)                                                               \
        ->Unit(benchmark::kMicrosecond)                                                            \
        ->Complexity()

TANSY_GROWTH(BM_normalizer_quoted);
TANSY_GROWTH(BM_normalizer_operators);
TANSY_GROWTH(BM_syntax_checks_quoted);
TANSY_GROWTH(BM_syntax_checks_operators);
TANSY_GROWTH(BM_split_words);
TANSY_GROWTH(BM_split_commands);
TANSY_GROWTH(BM_env_filler);

} // namespace

BENCHMARK_MAIN();
