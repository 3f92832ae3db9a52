// listing.h - the variable listings of the builtins env and export.
#ifndef OX_LISTING_H
#define OX_LISTING_H

#include "tansy.h"

namespace ox {

// How one variable is shown: before + KEY + between + VALUE + after; name is the builtin's.
struct listing_format {
    const char *name;
    const char *before;
    const char *between;
    const char *after;
};

// Writes one line per variable of head to fd, in the store's order, with the shell's own
// variables in their places. 0, or 1 after its message when fd refuses the output.
int write_listing(t_list **head, int fd, const listing_format &format);

} // namespace ox

#endif
