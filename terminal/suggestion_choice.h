// suggestion_choice.h - which history line to suggest for the text typed so far.
#ifndef TANSY_TERMINAL_SUGGESTION_CHOICE_H
#define TANSY_TERMINAL_SUGGESTION_CHOICE_H

#include <cstddef>
#include <string_view>

#include "support/unique_text.h"
#include "tansy.h"

namespace ox {

// The history as the finder reads it: line(ctx, age) is the line age lines back from the
// newest (age 0), for age below count.
struct history_lines {
    std::size_t count;
    const char *(*line)(void *ctx, std::size_t age);
    void *ctx;
};

// Whether a line may be suggested now, given to the finder as a test.
struct line_test {
    bool (*ok)(void *ctx, std::string_view line);
    void *ctx;
};

// The lines looked at for one suggestion: a longer history costs more than a key may.
constexpr std::size_t kSuggestionLines = 10000;

// Finds, for a typed text that is not all blanks, the newest history line that begins with
// the typed text, byte for byte, goes on past it, holds no control character and passes
// the test. The search goes on from where the last one stopped while each typed text
// extends the last: the lines it passed over cannot begin with the longer text, or were
// turned down. One search runs the test on a few lines at most, since each costs system
// calls; the next key goes on from there.
class suggestion_finder {
  public:
    // The age of the line to suggest for typed, or -1 for none.
    long find(std::string_view typed, const history_lines &history, const line_test &test);
    // The history changed: the next search starts from the newest line.
    void restart();

  private:
    unique_text typed_; // the text of the last search, null before any
    std::size_t typed_len_ = 0;
    std::size_t next_ = 0; // the age the last search would look at next
    long found_ = -1;      // the age it found
};

// The verdicts on command words already asked while one key is answered: many history
// lines share their command word, and the file system is asked once for it. Made afresh
// for every key, so nothing it holds can go stale.
struct verdict_memo {
    static constexpr std::size_t kWords = 16;
    static constexpr std::size_t kLength = 64;
    char words[kWords][kLength];
    bool found[kWords];
    std::size_t count = 0;
};

// True when a line's command words would all run now and each cd names a directory that
// exists and is not the working one: a suggestion that fails would only mislead.
bool line_runs_now(t_list **env, std::string_view line, verdict_memo &memo);

// True when the command words the typed text has ended (a blank or an operator typed after
// them) would run now. Every line that goes on from the text shares them, so when one
// would not, no line need be looked at.
bool settled_words_run(t_list **env, std::string_view typed, verdict_memo &memo);

} // namespace ox

#endif
