// completion.h - completing the word before the cursor at the terminal.
#ifndef TANSY_TERMINAL_COMPLETION_H
#define TANSY_TERMINAL_COMPLETION_H

#include <string_view>

#include <readline/readline.h>

#include "support/text_list.h"
#include "tansy.h"
#include "terminal/path_cache.h"

namespace ox {

// What completing one word gives, in the form readline takes.
struct completion {
    size_t start = 0;         // where the word begins in the line
    char **matches = nullptr; // what replaces the word, then each match; null for none
    bool ends_word = false;   // one match, which ends the word: a blank may follow
};

// Completes the word that ends line (the line up to the cursor). The first word of a
// command, at the start of the line or after a bar, completes the builtins and the
// programs of PATH, or paths once it holds a '/'; a word whose last reference is still
// being typed completes the names of the variables of env; every other word completes file
// names, with '~' expanded. Each match is the whole word as it will stand, quoted so that
// the shell reads back the name. What was typed is kept when the match goes on from it,
// with quotes added only where the shell would read it otherwise: $HOME/s completes the
// files under HOME's value as "$HOME"/s..., since the shell takes HOME/s for the name.
// A name whose match would write a control byte is no match. shown receives what a list
// shows: an empty entry in matches[0]'s place, then every name found, in order, the names
// that are no match included, each with its control bytes in caret notation (^J). False
// after the allocation message.
bool complete_word(t_list **env, path_cache &cache, std::string_view line, completion &out,
                   text_list &shown);

// The readline functions completion works through, for the session's set-up to install.
struct completion_hooks {
    rl_completion_func_t *attempt;
    rl_cpvfunc_t *word_break;
    rl_compdisp_func_t *display;
};

// Completion at the terminal for as long as the object lives: readline's completion hooks
// (hooks()) reach it through the one completer alive.
class completer {
  public:
    explicit completer(t_list **env);
    ~completer();
    completer(const completer &) = delete;
    completer &operator=(const completer &) = delete;

    // What readline is to call; each works on the completer alive at the time, and
    // completes nothing while none is.
    static completion_hooks hooks();

  private:
    static char *word_break();
    static char **attempt(const char *text, int start, int end);
    static void display(char **matches, int count, int width);

    t_list **env_;
    path_cache cache_;
    text_list shown_;    // what the last completion lists
    size_t matched_ = 0; // how many matches it was made for, after the word they replace
};

} // namespace ox

#endif
