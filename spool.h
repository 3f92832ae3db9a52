// spool.h - anonymous temporary files that hold data between two stages.
//
// A here-document, and the output of one command of a pipeline until the next command
// runs, wait in a spool: an unnamed file in $TMPDIR (else /tmp) that no other user can
// open, so any amount of data fits and no writer ever blocks on a reader that does not
// exist yet.
#ifndef SPOOL_H
#define SPOOL_H

#include "unique_fd.h"

namespace ox {

// A fresh, empty spool open for reading and writing; invalid when none can be made.
unique_fd spool_open();

// A second descriptor on the same spool, for its reader; invalid on failure.
unique_fd spool_reader(int spool_fd);

// Moves the spool back to its first byte, so that its reader sees the data from the
// start. Returns false when the descriptor cannot be repositioned.
bool spool_rewind(int spool_fd);

} // namespace ox

#endif
