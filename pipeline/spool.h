// spool.h - anonymous temporary files that hold data between two stages.
//
// A here-document, and the output of one command of a pipeline until the next command
// runs, wait in a spool: an unnamed file in $TMPDIR (else /tmp) that no other user can
// open, so no writer ever blocks on a reader that does not exist yet. A spool takes at most
// its limit, so that one runaway command can neither fill the disk nor hide that it lost
// data: the lesser of TANSY_PIPE_MAX (1 GiB unless set) and half the space that was free
// on its file system when the limit was taken.
#ifndef TANSY_PIPELINE_SPOOL_H
#define TANSY_PIPELINE_SPOOL_H

#include <cstddef>
#include <string_view>

#include "support/unique_fd.h"

namespace ox {

// A fresh, empty spool open for reading and writing; invalid when none can be made.
unique_fd spool_open();

// A second descriptor on the same spool, for its reader; invalid on failure.
unique_fd spool_reader(int spool_fd);

// Moves the spool back to its first byte, so that its reader sees the data from the
// start. Returns false when the descriptor cannot be repositioned.
bool spool_rewind(int spool_fd);

// The largest spool when TANSY_PIPE_MAX is not set.
constexpr size_t default_spool_max = size_t{1} << 30;

// Reads a size as TANSY_PIPE_MAX gives it: a positive number of bytes, or a number with a
// K, M or G suffix (1024-fold each). False for anything else, an overflow included.
bool parse_spool_max(std::string_view text, size_t *bytes);

// Writes one line on standard error when TANSY_PIPE_MAX is set to something that is not a
// size; the default holds then. For start-up, so that the line is written once.
void check_spool_max_setting();

// Appends to one spool and stops for good at its limit or at the first write that the file
// system refuses, keeping everything taken before.
class spool_writer {
  public:
    // The limit is taken now, from the free space of fd's file system.
    explicit spool_writer(int fd);

    // Appends first and then second, cut where the limit falls. False, with the spool
    // closed to further data, once the limit is reached or a write is refused.
    bool append(std::string_view first, std::string_view second = {});

    // What became of bytes offered from a pipe: all taken, cut at the limit or refused by the
    // file system (the spool is closed then), or not taken because the spool's file accepts
    // no data straight from a pipe, so that they wait in the pipe still.
    enum class pipe_take { taken, stopped, refused };

    // Moves count bytes that wait in the pipe pipe_fd into the spool inside the kernel, cut
    // where the limit falls as append cuts. Refused leaves what was not moved in the pipe,
    // for append to take.
    pipe_take append_from_pipe(int pipe_fd, size_t count);

    // Takes as the spool's own what was written straight into its file since the last
    // count, as a builtin writes its output itself, cut where the limit falls as append
    // cuts: the bytes past the limit are dropped from the file. False, with the spool
    // closed to further data, once the limit is passed (or the file cannot be measured or
    // cut).
    bool take_written();

    bool open() const { return !stopped_; }
    // The bytes the spool takes before its limit, none once it has stopped.
    size_t room() const { return stopped_ ? 0 : limit_ - kept_; }
    // The bytes the spool holds.
    size_t kept() const { return kept_; }
    // Why the spool stopped taking data: the setting, the free space, or the system's word
    // for the refused write.
    const char *cause() const;
    // Writes the line that says the spool of name's output took no more, and why.
    void report_cut(const char *name) const;

  private:
    int fd_;
    size_t limit_;
    bool limit_is_free_space_;
    size_t kept_ = 0;
    bool stopped_ = false;
    int error_ = 0;
};

} // namespace ox

#endif
