// at_terminal.h - the run on a pseudo-terminal that every terminal case starts from.
//
// The shell at a terminal reads an inputrc, picks its escape sequences by TERM and keeps a
// history file; a case must get none of these from the machine or the user running the
// suite, so each comes from the sandbox. An inputrc that says nothing leaves the shell's
// own defaults in force. A dumb terminal gets no escape sequences, which keeps a transcript
// plain; xterm moves the cursor and brackets pastes.
#ifndef TANSY_TEST_AT_TERMINAL_H
#define TANSY_TEST_AT_TERMINAL_H

#include <string>

#include "driver.h"

namespace tansy_test {

// A run on a pseudo-terminal of type term, reading an inputrc that holds inputrc, with the
// sandbox's bin/ first on PATH and the history file under the sandbox's state/. Neither has
// a default: terminal cases were first written against two conventions (a plain dumb
// terminal, an xterm), and each case says which one it means.
inline Options at_terminal(const Sandbox &s, const std::string &inputrc, const std::string &term) {
    Options o;
    o.terminal = true;
    s.write("session.inputrc", inputrc);
    o.env = {"PATH=" + s.path("bin") + ":/usr/bin:/bin", "XDG_STATE_HOME=" + s.path("state"),
             "INPUTRC=" + s.path("session.inputrc"), "TERM=" + term};
    return o;
}

// The same on an xterm, with text pasted at the first prompt: between the bracketed-paste
// marks, unless inputrc turns them off and the paste comes as keys.
inline Options pasting(const Sandbox &s, const std::string &text, const std::string &inputrc) {
    Options o = at_terminal(s, inputrc, "xterm");
    o.pasted = text;
    return o;
}

} // namespace tansy_test

#endif
