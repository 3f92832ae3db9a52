// cd.cpp - the builtin cd: changes the shell's own working directory.
//
// An absolute path, "." and ".." (and the empty text, which chdir refuses) go to chdir
// as they are; every other path is made absolute against the working directory first.
// There is no home-directory shorthand: "~" is an ordinary name. A failed change is
// reported on standard output rather than on the command's output, so that a redirection
// or a pipe never swallows it.
#include <string_view>
#include <unistd.h>

#include "support/unique_text.h"
#include "tansy.h"

// True when path goes to chdir untouched: it begins with '/' or is a leading part of
// "..", which means exactly the empty text, "." or "..".
static bool is_direct(std::string_view path) {
    return path.starts_with('/') || std::string_view("..").starts_with(path);
}

// Changes to path, relative paths taken against the working directory, and returns 0.
// Returns 1 when the change fails ("chdir error" on standard output, no newline), when
// the working directory cannot be read ("Error getcwd" and a newline on fd, no change),
// or when memory runs out ("tansy: malloc failed" on standard error, no change). A null
// path fails like any other change.
int move_folder(const char *path, int fd) {
    if (!path) {
        ox_printf("chdir error");
        return 1;
    }
    int status;
    if (is_direct(path)) {
        status = chdir(path);
    } else {
        ox::unique_text cwd(get_pwd(fd));
        if (!cwd)
            return 1;
        ox::unique_text target(ox_strmerger(3, cwd.get(), "/", path));
        if (!target) {
            ox_eprintf("tansy: malloc failed\n");
            return 1;
        }
        status = chdir(target.get());
    }
    if (status != 0) {
        ox_printf("chdir error");
        return 1;
    }
    return 0;
}
