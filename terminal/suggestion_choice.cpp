// suggestion_choice.cpp - the history line suggested after the text typed so far.
//
// The newest line that goes on from what was typed is the likeliest to be wanted again;
// case is kept, since a suggestion spelled otherwise could not be shown after the cursor.
// A line is passed over when a command of it would not be found now, or it changes to a
// directory that is gone: running a typo again or a cd that fails is no help. A key must
// not cost a scan of a long history, so the scan goes on from where the last one stopped
// while the typed text grows, and looks at no more than the newest kSuggestionLines lines.
// A line that holds a control character is never suggested: it could not be shown as it
// stands, and nothing is suggested for a line of blanks alone.
#include <cstring>
#include <sys/stat.h>

#include "env.h"
#include "support/text_view.h"
#include "terminal/command_verdict.h"
#include "terminal/command_words.h"
#include "terminal/quoting.h"
#include "terminal/suggestion_choice.h"

namespace {

// Candidates whose test may be run for one key: each costs some system calls.
constexpr int kTestsPerKey = 16;

bool has_control(std::string_view line) {
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

bool blank(std::string_view text) {
    for (char c : text)
        if (c != ' ')
            return false;
    return true;
}

bool goes_on_from(const char *line, std::string_view typed) {
    return std::strncmp(line, typed.data(), typed.size()) == 0 && line[typed.size()] != '\0';
}

// A directory that cd would enter and that is not the working one.
bool other_directory(const char *path) {
    struct stat there;
    struct stat here;
    if (path == nullptr || stat(path, &there) != 0 || !S_ISDIR(there.st_mode))
        return false;
    return stat(".", &here) != 0 || here.st_dev != there.st_dev || here.st_ino != there.st_ino;
}

// Whether the runner finds word, asked of memo first.
bool found(const char *word, const char *path, ox::verdict_memo &memo, bool &builtin) {
    std::size_t len = std::strlen(word);
    for (std::size_t i = 0; i < memo.count; i++)
        if (std::strcmp(memo.words[i], word) == 0) {
            builtin = false;
            return memo.found[i];
        }
    ox::verdict v = ox::judge_command(word, path);
    builtin = v == ox::verdict::builtin;
    // A builtin is told by its name alone; cd's directory is looked at every time.
    if (!builtin && len < ox::verdict_memo::kLength && memo.count < ox::verdict_memo::kWords) {
        std::memcpy(memo.words[memo.count], word, len + 1);
        memo.found[memo.count++] = v != ox::verdict::missing;
    }
    return v != ox::verdict::missing;
}

} // namespace

namespace ox {

long suggestion_finder::find(std::string_view typed, const history_lines &history,
                             const line_test &test) {
    bool extends = typed_ && typed.size() >= typed_len_ &&
                   std::memcmp(typed.data(), typed_.get(), typed_len_) == 0;
    if (!extends) {
        next_ = 0;
        found_ = -1;
    }
    typed_.reset(text_of(typed));
    typed_len_ = typed_ ? typed.size() : 0;
    if (!typed_) {
        restart();
        return -1;
    }
    if (blank(typed))
        return -1;
    std::size_t limit = history.count < kSuggestionLines ? history.count : kSuggestionLines;
    // The line found last is looked at again: it may still go on from the longer text.
    std::size_t age = found_ >= 0 ? static_cast<std::size_t>(found_) : next_;
    int tests = 0;
    for (; age < limit && tests < kTestsPerKey; age++) {
        const char *line = history.line(history.ctx, age);
        if (line == nullptr || !goes_on_from(line, typed))
            continue;
        std::string_view whole(line);
        if (has_control(whole))
            continue;
        tests++;
        if (test.ok(test.ctx, whole)) {
            found_ = static_cast<long>(age);
            next_ = age + 1;
            return found_;
        }
    }
    found_ = -1;
    next_ = age;
    return -1;
}

void suggestion_finder::restart() {
    typed_.reset();
    typed_len_ = 0;
    next_ = 0;
    found_ = -1;
}

bool settled_words_run(t_list **env, std::string_view typed, verdict_memo &memo) {
    constexpr std::size_t room = 64;
    line_word words[room];
    std::size_t count = split_line_words(typed, words, room);
    const char *path = get_value_by_key("PATH", env);
    for (std::size_t i = 0; i < count; i++) {
        if (words[i].role != word_role::command || words[i].end == typed.size())
            continue;
        unique_text value(word_value(
            env, std::string_view(typed.data() + words[i].start, words[i].end - words[i].start)));
        bool builtin = false;
        if (!value || !found(value.get(), path, memo, builtin))
            return false;
    }
    return true;
}

bool line_runs_now(t_list **env, std::string_view line, verdict_memo &memo) {
    constexpr std::size_t room = 64;
    line_word words[room];
    std::size_t count = split_line_words(line, words, room);
    if (count == room)
        return false;
    const char *path = get_value_by_key("PATH", env);
    for (std::size_t i = 0; i < count; i++) {
        if (words[i].role != word_role::command)
            continue;
        std::string_view text(line.data() + words[i].start, words[i].end - words[i].start);
        unique_text value(word_value(env, text));
        if (!value)
            return false;
        bool builtin = false;
        if (!found(value.get(), path, memo, builtin))
            return false;
        if (!builtin || std::strcmp(value.get(), "cd") != 0)
            continue;
        // cd's directory is its first argument; without one, HOME.
        std::size_t arg = i + 1;
        while (arg < count && words[arg].role == word_role::file)
            arg++;
        unique_text dir;
        if (arg < count && words[arg].role == word_role::argument)
            dir.reset(word_value(env, std::string_view(line.data() + words[arg].start,
                                                       words[arg].end - words[arg].start)));
        const char *target = dir ? dir.get() : get_value_by_key("HOME", env);
        if (!other_directory(target))
            return false;
    }
    return true;
}

} // namespace ox
