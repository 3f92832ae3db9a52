// env.cpp - the builtin env: lists the shell's variables as KEY=VALUE lines.
//
// The listing follows the store's order, the shell's own variables "" and "?" included in
// their places.
#include "builtins/listing.h"

// Writes one KEY=VALUE line per variable of head to fd. 0, or 1 after its message when fd
// refuses the output.
int print_env(t_list **head, int fd) {
    return ox::write_listing(head, fd, {"env", "", "=", "\n"});
}
