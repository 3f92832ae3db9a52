// suggestion_keys.cpp - the keys that take the suggestion, its named commands, and the
// setting up of the whole feature.
//
// The keys that take a suggestion are the ones the user already moves right with: what
// runs forward-char or end-of-line at the end of the line takes all of it, and what runs
// forward-word takes it a word at a time, by readline's own word motion over the line and
// the suggestion. So the session's set-up puts these functions where the keymaps hold
// readline's once the inputrc has been read, and a key the user bound elsewhere keeps its binding.
// The key that ends the line runs only what was typed and Tab only completes. vi's command mode is
// left alone: its motions never take a suggestion. Named commands let the user bind keys of their
// own, and the toggle is the only switch a running session has, since its environment is fixed.
// Everything is set up only at a terminal whose type allows it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <readline/readline.h>
#include <unistd.h>

#include "env.h"
#include "input/readline_setting.h"
#include "support/unique_text.h"
#include "terminal/decoration.h"
#include "terminal/decoration_style.h"
#include "terminal/suggestions.h"

namespace {

// Inserts the whole suggestion; false when none is shown or the cursor is not at the end.
bool take_all() {
    std::string_view rest = ox::decoration::shown_suggestion();
    if (rest.empty() || rl_point != rl_end)
        return false;
    // The suggestion is the tail of a history line, so it ends where the text does.
    rl_insert_text(rest.data());
    ox::decoration::taken();
    return true;
}

// Moves over count words of the line and the suggestion after it, and keeps what was
// passed over; the rest stays suggested.
bool take_words(int count, int key) {
    std::string_view rest = ox::decoration::shown_suggestion();
    if (rest.empty() || rl_point != rl_end)
        return false;
    ox::unique_text copy(ox_strdup(rest.data()));
    if (!copy)
        return false;
    int end = rl_end;
    rl_begin_undo_group();
    rl_insert_text(copy.get());
    rl_point = end;
    rl_forward_word(count, key);
    if (rl_point < rl_end)
        rl_delete_text(rl_point, rl_end);
    rl_point = rl_end;
    rl_end_undo_group();
    ox::decoration::taken();
    return true;
}

int forward_char_or_take(int count, int key) {
    return take_all() ? 0 : rl_forward_char(count, key);
}

int end_of_line_or_take(int count, int key) {
    return take_all() ? 0 : rl_end_of_line(count, key);
}

int forward_word_or_take(int count, int key) {
    return take_words(count, key) ? 0 : rl_forward_word(count, key);
}

int accept_suggestion(int, int) {
    take_all();
    return 0;
}

int accept_suggestion_word(int count, int key) {
    take_words(count, key);
    return 0;
}

int toggle_suggestions(int, int) {
    ox::decoration::toggle();
    return 0;
}

int forget_suggestion(int, int) {
    if (!ox::decoration::forget_shown())
        rl_ding();
    return 0;
}

// An inputrc setting under which readline lays the line out otherwise than the drawing
// knows, or writes into it.
bool layout_unknown() {
    for (const char *name :
         {"horizontal-scroll-mode", "show-mode-in-prompt", "mark-modified-lines"})
        if (ox::readline_setting_on(name))
            return true;
    return false;
}

// The value of the variable key, or null when it is not set: for these, unset and empty
// differ.
const char *setting(t_list **env, const char *key) {
    const t_env *var = ox::find_variable(key, env);
    return var ? ox::value_of(*var) : nullptr;
}

} // namespace

namespace ox {

void name_suggestion_commands() {
    rl_add_defun("tansy-accept-suggestion", accept_suggestion, -1);
    rl_add_defun("tansy-accept-suggestion-word", accept_suggestion_word, -1);
    rl_add_defun("tansy-toggle-suggestions", toggle_suggestions, -1);
    rl_add_defun("tansy-forget-suggestion", forget_suggestion, -1);
}

suggestion_hooks install_suggestions(t_list **env) {
    if (!isatty(STDOUT_FILENO) || layout_unknown())
        return {};
    decoration_style style =
        choose_style(setting(env, "TANSY_SUGGEST"), setting(env, "TANSY_COLORS"),
                     setting(env, "NO_COLOR"), current_terminal(setting(env, "TERM")));
    if (!style.suggest && !style.colour)
        return {};
    if (!decoration::start(env, style))
        return {};
    decoration::set_inner(rl_getc_function, rl_deprep_term_function);
    return {decoration::stream(),    decoration::getc_hook, decoration::deprep_hook,
            decoration::signal_hook, forward_char_or_take,  end_of_line_or_take,
            forward_word_or_take};
}

} // namespace ox
