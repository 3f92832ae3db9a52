// suggestions.h - the suggestion from history and the command words in colour, at the
// terminal.
#ifndef TANSY_TERMINAL_SUGGESTIONS_H
#define TANSY_TERMINAL_SUGGESTIONS_H

#include "tansy.h"

namespace ox {

// Gives readline the names of the suggestion's commands, so that the user's inputrc may
// bind keys to them. Runs before readline reads that file.
void name_suggestion_commands();

// Shows the suggestion and the colours while lines are read at a terminal, as the
// environment of env asks, and gives the suggestion to the keys that move right. Runs once
// the inputrc has been read, so that the keys it left moving right are the ones that take
// the suggestion. Every readline hook the feature uses is set here.
void install_suggestions(t_list **env);

} // namespace ox

#endif
