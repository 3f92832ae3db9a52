// ox_output_hook.cpp - the one routine the library's writers run before their first byte.
//
// Whoever links the library may hold output back and send it later, together with the next
// write (the shell holds the echo of its input so). The bytes on every descriptor, and their
// order across descriptors, must stay as if nothing had been held, so every writer of the
// library first lets that holder write what it holds, through this one hook. The library
// knows nothing of what is held or why; with no hook set the writers write at once.
#include "libox.h"

namespace {

// The hook is the library's one setting, made once at start-up.
ox_output_hook hook = nullptr;

} // namespace

extern "C" {

void ox_set_output_hook(ox_output_hook release) {
    hook = release;
}

size_t ox_release_output_with(int fd, const char *buf, size_t len) {
    return hook != nullptr ? hook(fd, buf, len) : 0;
}

void ox_release_output(void) {
    ox_release_output_with(-1, nullptr, 0);
}

} // extern "C"
