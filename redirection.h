// redirection.h - the redirection words of one direction, shared by both sides.
//
// The input side (infile.cpp) and the output side (outfile.cpp) are built alike: each
// refuses an operator without a file word, carries out every redirection of its direction
// from left to right keeping the last descriptor, and cuts the operators and their file
// words out of the working line. What differs is the operator character, the descriptor
// used without a redirection, and how one redirection is carried out.
#ifndef OX_REDIRECTION_H
#define OX_REDIRECTION_H

#include "tansy.h"

namespace ox {

struct direction {
    char op;        // the operator's character: '<' or '>'
    int default_fd; // the descriptor of a line without a redirection of this direction
    // Carries out one redirection: op is the operator word, word the split's copy of the
    // file word, which the side may edit. Returns a descriptor or -1 after its message.
    int (*open)(const char *op, char *word);
};

// 1 when every operator word of the direction has a file word, else 0 after the message.
int redirections_are_valid(const char *line, const direction &dir);

// The descriptor of the line's last redirection of the direction (-1 when that one
// failed), the direction's default when there is none, -2 when the line cannot be split.
int carry_out_redirections(const char *line, const direction &dir);

// Rewrites line in place without the operator words of the direction and their file
// words. 0, or 1 when the line cannot be split (it is then unchanged).
int remove_redirections(char *line, const direction &dir);

// The side's entry, with its three steps: -2 when the line is refused or cannot be split
// (nothing left open), else the descriptor of carry_out_redirections, which the caller
// owns when it is not the default.
int redirect(char *line, const direction &dir, int (*is_valid)(const char *),
             int (*carry_out)(const char *), int (*remove)(char *));

} // namespace ox

#endif
