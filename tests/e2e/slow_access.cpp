// slow_access.cpp - a preloaded hook that makes every access(2) of the shell slow.
//
// A PATH directory on a dead network file system answers each lookup only after a long
// wait. Loaded with LD_PRELOAD, this stands in for one: each call to access sleeps
// 30 milliseconds before it asks the system, so the tests can see what the shell does when
// looking a command word up takes that long.
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

extern "C" int access(const char *path, int mode) {
    using access_fn = int (*)(const char *, int);
    static auto real = reinterpret_cast<access_fn>(dlsym(RTLD_NEXT, "access"));
    const timespec wait{0, 30L * 1000 * 1000};
    nanosleep(&wait, nullptr);
    return real(path, mode);
}
