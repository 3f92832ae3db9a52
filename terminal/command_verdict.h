// command_verdict.h - whether the shell would find a command word, by the runner's rule.
#ifndef TANSY_TERMINAL_COMMAND_VERDICT_H
#define TANSY_TERMINAL_COMMAND_VERDICT_H

namespace ox {

enum class verdict : unsigned char { builtin, program, missing };

// What the runner does with the command word value (expanded, unquoted) under the PATH
// value path (null for none): a builtin by its exact name; a word that begins with '.' or
// '/' runs when it may be executed; any other is looked for in the entries of path in
// order, the first it may be executed in is the one started, and only a regular file
// starts. Asks the file system afresh on every call.
verdict judge_command(const char *word, const char *path);

} // namespace ox

#endif
