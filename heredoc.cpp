// heredoc.cpp - reading a here-document into a spool.
//
// The lines behind the "> " prompt are collected before the command that reads them
// exists, so they go into a spool (an unnamed temporary file) rather than a pipe, and the
// shell never waits for a reader. The lines are taken exactly as typed and stay out of the
// history. A document that cannot be kept is still read up to its delimiter, so that none of
// its lines is ever taken for a command. One that outgrows its spool (the spool's limit, a
// full file system, a file-size limit) keeps what fitted, with one line that says so, like
// the output of a program in a pipeline.
#include <optional>
#include <readline/readline.h>

#include "pipeline/spool.h"
#include "support/unique_text.h"
#include "tansy.h"

namespace {

// Reads lines up to the one equal to stop, or to the end of input, writing each with its
// newline into spool while it takes them. The lines after a cut are read and dropped.
void read_document(ox::spool_writer *spool, const char *stop) {
    for (char *raw = readline("> "); raw; raw = readline("> ")) {
        ox::unique_text line(raw);
        if (ox_strcmp(line.get(), stop) == 0)
            break;
        if (spool && spool->open() && !spool->append(line.get(), "\n"))
            spool->report_cut("here-document");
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
    read_document(writer ? &*writer : nullptr, stop);
    if (!ox::spool_rewind(spool.get())) {
        ox_eprintf("tansy: pipe failed\n");
        return -1;
    }
    return spool.release();
}
