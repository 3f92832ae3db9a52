// spool.cpp - unnamed temporary files that hold data until their reader runs, and their limit.
//
// A spool is opened with O_TMPFILE, so it never has a name that another process could
// open, replace or race for; where the file system or kernel refuses O_TMPFILE, mkostemp
// makes a file of mode 0600 with a fresh name and the name is removed at once. Both the
// spool and its reader are close-on-exec: a command receives one only as its standard input
// or output, through dup2 (which gives the copy without the flag), and no other program of
// the line inherits a stray copy. They are also kept above 2, because the standard
// descriptors are never closed by their owners and a spool there would never be released.
//
// Every write into a spool is checked, whether its bytes come from a buffer or are moved
// from a pipe inside the kernel: a full file system, a file-size limit (the shell ignores
// SIGXFSZ, so it gets EFBIG) or an I/O error stops the spool like its limit does, and
// whoever fills it says so in one line. Both ways count the bytes the file took, so a cut
// falls on the same byte either way.
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include "liboxx/liboxx.h"
#include "pipeline/spool.h"
#include "support/unique_text.h"

namespace ox {

namespace {

constexpr int lowest_spool_fd = 3;

// Moves fd above the standard descriptors if it landed on one of them, keeping it
// close-on-exec. Takes over fd; returns the descriptor to use, or -1.
int above_standard(int fd) {
    if (fd < 0 || fd >= lowest_spool_fd)
        return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest_spool_fd);
    ::close(fd);
    return moved;
}

// A file of mode 0600 under a fresh name in dir, unlinked before anyone else can learn
// the name. A file whose name cannot be removed is given up, so no name ever outlives
// this call.
int open_unlinked(const char *dir) {
    unique_text name(ox_strjoin(dir, "/tansy-spool-XXXXXX"));

    if (!name)
        return -1;
    int fd = ::mkostemp(name.get(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::unlink(name.get()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A spool in dir, or -1. Any refusal of O_TMPFILE (an old kernel reports EISDIR, a file
// system without support EOPNOTSUPP, some report other codes) leads to the named fallback;
// a directory that is missing or not writable makes that fail too.
int open_in(const char *dir) {
    int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

    if (fd < 0)
        fd = open_unlinked(dir);
    return above_standard(fd);
}

constexpr const char *setting_name = "TANSY_PIPE_MAX";

// The largest spool the setting allows, the default when it is unset, empty or not a size.
size_t spool_max() {
    const char *value = std::getenv(setting_name);
    size_t bytes = default_spool_max;

    if (value && *value && !parse_spool_max(value, &bytes))
        return default_spool_max;
    return bytes;
}

// Half the space that fd's file system has free for the shell's user; the whole size range
// when the file system does not tell.
size_t half_free_space(int fd) {
    struct statvfs fs {};

    if (::fstatvfs(fd, &fs) != 0)
        return SIZE_MAX;
    unsigned long long free_bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return static_cast<size_t>(free_bytes / 2);
}

} // namespace

unique_fd spool_open() {
    const char *tmpdir = std::getenv("TMPDIR");

    if (tmpdir && *tmpdir) {
        unique_fd fd(open_in(tmpdir));
        if (fd)
            return fd;
    }
    return unique_fd(open_in("/tmp"));
}

// A duplicate shares the file offset with the writer, which is why the reader is rewound
// once the writer is done, before its command starts.
unique_fd spool_reader(int spool_fd) {
    if (spool_fd < 0)
        return unique_fd();
    return unique_fd(::fcntl(spool_fd, F_DUPFD_CLOEXEC, lowest_spool_fd));
}

bool spool_rewind(int spool_fd) {
    return spool_fd >= 0 && ::lseek(spool_fd, 0, SEEK_SET) == 0;
}

bool parse_spool_max(std::string_view text, size_t *bytes) {
    size_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data() || number == 0)
        return false;
    std::string_view suffix(end, static_cast<size_t>(text.data() + text.size() - end));
    int shift = 0;
    if (suffix == "K" || suffix == "k")
        shift = 10;
    else if (suffix == "M" || suffix == "m")
        shift = 20;
    else if (suffix == "G" || suffix == "g")
        shift = 30;
    else if (!suffix.empty())
        return false;
    if (number > (SIZE_MAX >> shift))
        return false;
    *bytes = number << shift;
    return true;
}

void check_spool_max_setting() {
    const char *value = std::getenv(setting_name);
    size_t bytes = 0;

    if (value && *value && !parse_spool_max(value, &bytes))
        ox_eprintf("tansy: %s: not a size: %s (bytes, or a number with K, M or G); using 1G\n",
                   setting_name, value);
}

spool_writer::spool_writer(int fd) : fd_(fd), limit_(spool_max()), limit_is_free_space_(false) {
    size_t half = half_free_space(fd);
    if (half < limit_) {
        limit_ = half;
        limit_is_free_space_ = true;
    }
}

bool spool_writer::append(std::string_view first, std::string_view second) {
    if (stopped_)
        return false;
    size_t left = room();
    if (first.size() + second.size() > left) {
        // What does not fit is dropped, and the spool takes nothing more after it.
        stopped_ = true;
        first = first.substr(0, left);
        second = second.substr(0, left - first.size());
    }
    iovec parts[2] = {{const_cast<char *>(first.data()), first.size()},
                      {const_cast<char *>(second.data()), second.size()}};
    size_t offered = first.size() + second.size();
    size_t sent = ox_writev_all(fd_, parts, 2);
    kept_ += sent;
    if (sent < offered) {
        error_ = errno;
        stopped_ = true;
    }
    return !stopped_;
}

spool_writer::pipe_take spool_writer::append_from_pipe(int pipe_fd, size_t count) {
    if (stopped_)
        return pipe_take::stopped;
    size_t left = room();
    bool over = count > left;
    if (over)
        count = left;
    while (count > 0) {
        ssize_t n = ::splice(pipe_fd, nullptr, fd_, nullptr, count, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A file system without splice support, or a file open for appending, says EINVAL
        // before it moves a byte.
        if (n < 0 && errno == EINVAL)
            return pipe_take::refused;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            stopped_ = true;
            return pipe_take::stopped;
        }
        kept_ += static_cast<size_t>(n);
        count -= static_cast<size_t>(n);
    }
    if (over) {
        // What does not fit stays in the pipe, and the spool takes nothing more after it.
        stopped_ = true;
        return pipe_take::stopped;
    }
    return pipe_take::taken;
}

// The bytes are in the file before they are counted, so the cut comes after them: a builtin's
// output is whole in the shell's memory, so it can outgrow the limit only by its own size,
// never run on and fill the disk. A write the file system refused has been reported by the
// builtin already, and what it did take is counted here like any other.
bool spool_writer::take_written() {
    if (stopped_)
        return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error_ = errno;
        stopped_ = true;
        return false;
    }
    size_t size = static_cast<size_t>(st.st_size);
    if (size - kept_ <= room()) {
        kept_ = size;
        return true;
    }
    stopped_ = true;
    if (::ftruncate(fd_, static_cast<off_t>(limit_)) != 0) {
        // The file keeps all it took, and the line that reports the cut says why.
        error_ = errno;
        kept_ = size;
        return false;
    }
    kept_ = limit_;
    return false;
}

const char *spool_writer::cause() const {
    if (error_ != 0)
        return std::strerror(error_);
    return limit_is_free_space_ ? "half the free space" : setting_name;
}

void spool_writer::report_cut(const char *name) const {
    // The formatted output knows no 64-bit conversion, so the count goes as text.
    char kept[24];
    *std::to_chars(kept, kept + sizeof kept - 1, kept_).ptr = '\0';
    ox_eprintf("tansy: %s: output cut at %s bytes (%s)\n", name, kept, cause());
}

} // namespace ox
