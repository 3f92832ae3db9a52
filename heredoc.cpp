// heredoc.cpp - reading a here-document into a spool.
//
// The lines behind the "> " prompt are collected before the command that reads them
// exists, so they go into a spool (an unnamed temporary file) rather than a pipe, and the
// shell never waits for a reader. The lines are taken exactly as typed and stay out of the
// history. A document that cannot be kept is still read up to its delimiter, so that none of
// its lines is ever taken for a command. One that outgrows its spool (the spool's limit, a
// full file system, a file-size limit) keeps what fitted, with one line that says so, like
// the output of a program in a pipeline.
#include <cstring>
#include <optional>
#include <readline/readline.h>
#include <sys/resource.h>

#include "pipeline/spool.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace {

// Gathers the lines of a document and writes them into its spool many at a time. A line
// that would reach past the spool's limit or the file-size limit is written on its own,
// after what was gathered, so that the spool is cut at that line and says so there, as if
// every line had been written as it came. Only a write that the file system refuses for
// another cause (a full disk, an I/O error) is told when the gathered lines go out, at the
// latest at the document's end.
class document_writer {
  public:
    explicit document_writer(ox::spool_writer *spool) : spool_(spool) {
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            file_size_limit_ = static_cast<size_t>(limit.rlim_cur);
    }
    document_writer(const document_writer &) = delete;
    document_writer &operator=(const document_writer &) = delete;
    ~document_writer() { write_gathered(); }

    // Adds line and its newline to the document.
    void add(std::string_view line) {
        if (spool_ == nullptr || !spool_->open())
            return;
        size_t size = line.size() + 1;
        size_t ahead = used_ + size;
        if (ahead <= sizeof gathered_ && ahead <= spool_->room() &&
            spool_->kept() + ahead <= file_size_limit_) {
            std::memcpy(gathered_ + used_, line.data(), line.size());
            gathered_[used_ + line.size()] = '\n';
            used_ = ahead;
            return;
        }
        write_gathered();
        if (spool_->open() && !spool_->append(line, "\n"))
            spool_->report_cut("here-document");
    }

  private:
    void write_gathered() {
        if (used_ > 0 && !spool_->append(std::string_view(gathered_, used_)))
            spool_->report_cut("here-document");
        used_ = 0;
    }

    ox::spool_writer *spool_;
    size_t file_size_limit_ = SIZE_MAX;
    size_t used_ = 0;
    char gathered_[65536];
};

// Reads lines up to the one equal to stop, or to the end of input, adding each to the
// document. The lines after a cut are read and dropped.
void read_document(document_writer &document, const char *stop) {
    for (char *raw = readline("> "); raw; raw = readline("> ")) {
        ox::unique_text line(raw);
        if (ox_strcmp(line.get(), stop) == 0)
            break;
        document.add(line.get());
    }
}

} // namespace

// Reads the document that ends at the line stop and returns a descriptor that reads it
// from its first byte; the caller owns it. -1 when no spool could be made for it (or it
// cannot be rewound), after the document was read all the same.
int ox_heredoc(const char *stop) {
    ox::unique_fd spool = ox::spool_open();
    std::optional<ox::spool_writer> writer;

    if (spool)
        writer.emplace(spool.get());
    {
        document_writer document(writer ? &*writer : nullptr);
        read_document(document, stop);
    }
    if (!ox::spool_rewind(spool.get())) {
        ox_eprintf("tansy: pipe failed\n");
        return -1;
    }
    return spool.release();
}
