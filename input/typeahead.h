// typeahead.h - standard input read without reading ahead, and what the kernel says is waiting.
//
// The lowest part of the reader off a terminal: it reads standard input and asks the kernel
// about it, and knows nothing of the parts above it. Not for use outside input/.
#ifndef TANSY_INPUT_TYPEAHEAD_H
#define TANSY_INPUT_TYPEAHEAD_H

#include <cstddef>
#include <sys/types.h>

namespace ox::reader_parts {

// Reads one byte into *byte: 1, 0 at the end of input, -1 on an error.
ssize_t typeahead_byte(unsigned char *byte);
// Reads, with one read(2), up to count bytes into `into`: the count read, 0 at the end of
// input, -1 on an error.
ssize_t typeahead_read(unsigned char *into, std::size_t count);
// True when the kernel says bytes are waiting, so that reading one does not wait.
bool typeahead_known_waiting();
// The answer select with readline's time-out would give to "is input waiting?".
bool typeahead_waits_for_input();
// Forgets what the kernel said was waiting, once another reader may take it.
void typeahead_forget();

} // namespace ox::reader_parts

#endif
