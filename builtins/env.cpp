// env.cpp - the builtin env: lists the shell's variables as KEY=VALUE lines.
//
// The listing follows the store's order, the shell's own variables "" and "?" included in
// their places.
#include "builtins/listing.h"

// Writes one KEY=VALUE line per variable of head to fd. Always 0: a descriptor that refuses
// the output is no failure of the listing.
int print_env(t_list **head, int fd) {
    ox::write_listing(head, fd, {"", "=", "\n"});
    return 0;
}
