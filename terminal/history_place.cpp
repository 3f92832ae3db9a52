// history_place.cpp - finding the history file's directory and checking that it is private.
//
// The file holds everything the user types, so it is kept only where no one else can read
// it or put something in its place: the directory must be the user's and closed to the
// writes of others, as the file must be the user's and closed to others altogether (that
// is checked at every open, history_lock.cpp). A directory that another user could write
// (XDG_STATE_HOME in a shared directory, a tansy directory made there in advance) could
// hold a link to any of the user's files, which the shell would then append to and
// rewrite. So the directory is opened once and every later open and rename goes through
// it, and a link at the file's place is followed only where the user named the path and
// owns the link. A path that holds no regular file (/dev/null, a FIFO, a device) is the
// user's way to keep no history: it turns the file off without a word, and is never opened,
// since opening a FIFO waits for a writer. HOME is never made: a missing one is more likely
// a mistake than a place for the history.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "env.h"
#include "terminal/history_place.h"

namespace {

// The one warning for the file at path, for the error err.
void warn(const char *path, int err) {
    ox_eprintf("tansy: history file %s: %s\n", path, std::strerror(err));
}

// The file's path and how much of it the shell may make.
struct chosen_path {
    ox::unique_text path; // null: no history file
    bool named = false;   // named by the user, whose own link may be followed
    size_t made_from = 1; // directories are made only past this many bytes of the path
};

// The path that env names. False after the message that ends the history file.
bool choose_path(t_list **env, chosen_path &out) {
    // Unlike an empty TANSY_HISTFILE, a missing one leaves the file at its usual place.
    const t_env *var = ox::find_variable("TANSY_HISTFILE", env);
    const char *named = var ? ox::value_of(*var) : nullptr;
    const char *state = get_value_by_key("XDG_STATE_HOME", env);
    const char *home = get_value_by_key("HOME", env);
    if (named != nullptr && named[0] == '\0')
        return true;
    out.named = named != nullptr;
    if (named != nullptr && named[0] == '/')
        out.path.reset(ox_strdup(named));
    else if (named != nullptr) {
        // Appends find the file through its directory, so a relative name is fixed before
        // any cd.
        ox::unique_text cwd(get_pwd(2));
        if (!cwd)
            return false;
        out.path.reset(ox_strmerger(3, cwd.get(), "/", named));
    } else if (state != nullptr && state[0] == '/')
        out.path.reset(ox_strmerger(2, state, "/tansy/history"));
    else if (home != nullptr && home[0] == '/') {
        struct stat st {};
        int err = stat(home, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        if (err != 0) {
            ox_eprintf("tansy: no history file: HOME %s: %s\n", home, std::strerror(err));
            return false;
        }
        out.path.reset(ox_strmerger(2, home, "/.local/state/tansy/history"));
        out.made_from = std::strlen(home);
    } else
        return true;
    if (!out.path) {
        ox_eprintf("tansy: malloc failed\n");
        return false;
    }
    return true;
}

// Makes each missing directory on the way to the file at path, past its first `from`
// bytes. 0, or the error of the directory that could not be made.
int make_directories(char *path, size_t from) {
    for (char *slash = std::strchr(path + from, '/'); slash; slash = std::strchr(slash + 1, '/')) {
        if (slash == path)
            continue;
        *slash = '\0';
        int made = mkdir(path, 0700);
        int err = errno;
        *slash = '/';
        if (made != 0 && err != EEXIST)
            return err;
    }
    return 0;
}

// The place of the file at path: its directory opened, and its name. With follow_last
// false the directory itself may not be a link. False after the message.
bool open_place(const char *path, const char *shown, bool follow_last, ox::history_place &at) {
    const char *slash = std::strrchr(path, '/');
    ox::unique_text dir(slash == path ? ox_strdup("/") : ox_strndup(path, slash - path));
    at.name.reset(ox_strdup(slash + 1));
    at.shown.reset(ox_strdup(shown));
    if (!dir || !at.name || !at.shown) {
        ox_eprintf("tansy: malloc failed\n");
        return false;
    }
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_last ? 0 : O_NOFOLLOW);
    at.dir.reset(open(dir.get(), flags));
    if (!at.dir) {
        warn(shown, errno);
        return false;
    }
    return true;
}

} // namespace

namespace ox {

history_place find_history_place(t_list **env) {
    history_place none;
    chosen_path chosen;
    if (!choose_path(env, chosen) || !chosen.path)
        return none;
    char *path = chosen.path.get();
    if (int err = make_directories(path, chosen.made_from); err != 0) {
        warn(path, err);
        return none;
    }
    // The user's own link at the path they named is followed, once, to the file it names.
    unique_text target;
    struct stat st {};
    if (chosen.named && lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (st.st_uid != geteuid()) {
            ox_eprintf("tansy: history file %s: a link that belongs to another user\n", path);
            return none;
        }
        target.reset(realpath(path, nullptr));
        if (!target) {
            warn(path, errno);
            return none;
        }
    }
    history_place at;
    if (!open_place(target ? target.get() : path, path, chosen.named, at))
        return none;
    if (fstatat(at.dir.get(), at.name.get(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            warn(path, errno);
            return none;
        }
    } else if (S_ISLNK(st.st_mode)) {
        ox_eprintf("tansy: history file %s: a link, which is not followed here\n", path);
        return none;
    } else if (S_ISDIR(st.st_mode)) {
        warn(path, EISDIR);
        return none;
    } else if (!S_ISREG(st.st_mode))
        return none;
    if (fstat(at.dir.get(), &st) != 0) {
        warn(path, errno);
        return none;
    }
    if (st.st_uid != geteuid()) {
        ox_eprintf("tansy: history file %s: its directory belongs to another user\n", path);
        return none;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ox_eprintf("tansy: history file %s: its directory can be written by others\n", path);
        return none;
    }
    return at;
}

} // namespace ox
