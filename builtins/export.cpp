// export.cpp - the builtin export: lists the shell's variables as declarations.
//
// One line `declare -x KEY="VALUE"` per variable, in the store's order and with the
// shell's own variables "" and "?" in their places. Nothing in a value is escaped: the
// lines show the values as they are, not as input to read back.
#include "builtins/listing.h"

// Writes one declaration per variable of head to fd. 0, or 1 after its message when fd
// refuses the output.
int print_export(t_list **head, int fd) {
    return ox::write_listing(head, fd, {"export", "declare -x ", "=\"", "\"\n"});
}
