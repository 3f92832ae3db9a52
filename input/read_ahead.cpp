// read_ahead.cpp - a regular file on standard input, read ahead in blocks.
//
// readline asks for one byte at a time; from a file the shell reads a block at once and
// hands the bytes out from it. The bytes read ahead belong to no one else yet: before
// anything else can read the file (a program the shell starts, or whatever runs after the
// shell ends) the offset is put back on the first byte not used. It is put back, too, after
// a line that may write into a file, since the input may be that file and what is held may
// no longer be what it holds.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "input/reader.h"
#include "input/reader_parts.h"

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
};

read_ahead ahead;

// Reads the next block once the last is used up: the count read, 0 at the end of input,
// -1 on an error. A line that began in the last block loses the part it had there.
ssize_t fill_block() {
    ssize_t n;
    while ((n = read(STDIN_FILENO, ahead.block, sizeof ahead.block)) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return n;
    ahead.refilled = ahead.line_start < ahead.end;
    ahead.line_start = 0;
    ahead.pos = 0;
    ahead.end = static_cast<std::size_t>(n);
    return n;
}

// True when the line readline has just taken may write into a file before the next line
// is read (it holds a '>'), or when that cannot be told.
bool line_may_write() {
    if (!ahead.active)
        return false;
    if (ahead.refilled)
        return true;
    return std::memchr(ahead.block + ahead.line_start, '>', ahead.pos - ahead.line_start) !=
           nullptr;
}

} // namespace

bool ahead_install() {
    struct stat st;
    ahead.active = fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
                   lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0;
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

void ahead_line_begins() {
    ahead.line_start = ahead.pos;
    ahead.refilled = false;
    if (ahead.active && ahead.pos == ahead.end)
        fill_block();
}

void ahead_line_taken() {
    if (line_may_write())
        ahead_sync();
}

void ahead_sync() {
    if (ahead.pos == ahead.end)
        return;
    auto unused = static_cast<off_t>(ahead.end - ahead.pos);
    if (ahead.active && lseek(STDIN_FILENO, -unused, SEEK_CUR) >= 0) {
        ahead.pos = 0;
        ahead.end = 0;
        return;
    }
    // The file cannot be put back: the bytes held are used first, and from now on it is
    // read one byte at a time.
    ahead.active = false;
}

} // namespace ox::reader_parts
