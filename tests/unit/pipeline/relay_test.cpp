// relay_test.cpp - unit tests of the relay that moves a program's output into a spool.
//
// A child process stands for the program: it writes a known pattern into the relay's pipe,
// in writes of a given size, and ends. Every case runs twice: into a spool, where the bytes
// move inside the kernel, and into a file open for appending, which refuses data straight
// from a pipe, so that the relay copies them through its buffer instead. Both must keep the
// same bytes, cut at the same byte, for the same cause.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "fd_helpers.h"
#include "pipeline/relay.h"
#include "pipeline/spool.h"

namespace {

using tansy_test::read_all;

// The status of a writer that met EPIPE: its reader closed the pipe before it was done.
constexpr int cut_off_status = 3;

// A pattern whose every byte tells where it stands, so that a lost or doubled piece shows.
std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i++)
        data[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return data;
}

// How the spool takes the bytes: inside the kernel, or through the relay's buffer.
struct Way {
    const char *what;
    bool append_only;
};
const Way ways[] = {{"spliced", false}, {"copied", true}};

// A spool for way: a fresh one, or a file open for appending, whose file system would take
// spliced data but whose mode refuses it.
ox::unique_fd spool_for(const Way &way) {
    ox::unique_fd spool = ox::spool_open();
    if (!way.append_only)
        return spool;
    std::string link = "/proc/self/fd/" + std::to_string(spool.get());
    return ox::unique_fd(::open(link.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
}

// What a relay of a writer left: the spool's content, standard error, and how the writer
// ended.
struct Relayed {
    std::string kept;
    std::string err;
    int writer_status = -1;
};

// Starts a writer of data in writes of step bytes (again and again for ever when endless),
// relays its output into spool and returns what came of it. With no_memory, every
// allocation the relay makes is refused.
Relayed relay(const std::string &data, size_t step, int spool, bool endless = false,
              bool no_memory = false) {
    ox::relay_pipe pipe;
    EXPECT_TRUE(ox::relay_open(pipe));
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        pipe.read.reset();
        do {
            for (size_t at = 0; at < data.size();) {
                size_t n = std::min(step, data.size() - at);
                ssize_t put = ::write(pipe.write.get(), data.data() + at, n);
                if (put < 0)
                    ::_exit(errno == EPIPE ? cut_off_status : 1);
                at += static_cast<size_t>(put);
            }
        } while (endless);
        ::_exit(0);
    }
    pipe.write.reset();
    ::testing::internal::CaptureStderr();
    {
        AllocWindow window(no_memory ? 0 : -1);
        ox::relay_output(std::move(pipe.read), spool, "writer");
        window.close();
        // Only a copy through a buffer asks for memory, and then it must have been refused.
        if (no_memory) {
            EXPECT_GT(window.count(), 0) << "the relay asked for no buffer";
        }
    }
    Relayed r;
    r.err = ::testing::internal::GetCapturedStderr();
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.writer_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.kept = read_all(spool);
    return r;
}

// Sets TANSY_PIPE_MAX for one case and takes it away after.
struct SpoolMax {
    explicit SpoolMax(const std::string &value) { ::setenv("TANSY_PIPE_MAX", value.c_str(), 1); }
    ~SpoolMax() { ::unsetenv("TANSY_PIPE_MAX"); }
};

TEST(Relay, MovesEveryByteInOrder) {
    const size_t sizes[] = {0, 1, 4095, 4096, 65537, (3u << 20) + 7};
    const size_t steps[] = {1000, 4096, 128 << 10};
    for (const Way &way : ways) {
        for (size_t size : sizes) {
            for (size_t step : steps) {
                if (size > (1u << 20) && step < 4096)
                    continue; // a thousand-byte writer of megabytes shows nothing new
                SCOPED_TRACE(std::string(way.what) + ", " + std::to_string(size) + " bytes in " +
                             std::to_string(step));
                ox::unique_fd spool = spool_for(way);
                ASSERT_TRUE(spool.valid());
                std::string data = pattern(size);
                Relayed r = relay(data, step, spool.get());
                EXPECT_TRUE(r.kept == data) << r.kept.size() << " bytes kept";
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.writer_status, 0);
            }
        }
    }
}

// A writer that stops exactly at the limit loses nothing and is told nothing; one byte more
// and the spool keeps the limit's worth, the writer is cut off, and one line says so.
TEST(Relay, LimitIsExactToTheByte) {
    const size_t limits[] = {1, 4096, 100000, (1u << 20) + 3};
    for (const Way &way : ways) {
        for (size_t limit : limits) {
            SCOPED_TRACE(std::string(way.what) + ", limit " + std::to_string(limit));
            SpoolMax max(std::to_string(limit));
            std::string data = pattern(limit + 1);
            {
                ox::unique_fd spool = spool_for(way);
                Relayed r = relay(data.substr(0, limit), 4096, spool.get());
                EXPECT_TRUE(r.kept == data.substr(0, limit)) << r.kept.size();
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.writer_status, 0);
            }
            {
                ox::unique_fd spool = spool_for(way);
                Relayed r = relay(data, 3000, spool.get(), true);
                EXPECT_TRUE(r.kept == data.substr(0, limit)) << r.kept.size();
                EXPECT_EQ(r.err, "tansy: writer: output cut at " + std::to_string(limit) +
                                     " bytes (TANSY_PIPE_MAX)\n");
                EXPECT_EQ(r.writer_status, cut_off_status);
            }
        }
    }
}

// With no memory for the relay's buffer a smaller one on the stack takes its place: every
// byte still arrives in order, nothing is said, and a cut still falls on the limit's byte.
TEST(Relay, BufferRefusedByTheAllocatorLosesNothing) {
    const Way copied = ways[1];
    for (size_t size : {size_t{1}, size_t{65537}, (size_t{3} << 20) + 7}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        ox::unique_fd spool = spool_for(copied);
        std::string data = pattern(size);
        Relayed r = relay(data, 128 << 10, spool.get(), false, true);
        EXPECT_TRUE(r.kept == data) << r.kept.size() << " bytes kept";
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.writer_status, 0);
    }
    SpoolMax max("100000");
    ox::unique_fd spool = spool_for(copied);
    std::string data = pattern(100001);
    Relayed r = relay(data, 3000, spool.get(), true, true);
    EXPECT_TRUE(r.kept == data.substr(0, 100000)) << r.kept.size();
    EXPECT_EQ(r.err, "tansy: writer: output cut at 100000 bytes (TANSY_PIPE_MAX)\n");
    EXPECT_EQ(r.writer_status, cut_off_status);
}

// Past the file-size limit the file refuses the rest with EFBIG (the shell ignores SIGXFSZ):
// the spool keeps every byte up to the limit, and the cut names the system's cause.
TEST(Relay, RefusalByTheFileSystemIsCutAtTheLastByteTaken) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_action = ::signal(SIGXFSZ, SIG_IGN);
    const size_t fsizes[] = {4096, 10000, (1u << 20) + 5};
    for (const Way &way : ways) {
        for (size_t fsize : fsizes) {
            SCOPED_TRACE(std::string(way.what) + ", file size limit " + std::to_string(fsize));
            ox::unique_fd spool = spool_for(way);
            std::string data = pattern(fsize + 50000);
            rlimit tight = saved;
            tight.rlim_cur = fsize;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
            Relayed r = relay(data, 4096, spool.get(), true);
            ::setrlimit(RLIMIT_FSIZE, &saved);
            EXPECT_TRUE(r.kept == data.substr(0, fsize)) << r.kept.size();
            EXPECT_EQ(r.err, "tansy: writer: output cut at " + std::to_string(fsize) +
                                 " bytes (File too large)\n");
            EXPECT_EQ(r.writer_status, cut_off_status);
        }
    }
    ::signal(SIGXFSZ, old_action);
}

} // namespace
