// readline_setup.cpp - every readline variable, hook and key binding of the session, set in one
// place.
//
// What readline is depends first on whether standard input is a terminal, so that is decided
// here, once, and each layer's part is installed below in one list per case. No other file
// assigns a readline hook or binds a key; a layer that needs one gives its function to the
// list here.
//
// At a terminal keys are keys: the user's inputrc is read, Tab completes, and pasted text is
// text (bracketed paste on before the inputrc, which may still turn it off), its lines run
// one by one once the user accepts it. Off a terminal a script is text, not keystrokes: no
// inputrc is read (a user's inputrc is for typing), and every byte but the newline inserts
// itself (Tab, ESC, control bytes, CR), so no completion, editing, history or paste command
// runs from a file or a pipe, and none of readline's faults behind those keys is reached.
// The lines still go into the history. Either way the history in memory keeps at most the
// history file's limit of lines, and a screen too narrow for readline's layout is never laid
// out.
#include <initializer_list>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include "input/accept_text.h"
#include "input/reader.h"
#include "liboxx/liboxx.h"
#include "support/shell_syntax.h"
#include "terminal/completion.h"
#include "terminal/history.h"
#include "terminal/pasted_lines.h"
#include "terminal/readline_setup.h"
#include "terminal/suggestions.h"

namespace ox {

namespace {

// readline 8.2's layout faults on a screen of a few columns: its sideways scrolling divides
// by a third of the width, and a character as wide as the row sends its redisplay past the
// end of its buffers. Narrower screens are laid out as this wide.
constexpr int min_columns = 8;

// Off a terminal the history in memory is cut by this many lines once it holds the history
// file's limit: readline's own bound moves every entry for each line once the history is
// full, a third of a line's time, where a cut moves them once in this many lines.
constexpr int history_trim = 1000;

// The key map off a terminal: each byte inserts itself, and the newline ends the line.
Keymap text_keymap() {
    Keymap map = rl_make_bare_keymap();
    for (int key = 0; key < 256; key++)
        map[key] = {ISFUNC, rl_insert};
    map[static_cast<unsigned char>('\n')] = {ISFUNC, accept_text};
    return map;
}

// Where the user's bindings leave a key on readline's own accept-line or
// operate-and-get-next, in the emacs and both vi key maps, it gets pasted lines' version,
// and so does readline's bracketed-paste key.
void bind_pasted_lines(const pasted_lines_functions &pasted) {
    constexpr char paste_start[] = "\x1b[200~";
    for (Keymap map : {emacs_standard_keymap, vi_insertion_keymap, vi_movement_keymap}) {
        for (int key = 0; key < KEYMAP_SIZE; key++) {
            const KEYMAP_ENTRY &entry = map[key];
            if (entry.type != ISFUNC)
                continue;
            if (entry.function == rl_newline)
                rl_bind_key_in_map(key, pasted.accept, map);
            else if (entry.function == rl_operate_and_get_next)
                rl_bind_key_in_map(key, pasted.operate, map);
        }
        int type = 0;
        if (rl_function_of_keyseq(paste_start, map, &type) == rl_bracketed_paste_begin &&
            type == ISFUNC)
            rl_bind_keyseq_in_map(paste_start, pasted.paste, map);
    }
}

// At a terminal. Each layer's functions go in with one line each; a layer that wraps one
// of readline's (its getc, say) is installed here as well, calling readline's own.
void for_typing(t_list **env) {
    rl_variable_bind("enable-bracketed-paste", "on");
    name_suggestion_commands(); // for the user's inputrc to bind
    rl_initialize();            // reads the user's inputrc
    completion_hooks completion = completer::hooks();
    rl_attempted_completion_function = completion.attempt;
    rl_completion_word_break_hook = completion.word_break;
    rl_completion_display_matches_hook = completion.display;
    rl_completer_word_break_characters = syntax::word_breaks;
    rl_completer_quote_characters = nullptr;
    // The matches come sorted by name; sorted again as quoted words, they would no longer
    // line up with the names that the list shows.
    rl_sort_completion_matches = 0;
    // The shell never expands '~', so a file name is completed with it expanded.
    rl_variable_bind("expand-tilde", "on");
    pasted_lines_functions pasted = pasted_lines();
    bind_pasted_lines(pasted);
    rl_pre_input_hook = pasted.pre_input;
    suggestion_hooks suggestions = install_suggestions(env);
    if (suggestions.getc != nullptr) {
        rl_outstream = suggestions.outstream;
        rl_getc_function = suggestions.getc;
        rl_deprep_term_function = suggestions.deprep_term;
        rl_signal_event_hook = suggestions.signal_event;
    }
}

// Off a terminal.
void for_text(text_reader reader) {
    reader_hooks hooks{};
    if (reader == text_reader::shell) {
        hooks = reader_install();
        rl_getc_function = hooks.getc;
        rl_input_available_hook = hooks.input_available;
        rl_prep_term_function = hooks.prep_term;
        rl_deprep_term_function = hooks.deprep_term;
        rl_pre_input_hook = hooks.pre_input;
        if (hooks.outstream != nullptr)
            rl_outstream = hooks.outstream;
        ox_set_output_hook(hooks.release_output);
        rl_catch_signals = 0;
        rl_catch_sigwinch = 0;
    }
    // readline reads the file last read again when it initializes: an empty one.
    rl_read_init_file("/dev/null");
    rl_initialize();
    // Set once readline has looked the terminal type up, which it leaves out under a
    // redisplay function of another's.
    if (reader == text_reader::shell)
        rl_redisplay_function = hooks.redisplay;
    rl_variable_bind("convert-meta", "off");
    rl_variable_bind("input-meta", "on");
    rl_set_keymap(text_keymap());
}

} // namespace

bool setup_readline(t_list **env, text_reader reader) {
    bool at_terminal = isatty(STDIN_FILENO) != 0;
    rl_readline_name = "tansy";
    if (at_terminal)
        for_typing(env);
    else
        for_text(reader);
    if (at_terminal)
        stifle_history(kHistoryLines);
    screen_size_before_prompt(false);
    return at_terminal;
}

void history_line_added(bool at_terminal) {
    if (!at_terminal && history_length >= kHistoryLines) {
        stifle_history(kHistoryLines - history_trim);
        unstifle_history();
    }
}

void screen_size_before_prompt(bool at_terminal) {
    if (at_terminal)
        rl_reset_screen_size();
    int rows = 0;
    int columns = 0;
    rl_get_screen_size(&rows, &columns);
    if (columns < min_columns)
        rl_set_screen_size(rows, min_columns);
}

} // namespace ox
