// decoration_style.h - how the suggestion and the command words are shown, from the
// environment and the terminal's capabilities.
#ifndef TANSY_TERMINAL_DECORATION_STYLE_H
#define TANSY_TERMINAL_DECORATION_STYLE_H

namespace ox {

// An SGR parameter list ("1", "38;5;8"); empty for none.
struct sgr {
    char text[24] = {};
    bool empty() const { return text[0] == '\0'; }
};

struct decoration_style {
    bool suggest = false; // suggestions are shown
    bool colour = false;  // command words are coloured
    sgr suggestion;
    sgr error;
    sgr builtin;
};

// What the terminal offers, as its description says.
struct terminal_caps {
    const char *term; // TERM; null when unset
    bool moves;       // it is described, and can move the cursor up and clear a row's end
    bool dim;         // it has a faint attribute
    int colours;      // the colours it has; below 1 for none
};

// The style for the values of TANSY_SUGGEST, TANSY_COLORS and NO_COLOR (null when unset)
// on a terminal with caps. TANSY_SUGGEST off, 0, no or false (any case) turns suggestions
// off; TANSY_COLORS is key=SGR pairs joined by ':' for error, builtin and suggestion, a key
// it leaves out keeping its default and an empty value, or an empty TANSY_COLORS, showing
// that part plainly; NO_COLOR, non-empty, leaves out the colours that TANSY_COLORS does
// not give. A dumb terminal, or one that cannot move the cursor as the drawing does, shows
// neither, and a suggestion that cannot be told from typed
// text is not shown.
decoration_style choose_style(const char *suggest, const char *colours, const char *no_color,
                              const terminal_caps &caps);

// The capabilities of the terminal readline set up, TERM as given.
terminal_caps current_terminal(const char *term);

} // namespace ox

#endif
