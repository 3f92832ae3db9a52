// command_verdict.cpp - the runner's lookup of a command word, asked without running it.
//
// The colour of a command word and the check of a suggestion are only worth having when
// they say what the runner will then do, so this repeats the runner's steps exactly: the
// builtins by exact comparison, a word starting with '.' or '/' as a path, else each
// non-empty PATH entry in order with the first that access() lets be executed taken. The
// runner then starts what it took, and anything but a regular file (a directory that may
// be searched, above all) fails to start: that is a miss too. Nothing is kept between
// calls, since a program may be installed or removed while a line is typed.
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "execution.h"
#include "terminal/command_verdict.h"

namespace {

bool starts(const char *path) {
    struct stat st;
    return access(path, X_OK) == 0 && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

namespace ox {

verdict judge_command(const char *word, const char *path) {
    if (find_builtin(word) != nullptr)
        return verdict::builtin;
    if (word[0] == '.' || word[0] == '/')
        return starts(word) ? verdict::program : verdict::missing;
    std::size_t name = std::strlen(word);
    char candidate[PATH_MAX];
    for (const char *entry = path; entry != nullptr && *entry != '\0';) {
        const char *colon = std::strchr(entry, ':');
        std::size_t dir = colon ? static_cast<std::size_t>(colon - entry) : std::strlen(entry);
        // A name too long for the system fails access() in the runner as well.
        if (dir > 0 && dir + 1 + name < sizeof candidate) {
            std::memcpy(candidate, entry, dir);
            candidate[dir] = '/';
            std::memcpy(candidate + dir + 1, word, name + 1);
            if (access(candidate, X_OK) == 0)
                return starts(candidate) ? verdict::program : verdict::missing;
        }
        entry = colon ? colon + 1 : entry + dir;
    }
    return verdict::missing;
}

} // namespace ox
