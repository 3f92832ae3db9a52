// path_cache.cpp - the names that complete a command word, read once per PATH directory.
//
// A completion on the command word must answer at once even with thousands of programs on
// PATH. So each directory's entry names are kept, sorted, and read again only when the
// directory changes: one stat per directory per completion tells. Whether an entry is a
// program costs a stat of its own, so it is asked only of the entries that a completion
// matches, once, and kept with the name; a directory read again keeps what it knew of the
// programs it still holds, so one new entry costs one stat and not one for each program.
// Adding or removing an entry moves a directory's modification time; a directory that
// moved within the last seconds may change again within the same tick of the file
// system's clock, so such a reading is used once and not trusted for the next completion.
// A file that becomes a program is seen once its directory changes next; one that stops
// being a program may still be offered, and the shell then says it cannot start it.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "liboxx/liboxx.h"
#include "support/text_view.h"
#include "support/unique_fd.h"
#include "terminal/path_cache.h"

namespace ox {

// What a listing knows of an entry.
enum class entry : unsigned char { unknown, program, other };

// One directory of PATH and the names last read from it.
struct path_listing {
    unique_text dir; // the PATH entry as written
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    bool settled = false;      // names were read from dev, ino at mtime and may be used again
    text_list names;           // sorted: every entry but directories and "." and ".."
    unique_array<entry> kinds; // one for each name
};

} // namespace ox

namespace {

struct dir_closer {
    void operator()(DIR *dir) const { closedir(dir); }
};

using unique_dir = std::unique_ptr<DIR, dir_closer>;

// How long after its last change a directory may still change within the same clock tick.
constexpr time_t kUnsettledSeconds = 2;

bool recent(const timespec &t) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - t.tv_sec < kUnsettledSeconds;
}

bool unchanged(const ox::path_listing &l, const struct stat &st) {
    return l.settled && l.dev == st.st_dev && l.ino == st.st_ino &&
           l.mtime.tv_sec == st.st_mtim.tv_sec && l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// A regular file, or a link to one, that some class of user may execute.
bool is_program(int dir_fd, const char *name) {
    struct stat st;
    return fstatat(dir_fd, name, &st, 0) == 0 && S_ISREG(st.st_mode) &&
           (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Reads the names of dir's entries that may be programs into names, sorted. False when
// memory runs out.
bool read_names(DIR *dir, ox::text_list &names) {
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_type == DT_DIR || std::strcmp(entry->d_name, ".") == 0 ||
            std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (!names.push(ox_strdup(entry->d_name)))
            return false;
    }
    names.sort();
    return true;
}

// Marks as programs the names of l that were programs in the listing before, both sorted.
void keep_programs(ox::path_listing &l, const ox::text_list &before,
                   const ox::unique_array<ox::entry> &kinds) {
    size_t j = 0;
    for (size_t i = 0; i < l.names.size() && j < before.size(); i++) {
        while (j < before.size() && std::strcmp(before[j], l.names[i]) < 0)
            j++;
        if (j < before.size() && std::strcmp(before[j], l.names[i]) == 0 &&
            kinds[j] == ox::entry::program)
            l.kinds[i] = ox::entry::program;
    }
}

// Brings the listing up to date with its directory; one that cannot be read has no
// names. False when memory runs out; the listing is then read again next time.
bool refresh(ox::path_listing &l) {
    struct stat st;
    if (stat(l.dir.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        l.names.clear();
        l.settled = false;
        return true;
    }
    if (unchanged(l, st))
        return true;
    ox::text_list before;
    ox::unique_array<ox::entry> kinds;
    if (l.dev == st.st_dev && l.ino == st.st_ino) {
        before.swap(l.names);
        kinds = std::move(l.kinds);
    }
    l.names.clear();
    l.settled = false;
    unique_dir dir(opendir(l.dir.get()));
    if (!dir)
        return true;
    if (!read_names(dir.get(), l.names) || !l.kinds.make(l.names.size())) {
        l.names.clear();
        return false;
    }
    keep_programs(l, before, kinds);
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    l.mtime = st.st_mtim;
    l.settled = !recent(st.st_mtim);
    return true;
}

// Calls take with each non-empty entry of a PATH value, in order, while it returns true.
template <class Take>
bool each_entry(std::string_view path, Take take) {
    while (!path.empty()) {
        size_t colon = path.find(':');
        std::string_view dir(path.data(), colon == std::string_view::npos ? path.size() : colon);
        if (!dir.empty() && !take(dir))
            return false;
        path =
            colon == std::string_view::npos ? std::string_view() : ox::text_from(path, colon + 1);
    }
    return true;
}

// Copies into out the names of l's programs that begin with prefix, finding out first
// which of them are programs. False when memory runs out.
bool add_matches(ox::path_listing &l, std::string_view prefix, ox::text_list &out) {
    auto first = std::lower_bound(
        l.names.begin(), l.names.end(), prefix,
        [](const char *name, std::string_view p) { return std::string_view(name) < p; });
    ox::unique_fd dir_fd;
    for (auto it = first; it != l.names.end() && std::string_view(*it).starts_with(prefix); ++it) {
        ox::entry &kind = l.kinds[static_cast<size_t>(it - l.names.begin())];
        if (kind == ox::entry::unknown) {
            if (!dir_fd)
                dir_fd.reset(open(l.dir.get(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!dir_fd)
                return true;
            kind = is_program(dir_fd.get(), *it) ? ox::entry::program : ox::entry::other;
        }
        if (kind == ox::entry::program && !out.push(ox_strdup(*it)))
            return false;
    }
    return true;
}

} // namespace

namespace ox {

path_cache::path_cache() = default;

path_cache::~path_cache() = default;

// Makes the listings those of path's directories, in order, empty entries skipped; kept
// as they are while path stays the same. The new listings are made whole before they
// replace the old, so a copy that fails leaves the cache as it was and the next call
// tries again. False when memory runs out.
bool path_cache::use_path(const char *path) {
    if (path_ && std::strcmp(path_.get(), path) == 0)
        return true;
    size_t entries = 0;
    each_entry(path, [&](std::string_view) {
        entries++;
        return true;
    });
    unique_text copy(ox_strdup(path));
    unique_array<path_listing> dirs;
    if (!copy || !dirs.make(entries))
        return false;
    size_t n = 0;
    bool copied = each_entry(path, [&](std::string_view dir) {
        dirs[n].dir.reset(text_of(dir));
        return dirs[n++].dir != nullptr;
    });
    if (!copied)
        return false;
    path_ = std::move(copy);
    dirs_ = std::move(dirs);
    return true;
}

bool path_cache::find(const char *path, std::string_view prefix, text_list &names) {
    if (path == nullptr)
        return true;
    if (!use_path(path))
        return false;
    for (path_listing &l : dirs_)
        if (!refresh(l) || !add_matches(l, prefix, names))
            return false;
    return true;
}

} // namespace ox
