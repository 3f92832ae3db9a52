// read_ahead.cpp - a regular file on standard input, read ahead in blocks.
//
// readline asks for one byte at a time; from a file the shell reads a block at once, with
// pread, and hands the bytes out from it. The file's offset is not moved by that read: it
// is moved to the end of each line readline returns, so that whatever reads the file next
// (a program the shell starts, or whatever runs after the shell, even after a signal ended
// it) gets exactly the rest, and a kill costs at most the line being read. After a line
// that may write into a file the block is read afresh, since the input may be that file and
// what is held may no longer be what it holds.
//
// The block also holds what is taken of a line from any other input, a pipe say, which the
// shell never reads ahead of the line: a pipe's bytes are looked at first and then read at
// once (pipe_peek.cpp), anything else's one at a time.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "input/pipe_peek.h"
#include "input/read_ahead.h"
#include "input/reader.h"
#include "input/typeahead.h"
#include "support/shell_syntax.h"

namespace ox::reader_parts {

namespace {

// What is read ahead of standard input. readline's callbacks take no context, so this is
// the one instance, reached only through the functions below.
struct read_ahead {
    bool active = false; // a regular file that can be repositioned
    unsigned char block[reader_block];
    std::size_t pos = 0; // block[pos, end) are read ahead and not yet used
    std::size_t end = 0;
    std::size_t line_start = 0; // block[line_start, pos) is what readline took of this line,
    bool refilled = false;      // unless the block was read anew meanwhile
    off_t block_at = 0;         // the file offset of block[0]
    off_t offset = 0;           // the file's own offset, as the shell last set or learnt it
    bool offset_known = true;   // false once another reader may have moved it
};

read_ahead ahead;

// The file offset of the first byte not used.
off_t unused_at() {
    return ahead.block_at + static_cast<off_t>(ahead.pos);
}

// Reads the next block once the last is used up: the count read, 0 at the end of input,
// -1 on an error. A line that began in the last block loses the part it had there.
ssize_t fill_block() {
    if (!ahead.offset_known) {
        // Another reader had the file (the block was dropped for it): the next byte is
        // wherever it left the offset.
        off_t now = lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (now >= 0)
            ahead.block_at = ahead.offset = now;
        ahead.offset_known = true;
    }
    off_t at = unused_at();
    ssize_t n;
    while ((n = pread(STDIN_FILENO, ahead.block, sizeof ahead.block, at)) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return n;
    ahead.refilled = ahead.line_start < ahead.end;
    ahead.line_start = 0;
    ahead.block_at = at;
    ahead.pos = 0;
    ahead.end = static_cast<std::size_t>(n);
    return n;
}

// Moves the file's offset to the first byte not used. A regular file that could be
// repositioned once can be again; should it refuse, the shell still reads on from its own
// count.
void move_offset() {
    off_t at = unused_at();
    if (ahead.offset_known && ahead.offset == at)
        return;
    if (lseek(STDIN_FILENO, at, SEEK_SET) == at) {
        ahead.offset = at;
        ahead.offset_known = true;
    }
}

// Forgets the block; the next byte is read from the file at the first byte not used.
void drop_block() {
    ahead.block_at = unused_at();
    ahead.pos = 0;
    ahead.end = 0;
}

// True when the line readline has just taken may write into a file before the next line
// is read (it holds a '>'), or when that cannot be told.
bool line_may_write() {
    if (ahead.refilled)
        return true;
    return std::memchr(ahead.block + ahead.line_start, syntax::redirect_out,
                       ahead.pos - ahead.line_start) != nullptr;
}

} // namespace

bool ahead_install() {
    struct stat st;
    ahead.active = fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
                   (ahead.offset = lseek(STDIN_FILENO, 0, SEEK_CUR)) >= 0;
    ahead.block_at = ahead.offset;
    return ahead.active;
}

bool ahead_active() {
    return ahead.active;
}

ssize_t ahead_byte(unsigned char *byte) {
    if (ahead.pos == ahead.end) {
        if (!ahead.active)
            return not_ahead;
        ssize_t n = fill_block();
        if (n <= 0)
            return n;
    }
    *byte = ahead.block[ahead.pos++];
    return 1;
}

std::string_view ahead_unused() {
    return {reinterpret_cast<const char *>(ahead.block + ahead.pos), ahead.end - ahead.pos};
}

void ahead_take_text(std::size_t count, int (*use)(const char *text)) {
    unsigned char *text = ahead.block + ahead.pos;
    unsigned char kept = text[count];
    text[count] = '\0';
    use(reinterpret_cast<const char *>(text));
    text[count] = kept;
    ahead.pos += count;
}

void ahead_line_begins(bool (*inserts)(unsigned char byte)) {
    ahead.line_start = ahead.pos;
    ahead.refilled = false;
    if (ahead.pos < ahead.end)
        return;
    if (ahead.active) {
        fill_block();
        return;
    }
    if (inserts == nullptr)
        return;
    // readline reads every byte of a run that it only inserts and the byte after it, so none
    // is taken here that it would not read for this line, and a program started after the
    // line still finds all the rest. Bytes that are not waiting yet are left to readline,
    // which shows what it has before it waits.
    ahead.pos = 0;
    ahead.end = 0;
    ssize_t taken = peek_take_run(ahead.block, sizeof ahead.block, inserts);
    if (taken != not_peeked) {
        ahead.end = static_cast<std::size_t>(taken);
        return;
    }
    unsigned char byte = '\n';
    while (ahead.end < sizeof ahead.block && typeahead_known_waiting() &&
           typeahead_byte(&byte) == 1) {
        peek_passed(&byte, 1);
        ahead.block[ahead.end++] = byte;
        if (!inserts(byte))
            break;
    }
}

void ahead_line_taken() {
    if (!ahead.active)
        return;
    move_offset();
    if (line_may_write())
        drop_block();
}

void ahead_sync() {
    // Since the last sync the shell has not read the file, and another reader may have
    // taken bytes from it (the first program of a pipeline, when the next starts): the
    // offset is where that reader left it, and moving it would give those bytes again.
    if (!ahead.active || !ahead.offset_known)
        return;
    move_offset();
    drop_block();
    // Whoever reads the file now moves its offset.
    ahead.offset_known = false;
}

} // namespace ox::reader_parts
