// history.cpp - the history file of the terminal sessions.
//
// Every line read at the prompt goes into the file as soon as it is read, because the
// usual end of a session at the terminal is Ctrl-C, which ends the shell with its program
// and runs no code of the shell's: whatever was not written by then is lost. Appending
// single lines also lets two sessions share the file without either overwriting the
// other. Here-document lines never reach the history, so they never reach the file. The
// file is kept to its last lines at the start of a session and then after every so many
// lines; a file that cannot be kept costs the session one warning, never its work.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <readline/history.h>
#include <sys/stat.h>
#include <unistd.h>

#include "env.h"
#include "support/unique_fd.h"
#include "terminal/history.h"

namespace {

// Lines a session appends between two cuts of the file.
constexpr unsigned long kLinesBetweenCuts = 1000;

// The file's path for env, or null for none. False after the allocation message.
bool history_path(t_list **env, ox::unique_text &path) {
    // Unlike an empty TANSY_HISTFILE, a missing one leaves the file at its usual place.
    const t_env *var = ox::find_variable("TANSY_HISTFILE", env);
    const char *named = var ? ox::value_of(*var) : nullptr;
    const char *state = get_value_by_key("XDG_STATE_HOME", env);
    const char *home = get_value_by_key("HOME", env);
    if (named != nullptr && named[0] == '\0')
        return true;
    if (named != nullptr && named[0] == '/')
        path.reset(ox_strdup(named));
    else if (named != nullptr) {
        // Appends open the file by name, so a relative name is fixed before any cd.
        ox::unique_text cwd(get_pwd(2));
        if (!cwd)
            return true;
        path.reset(ox_strmerger(3, cwd.get(), "/", named));
    } else if (state != nullptr && state[0] == '/')
        path.reset(ox_strmerger(2, state, "/tansy/history"));
    else if (home != nullptr && home[0] == '/')
        path.reset(ox_strmerger(2, home, "/.local/state/tansy/history"));
    else
        return true;
    if (!path) {
        ox_eprintf("tansy: malloc failed\n");
        return false;
    }
    return true;
}

// Makes each missing directory on the way to the file at path. 0, or the error of the
// directory that could not be made.
int make_directories(char *path) {
    for (char *slash = std::strchr(path + 1, '/'); slash; slash = std::strchr(slash + 1, '/')) {
        *slash = '\0';
        int made = mkdir(path, 0700);
        int err = errno;
        *slash = '/';
        if (made != 0 && err != EEXIST)
            return err;
    }
    return 0;
}

// Makes the file where it is missing and checks that it can be written. 0, or the error.
int make_file(const char *path) {
    ox::unique_fd fd(open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    return fd ? 0 : errno;
}

} // namespace

namespace ox {

history_file::history_file(t_list **env) {
    if (!history_path(env, path_) || !path_)
        return;
    int err = make_directories(path_.get());
    if (err == 0)
        err = make_file(path_.get());
    if (err == 0)
        err = history_truncate_file(path_.get(), history_kept_lines);
    if (err == 0)
        err = read_history(path_.get());
    if (err != 0)
        give_up(err);
}

void history_file::append_last() {
    if (!path_)
        return;
    int err = append_history(1, path_.get());
    if (err == 0 && ++appended_ % kLinesBetweenCuts == 0)
        err = history_truncate_file(path_.get(), history_kept_lines);
    if (err != 0)
        give_up(err);
}

void history_file::give_up(int err) {
    ox_eprintf("tansy: history file %s: %s\n", path_.get(), std::strerror(err));
    path_.reset();
}

} // namespace ox
