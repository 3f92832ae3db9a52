// completion.cpp - what the Tab key completes at the terminal.
//
// Readline's own idea of a word (text between break characters, with backslashes and
// quotes of its own reckoning) is not the shell's, which knows no escape and lets quotes
// hold blanks and operators inside one word. So the shell finds the word itself: before
// readline looks for break characters, the word-break hook moves the cursor back to where
// the shell's word begins, which readline then takes as the start of the text to replace.
// Readline's quoting and directory marks stay off; each match is already the whole word as
// it will stand, quoted the shell's way, and the list shown for several matches is the
// plain names. The readline callbacks receive nothing of the shell's, so the completer
// they serve is the one file-local pointer below.
//
// The shell has no way to write a control byte but raw, and a raw one in the line acts on
// the terminal or, a newline, splits what runs. So a name whose completion would insert
// one is no match: it is only listed, with its control bytes shown as ^J and the like.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <readline/readline.h>
#include <sys/stat.h>

#include "env.h"
#include "execution.h"
#include "support/shell_syntax.h"
#include "support/text_view.h"
#include "support/unique_text.h"
#include "terminal/command_words.h"
#include "terminal/completion.h"
#include "terminal/quoting.h"
#include "utils/quote_state.h"

namespace {

namespace syntax = ox::syntax;

// The completer whose lifetime readline's completion hooks are installed for.
ox::completer *installed = nullptr;

// Where the word before the cursor begins, and whether it stands where a command word
// goes: first after the start of the line or a bar, redirections and their files aside.
struct word_place {
    size_t start = 0;
    bool command = true;
};

word_place place_of(std::string_view line) {
    ox::line_end_word last{};
    ox::split_line_words(line, nullptr, 0, &last);
    return {last.start, last.role == ox::word_role::command};
}

// What ends the name of a reference being typed, or would open a quote in it; a word
// holds no operator, being cut at them.
constexpr char name_stops[] = {
    syntax::blank, syntax::dollar, syntax::double_quote, syntax::single_quote, '/', '\0'};

// The index of the $ whose name the word ends in, or npos: the word's last $ outside
// single quotes, when nothing after it ends a name or would open a quote. A '/' after it
// starts a path under the variable's value, which completes as a file name.
size_t open_reference(std::string_view word) {
    size_t at = std::string_view::npos;
    int state = OX_NO_QUOTE;
    for (size_t i = 0; i < word.size(); i++) {
        if (word[i] == syntax::dollar && state != OX_SINGLE_QUOTE)
            at = i;
        state = ox::quote_after(state, word[i]);
    }
    if (at == std::string_view::npos || word.find_first_of(name_stops, at + 1) != word.npos)
        return std::string_view::npos;
    return at;
}

// A variable that a reference can name as it stands, inside double quotes or not.
bool nameable(const char *key) {
    return key[0] != '\0' && std::strpbrk(key, syntax::specials) == nullptr;
}

bool add_variables(t_list **env, std::string_view prefix, ox::text_list &names) {
    for (const t_env &var : ox::variables(env)) {
        const char *key = ox::key_of(var);
        if (nameable(key) && std::string_view(key).starts_with(prefix) &&
            !names.push(ox_strdup(key)))
            return false;
    }
    return true;
}

bool add_commands(t_list **env, ox::path_cache &cache, std::string_view prefix,
                  ox::text_list &names) {
    for (const ox::builtin &b : ox::builtins())
        if (std::string_view(b.word).starts_with(prefix) && !names.push(ox_strdup(b.word)))
            return false;
    return cache.find(get_value_by_key("PATH", env), prefix, names);
}

// File names that begin with prefix, as readline's file-name completion finds them (its
// settings for case and hidden files apply, and '~' is expanded); a directory ends in '/'.
bool add_files(const char *prefix, ox::text_list &names) {
    for (int state = 0;; state = 1) {
        char *name = rl_filename_completion_function(prefix, state);
        if (name == nullptr)
            return true;
        struct stat st;
        if (stat(name, &st) == 0 && S_ISDIR(st.st_mode) && name[std::strlen(name) - 1] != '/') {
            char *dir = ox_strmerger(2, name, "/");
            std::free(name);
            name = dir;
        }
        if (!names.push(name))
            return false;
    }
}

// The word being completed, and what it stands for so far.
struct typed_word {
    std::string_view word;         // as it stands in the line
    std::string_view value;        // what it stands for: expanded, unquoted
    bool plain;                    // value is word itself, so the word may be written afresh
    std::string_view folder_word;  // word up to its last '/', that included; empty for none
    std::string_view folder_value; // what folder_word stands for
};

// The whole word for name. A name that goes on from what was typed keeps the typed text
// and adds the rest; one spelled otherwise in its last part (another case) keeps the typed
// folder it lies in. A name that does neither (a '~' expanded), or a word with nothing the
// user chose to write in a particular way, is written afresh.
char *word_for(const typed_word &typed, std::string_view name, bool close) {
    if (typed.plain)
        return ox::quote_onto({}, name, close);
    if (name.starts_with(typed.value))
        return ox::quote_onto(typed.word, ox::text_from(name, typed.value.size()), close);
    if (!typed.folder_word.empty() && name.starts_with(typed.folder_value))
        return ox::quote_onto(typed.folder_word, ox::text_from(name, typed.folder_value.size()),
                              close);
    return ox::quote_onto({}, name, close);
}

// The longest beginning that all the names share; names is sorted.
std::string_view common_part(const ox::text_list &names) {
    std::string_view first = names[0], last = names[names.size() - 1];
    size_t n = 0;
    while (n < first.size() && n < last.size() && first[n] == last[n])
        n++;
    return first.substr(0, n);
}

enum class kind { variables, commands, files };

constexpr bool is_control(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

bool holds_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(), is_control);
}

// text with each control byte in caret notation, ^J for a newline and ^? for DEL.
char *escaped(std::string_view text) {
    size_t controls = static_cast<size_t>(std::count_if(text.begin(), text.end(), is_control));
    char *out = static_cast<char *>(std::malloc(text.size() + controls + 1));
    if (out == nullptr)
        return nullptr;
    size_t n = 0;
    for (char c : text) {
        if (is_control(c)) {
            out[n++] = '^';
            c = c == 0x7f ? '?' : static_cast<char>(c + '@');
        }
        out[n++] = c;
    }
    out[n] = '\0';
    return out;
}

// What the list shows for name: a file by its last part, a directory's own '/' aside.
char *shown_as(kind k, const char *name) {
    std::string_view path = name;
    if (k == kind::variables) {
        ox::unique_text plain(escaped(path));
        return plain ? ox_strmerger(2, "$", plain.get()) : nullptr;
    }
    if (k == kind::files) {
        size_t slash = std::string_view(name, path.size() - 1).rfind('/');
        if (slash != path.npos)
            path = ox::text_from(path, slash + 1);
    }
    return escaped(path);
}

// The part of name that a match would write beyond what the word already stands for.
std::string_view added_part(const typed_word &typed, std::string_view name) {
    if (name.starts_with(typed.value))
        return ox::text_from(name, typed.value.size());
    if (!typed.folder_word.empty() && name.starts_with(typed.folder_value))
        return ox::text_from(name, typed.folder_value.size());
    return name;
}

// The whole word for a directory, whose name ends in '/'. One whose own name needs quotes
// has them closed before that '/': Enter runs the word as it stands, and the next
// completion goes on inside the directory. Any other leaves a quote that was typed open
// as it was, for the name inside to follow.
char *directory_word(const typed_word &typed, std::string_view dir) {
    std::string_view path(dir.data(), dir.size() - 1);
    size_t slash = path.rfind('/');
    std::string_view own = slash == path.npos ? path : ox::text_from(path, slash + 1);
    if (own.find_first_of(syntax::specials) == own.npos)
        return word_for(typed, dir, false);
    ox::unique_text word(word_for(typed, path, true));
    return word ? ox_strmerger(2, word.get(), "/") : nullptr;
}

// Fills out and shown from the sorted, distinct names found: every name is listed, and
// the names that a match can write without a control byte are the matches. False when
// memory runs out.
bool make_matches(kind k, const typed_word &typed, const ox::text_list &found, ox::completion &out,
                  ox::text_list &shown) {
    ox::text_list names;
    if (!shown.push(ox_strdup("")))
        return false;
    for (const char *name : found)
        if (!shown.push(shown_as(k, name)) ||
            (!holds_control(added_part(typed, name)) && !names.push(ox_strdup(name))))
            return false;
    if (names.empty())
        return true;
    ox::text_list matches;
    if (names.size() == 1) {
        std::string_view name = names[0];
        bool dir = k == kind::files && name.ends_with('/');
        out.ends_word = !dir;
        if (!matches.push(dir ? directory_word(typed, name) : word_for(typed, name, true)))
            return false;
        out.matches = matches.release();
        return true;
    }
    std::string_view common = common_part(names);
    char *first = common.starts_with(typed.value) || common.size() > typed.value.size()
                      ? word_for(typed, common, false)
                      : ox::text_of(typed.word);
    if (!matches.push(first))
        return false;
    for (char *name : names)
        if (!matches.push(word_for(typed, name, true)))
            return false;
    out.matches = matches.release();
    return true;
}

bool has_quote(std::string_view word) {
    return word.find_first_of("'\"") != word.npos;
}

bool out_of_memory() {
    ox_eprintf("tansy: malloc failed\n");
    return false;
}

// Fills out and shown for the word that ends line. False after the allocation message.
bool find_matches(t_list **env, ox::path_cache &cache, std::string_view line, ox::completion &out,
                  ox::text_list &shown) {
    word_place at = place_of(line);
    std::string_view word = ox::text_from(line, at.start);
    out.start = at.start;
    ox::text_list names;
    kind k = kind::variables;
    ox::unique_text typed;
    ox::unique_text value;
    ox::unique_text folder;
    std::string_view folder_word;
    bool plain = false;
    size_t ref = open_reference(word);
    if (ref != std::string_view::npos) {
        value.reset(ox::text_of(ox::text_from(word, ref + 1)));
        if (!value || !add_variables(env, value.get(), names))
            return out_of_memory();
    } else {
        // What was typed is kept as the start of every match, with a reference to a
        // variable ended where the user meant, so that the shell reads the path under its
        // value.
        typed.reset(ox::close_references(word));
        if (!typed)
            return out_of_memory();
        word = typed.get();
        // The value's own failure has been reported where it was met.
        value.reset(ox::word_value(env, word));
        if (!value)
            return false;
        plain = !has_quote(word) && word == value.get();
        size_t slash = word.rfind('/');
        if (slash != word.npos) {
            folder_word = std::string_view(word.data(), slash + 1);
            folder.reset(ox::word_value(env, folder_word));
            if (!folder)
                return false;
        }
        k = at.command && std::strchr(value.get(), '/') == nullptr ? kind::commands : kind::files;
        if (k == kind::commands ? !add_commands(env, cache, value.get(), names)
                                : !add_files(value.get(), names))
            return out_of_memory();
    }
    if (names.empty())
        return true;
    names.sort_unique();
    typed_word as_typed{word, value.get(), plain, folder_word, folder ? folder.get() : ""};
    if (!make_matches(k, as_typed, names, out, shown))
        return out_of_memory();
    return true;
}

// Lists list[1] to list[count], asking first when there are many, as readline does for its
// own list.
void show_list(char **list, int count) {
    int width = 0;
    for (int i = 1; i <= count; i++)
        width = std::max(width, static_cast<int>(std::strlen(list[i])));
    if (rl_completion_query_items > 0 && count >= rl_completion_query_items) {
        rl_crlf();
        std::fprintf(rl_outstream, "Display all %d possibilities? (y or n)", count);
        std::fflush(rl_outstream);
        int key = rl_read_key();
        if (key != 'y' && key != 'Y' && key != ' ') {
            rl_crlf();
            rl_forced_update_display();
            return;
        }
    }
    rl_display_match_list(list, count, width);
    rl_forced_update_display();
}

} // namespace

namespace ox {

bool complete_word(t_list **env, path_cache &cache, std::string_view line, completion &out,
                   text_list &shown) {
    shown.clear();
    out = {};
    if (find_matches(env, cache, line, out, shown))
        return true;
    shown.clear();
    return false;
}

completer::completer(t_list **env) : env_(env) {
    installed = this;
}

completer::~completer() {
    installed = nullptr;
}

completion_hooks completer::hooks() {
    return {attempt, word_break, display};
}

// Readline takes the text to complete from the cursor back to a break character; the
// shell's word may hold blanks and operators inside quotes, so the cursor is put at the
// start of that word, where readline's search then ends.
char *completer::word_break() {
    size_t start = place_of(std::string_view(rl_line_buffer, rl_point)).start;
    if (start < static_cast<size_t>(rl_point))
        rl_point = static_cast<int>(start);
    return nullptr;
}

char **completer::attempt(const char *, int start, int end) {
    rl_attempted_completion_over = 1;
    if (installed == nullptr)
        return nullptr;
    completion c;
    text_list &shown = installed->shown_;
    bool found = complete_word(installed->env_, installed->cache_,
                               std::string_view(rl_line_buffer, end), c, shown);
    // File-name completion asks readline to treat the matches as file names; they are
    // whole words already.
    rl_filename_completion_desired = 0;
    installed->matched_ = 0;
    if (!found || c.start != static_cast<size_t>(start)) {
        ox_freer_tab(c.matches);
        return nullptr;
    }
    if (c.matches != nullptr)
        while (c.matches[installed->matched_ + 1] != nullptr)
            installed->matched_++;
    // Names that no match can write are still listed when a list is asked for, though
    // readline lists nothing without a match.
    bool listing =
        rl_completion_type == '?' || rl_completion_type == '!' || rl_completion_type == '@';
    if (c.matches == nullptr && listing && shown.size() > 1)
        show_list(shown.begin(), static_cast<int>(shown.size()) - 1);
    rl_completion_suppress_append = !c.ends_word;
    return c.matches;
}

// Lists the plain names for the matches, the names that are no match included.
void completer::display(char **matches, int count, int) {
    text_list &shown = installed->shown_;
    if (installed->matched_ == static_cast<size_t>(count))
        show_list(shown.begin(), static_cast<int>(shown.size()) - 1);
    else
        show_list(matches, count);
}

} // namespace ox
