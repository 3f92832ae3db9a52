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
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "liboxx/liboxx.h"
#include "support/text_view.h"
#include "support/unique_text.h"
#include "terminal/path_cache.h"

namespace ox {

// What a listing knows of an entry.
enum class entry : unsigned char { unknown, program, other };

// What a listing knows of each of its entries, in a block from calloc (all unknown).
using unique_kinds = std::unique_ptr<entry, free_deleter>;

// One directory of PATH and the names last read from it.
struct path_listing {
    char *dir = nullptr; // the PATH entry as written, owned
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    bool settled = false; // names were read from dev, ino at mtime and may be used again
    text_list names;      // sorted: every entry but directories and "." and ".."
    unique_kinds kinds;   // one for each name

    ~path_listing() { std::free(dir); }
};

} // namespace ox

namespace {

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
void keep_programs(ox::path_listing &l, const ox::text_list &before, const ox::entry *kinds) {
    size_t j = 0;
    for (size_t i = 0; i < l.names.size() && j < before.size(); i++) {
        while (j < before.size() && std::strcmp(before[j], l.names[i]) < 0)
            j++;
        if (j < before.size() && std::strcmp(before[j], l.names[i]) == 0 &&
            kinds[j] == ox::entry::program)
            l.kinds.get()[i] = ox::entry::program;
    }
}

// Brings the listing up to date with its directory; one that cannot be read has no
// names. False when memory runs out.
bool refresh(ox::path_listing &l) {
    struct stat st;
    if (stat(l.dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        l.names.clear();
        l.settled = false;
        return true;
    }
    if (unchanged(l, st))
        return true;
    ox::text_list before;
    ox::unique_kinds kinds;
    if (l.dev == st.st_dev && l.ino == st.st_ino) {
        before.swap(l.names);
        kinds = std::move(l.kinds);
    }
    l.names.clear();
    l.settled = false;
    DIR *dir = opendir(l.dir);
    if (dir == nullptr)
        return true;
    bool read = read_names(dir, l.names);
    closedir(dir);
    if (read)
        l.kinds.reset(static_cast<ox::entry *>(std::calloc(l.names.size() + 1, sizeof(ox::entry))));
    if (!read || !l.kinds) {
        l.names.clear();
        return false;
    }
    if (kinds)
        keep_programs(l, before, kinds.get());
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
        std::string_view dir = path.substr(0, colon);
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
    int dir_fd = -1;
    bool ok = true;
    for (auto it = first; ok && it != l.names.end() && std::string_view(*it).starts_with(prefix);
         ++it) {
        ox::entry &kind = l.kinds.get()[it - l.names.begin()];
        if (kind == ox::entry::unknown) {
            if (dir_fd < 0)
                dir_fd = open(l.dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dir_fd < 0)
                break;
            kind = is_program(dir_fd, *it) ? ox::entry::program : ox::entry::other;
        }
        if (kind == ox::entry::program)
            ok = out.push(ox_strdup(*it));
    }
    if (dir_fd >= 0)
        close(dir_fd);
    return ok;
}

// count empty listings in one block from calloc, so that running out of memory is a null
// result; null then.
ox::path_listing *make_listings(size_t count) {
    auto *dirs = static_cast<ox::path_listing *>(std::calloc(count + 1, sizeof(ox::path_listing)));
    for (size_t i = 0; dirs != nullptr && i < count; i++)
        new (&dirs[i]) ox::path_listing();
    return dirs;
}

void release_listings(ox::path_listing *dirs, size_t count) {
    for (size_t i = 0; dirs != nullptr && i < count; i++)
        dirs[i].~path_listing();
    std::free(dirs);
}

} // namespace

namespace ox {

path_cache::path_cache() = default;

path_cache::~path_cache() {
    release_listings(dirs_, count_);
    std::free(path_);
}

// Makes the listings those of path's directories, in order, empty entries skipped; kept
// as they are while path stays the same. False when memory runs out.
bool path_cache::use_path(const char *path) {
    if (path_ != nullptr && std::strcmp(path_, path) == 0)
        return true;
    std::free(path_);
    path_ = nullptr;
    release_listings(dirs_, count_);
    dirs_ = nullptr;
    count_ = 0;
    size_t entries = 0;
    each_entry(path, [&](std::string_view) {
        entries++;
        return true;
    });
    path_listing *dirs = make_listings(entries);
    if (!dirs)
        return false;
    size_t n = 0;
    bool copied = each_entry(path, [&](std::string_view dir) {
        dirs[n].dir = ox_strndup(dir.data(), dir.size());
        return dirs[n++].dir != nullptr;
    });
    path_ = ox_strdup(path);
    if (!copied || path_ == nullptr) {
        release_listings(dirs, entries);
        return false;
    }
    dirs_ = dirs;
    count_ = entries;
    return true;
}

bool path_cache::find(const char *path, std::string_view prefix, text_list &names) {
    if (path == nullptr)
        return true;
    if (!use_path(path))
        return false;
    for (size_t i = 0; i < count_; i++)
        if (!refresh(dirs_[i]) || !add_matches(dirs_[i], prefix, names))
            return false;
    return true;
}

} // namespace ox
