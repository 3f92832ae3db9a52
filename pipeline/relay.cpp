// relay.cpp - moves a program's output from its pipe into the spool of the next command.
//
// The next command may start only once the program has ended and its pipe has reached its
// end, that is once every holder of the write end (a background child of the program
// included) has closed it. So the shell reads the pipe to its end and the runner waits for
// the program after: while the pipe is open the shell is always reading it, so the program
// never waits on the shell, and once the pipe is done, what is left is the program's own
// exit.
//
// The bytes stay in the kernel: splice(2) moves the program's pages into a pipe of the
// shell's own, which costs no copy, and from there into the spool file. Splicing straight
// from the program's pipe into the file would hold that pipe locked while the file takes the
// data, and the program could not write meanwhile; through the shell's pipe it writes on.
// Neither SPLICE_F_MOVE nor SPLICE_F_MORE measured any faster, so no flag is passed.
// Where the spool's file system takes no data from a pipe, the bytes go through a buffer
// with read and write instead; the buffer is page-aligned, since a copy into a misaligned
// one costs the kernel markedly more on both sides, and a smaller one on the stack stands in
// when memory runs out, so that no output is lost for want of a buffer.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "pipeline/relay.h"
#include "pipeline/spool.h"
#include "support/unique_text.h"

namespace ox {

namespace {

// The pipe size asked for, the program's and the shell's own: the program fills this much
// before it has to wait for the shell, and the shell moves up to this much at once.
constexpr int relay_pipe_size = 1 << 20;
// What one read takes from the pipe at most when the bytes go through a buffer.
constexpr size_t copy_chunk = 256 << 10;
constexpr size_t page_size = 4096;
// The buffer on the stack that stands in when the one above cannot be allocated.
constexpr size_t fallback_chunk = 16 << 10;

// A pipe whose both ends are close-on-exec, enlarged where the system allows. Its capacity,
// or 0 when no pipe can be had.
size_t open_pipe(relay_pipe &pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    pipe.read.reset(ends[0]);
    pipe.write.reset(ends[1]);
    // A smaller pipe only costs more wake-ups, so a refusal is no failure.
    (void)::fcntl(ends[1], F_SETPIPE_SZ, relay_pipe_size);
    int size = ::fcntl(ends[1], F_GETPIPE_SZ);
    return size > 0 ? static_cast<size_t>(size) : page_size;
}

// How much to take from the program at once, at most most: the spool's room and one byte
// more when the room is short, so that a byte past the limit is seen and the program cut
// off, while a program that stops exactly at the limit is not.
size_t wanted(const spool_writer &spool, size_t most) {
    size_t room = spool.room();
    return room < most ? room + 1 : most;
}

// How a move of the program's output ended.
enum class ending { end, stopped, refused };

// Moves what arrives on from into the spool through the pipe inner, whose capacity is
// size, until the pipe's end, or until the spool stops. Refused when splice is, by the
// spool or at the program's pipe; the bytes taken from the program and not yet in the
// spool then wait in inner, *held of them, for the copy that goes on from there.
ending splice_through(int from, relay_pipe &inner, size_t size, spool_writer &spool, size_t *held) {
    for (;;) {
        ssize_t got = ::splice(from, nullptr, inner.write.get(), nullptr, wanted(spool, size), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ending::refused;
        if (got == 0)
            return ending::end;
        size_t kept = spool.kept();
        switch (spool.append_from_pipe(inner.read.get(), static_cast<size_t>(got))) {
        case spool_writer::pipe_take::taken:
            break;
        case spool_writer::pipe_take::stopped:
            return ending::stopped;
        case spool_writer::pipe_take::refused:
            *held = static_cast<size_t>(got) - (spool.kept() - kept);
            return ending::refused;
        }
    }
}

// Moves count bytes from `from` into the spool through buf, whose size is room, or up to the
// pipe's end when count is SIZE_MAX. False once the spool stops.
bool copy_through(int from, size_t count, char *buf, size_t room, spool_writer &spool) {
    while (count > 0) {
        size_t most = count < room ? count : room;
        ssize_t got = ::read(from, buf, wanted(spool, most));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        if (count != SIZE_MAX)
            count -= static_cast<size_t>(got);
        if (!spool.append(std::string_view(buf, static_cast<size_t>(got))))
            return false;
    }
    return true;
}

// Moves the held bytes that wait in inner, then everything else that arrives on from,
// through buf of size room. False once the spool stops.
bool copy_all(int from, relay_pipe &inner, size_t held, char *buf, size_t room,
              spool_writer &spool) {
    if (held > 0 && !copy_through(inner.read.get(), held, buf, room, spool))
        return false;
    return copy_through(from, SIZE_MAX, buf, room, spool);
}

// Moves the rest through a buffer. When the large one cannot be had, a small one on the
// stack takes its place: the copy costs more calls then, but no byte is lost for want of
// memory.
bool copy_rest(int from, relay_pipe &inner, size_t held, spool_writer &spool) {
    unique_text buf(static_cast<char *>(std::aligned_alloc(page_size, copy_chunk)));
    if (buf)
        return copy_all(from, inner, held, buf.get(), copy_chunk, spool);
    alignas(page_size) char small[fallback_chunk];
    return copy_all(from, inner, held, small, sizeof small, spool);
}

} // namespace

bool relay_open(relay_pipe &pipe) {
    return open_pipe(pipe) > 0;
}

void relay_output(unique_fd from, int spool_fd, const char *name) {
    spool_writer spool(spool_fd);
    relay_pipe inner;
    size_t size = open_pipe(inner);
    size_t held = 0;
    ending how = size > 0 ? splice_through(from.get(), inner, size, spool, &held) : ending::refused;
    if (how == ending::refused)
        how = copy_rest(from.get(), inner, held, spool) ? ending::end : ending::stopped;
    if (how == ending::stopped)
        spool.report_cut(name);
    // Closing the shell's end cuts off a writer that has more to say: it meets SIGPIPE or
    // EPIPE, as with any reader that quits.
    from.reset();
}

} // namespace ox
