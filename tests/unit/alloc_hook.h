// alloc_hook.h - an allocation hook for tests of code that must survive running out of memory.
//
// A test program that includes this header is linked with --wrap=malloc, --wrap=free and
// --wrap=aligned_alloc (alloc_hook.cmake), so every malloc, aligned_alloc and free of the
// code under test passes through here; aligned allocations count with the others.
// Inside a window the hook counts the allocations, can refuse one of them, and tracks which
// of them are still live. The header defines the wrappers themselves, so exactly one source
// file of a test program includes it.
#ifndef TANSY_TESTS_ALLOC_HOOK_H
#define TANSY_TESTS_ALLOC_HOOK_H

#include <array>
#include <cstddef>

extern "C" void *__real_malloc(size_t size);
extern "C" void __real_free(void *ptr);
// Weak, for the programs linked without that wrap, which never reach its wrapper.
extern "C" void *__real_aligned_alloc(size_t alignment, size_t size) __attribute__((weak));

namespace {

struct AllocHook {
    bool active = false;
    long count = 0;
    long fail_at = -1;
    std::array<void *, 4096> live{};
    size_t live_count = 0;
};

AllocHook hook;

} // namespace

namespace {

// Counts one allocation inside a window, refuses the chosen one, and tracks the rest.
template <typename Allocate>
void *hooked(Allocate allocate) {
    if (!hook.active)
        return allocate();
    if (hook.count++ == hook.fail_at)
        return nullptr;
    void *ptr = allocate();
    if (ptr && hook.live_count < hook.live.size())
        hook.live[hook.live_count++] = ptr;
    return ptr;
}

} // namespace

extern "C" void *__wrap_malloc(size_t size) {
    return hooked([size] { return __real_malloc(size); });
}

extern "C" void *__wrap_aligned_alloc(size_t alignment, size_t size) {
    return hooked([alignment, size] { return __real_aligned_alloc(alignment, size); });
}

extern "C" void __wrap_free(void *ptr) {
    if (hook.active && ptr) {
        for (size_t i = 0; i < hook.live_count; i++) {
            if (hook.live[i] == ptr) {
                hook.live[i] = hook.live[--hook.live_count];
                break;
            }
        }
    }
    __real_free(ptr);
}

namespace {

// One window of the hook: allocation fail_at (counted from 0) fails, -1 lets all succeed.
class AllocWindow {
  public:
    explicit AllocWindow(long fail_at = -1) {
        hook = AllocHook{};
        hook.fail_at = fail_at;
        hook.active = true;
    }
    ~AllocWindow() { close(); }
    AllocWindow(const AllocWindow &) = delete;
    AllocWindow &operator=(const AllocWindow &) = delete;

    // Ends the window early, so that assertions after it run unhooked; the figures stay.
    void close() { hook.active = false; }
    long count() const { return hook.count; }
    // Allocations made inside the window and not yet released.
    size_t live() const { return hook.live_count; }
};

} // namespace

#endif
