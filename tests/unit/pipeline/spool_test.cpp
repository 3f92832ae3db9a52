// spool_test.cpp - unit tests of the unnamed temporary files between stages.
//
// The test is linked with --wrap=open, so that it can make the system refuse O_TMPFILE and
// check the named fallback as closely as the normal way: a private file that no name leads
// to, in the chosen directory, never on a standard descriptor, and whose reader sees all
// the data once rewound.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fd_helpers.h"
#include "pipeline/spool.h"

extern "C" int __real_open(const char *path, int flags, ...);

namespace {

// How the wrapped open treats O_TMPFILE: 0 passes it on, an error code refuses it.
struct TmpfileHook {
    int refuse_with = 0;
    int refused = 0;
};

TmpfileHook hook;

} // namespace

extern "C" int __wrap_open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list ap;
        va_start(ap, flags);
        mode = mode_t(va_arg(ap, int));
        va_end(ap);
    }
    if (hook.refuse_with && (flags & O_TMPFILE) == O_TMPFILE) {
        hook.refused++;
        errno = hook.refuse_with;
        return -1;
    }
    return __real_open(path, flags, mode);
}

namespace fs = std::filesystem;

namespace {

using tansy_test::open_fds;

std::string link_of(int fd) {
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
}

bool close_on_exec(int fd) {
    return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
}

struct Way {
    const char *what;
    int refuse_with;
};

// The normal way, and O_TMPFILE refused as a file system without it and an old kernel do.
const Way ways[] = {{"O_TMPFILE", 0}, {"EOPNOTSUPP", EOPNOTSUPP}, {"EISDIR", EISDIR}};

class SpoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *tmpdir = std::getenv("TMPDIR");
        had_tmpdir_ = tmpdir != nullptr;
        if (tmpdir)
            old_tmpdir_ = tmpdir;
        std::string tmpl = "/tmp/tansy-spool-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        ::setenv("TMPDIR", dir_.c_str(), 1);
        old_mask_ = ::umask(0);
        fds_before_ = open_fds();
    }
    void TearDown() override {
        hook = {};
        EXPECT_EQ(open_fds(), fds_before_) << "a descriptor was left open";
        ::umask(old_mask_);
        if (had_tmpdir_)
            ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        fs::remove_all(dir_);
    }

    void use(const Way &way) {
        hook = {};
        hook.refuse_with = way.refuse_with;
    }
    void expect_way_taken(const Way &way) const {
        if (way.refuse_with) {
            EXPECT_GT(hook.refused, 0) << "O_TMPFILE was never asked for";
        }
    }

    std::string dir_;
    bool had_tmpdir_ = false;
    std::string old_tmpdir_;
    mode_t old_mask_ = 022;
    std::set<int> fds_before_;
};

// Even with a creation mask of 0, the file is the owner's alone, and no name leads to it.
TEST_F(SpoolTest, FreshSpoolIsUnnamedPrivateAndCloseOnExec) {
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        use(way);
        ox::unique_fd spool = ox::spool_open();
        ASSERT_TRUE(spool.valid());
        expect_way_taken(way);
        EXPECT_GT(spool.get(), 2);
        EXPECT_TRUE(close_on_exec(spool.get()));
        EXPECT_EQ(::fcntl(spool.get(), F_GETFL) & O_ACCMODE, O_RDWR);
        struct stat st {};
        ASSERT_EQ(::fstat(spool.get(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(link_of(spool.get()).rfind(dir_ + "/", 0), 0u) << link_of(spool.get());
        EXPECT_TRUE(fs::is_empty(dir_)) << "a name was left in the directory";
    }
}

// The reader is taken before the writer writes, as between two commands of a pipeline, and
// the data is more than a pipe could hold without a reader.
TEST_F(SpoolTest, RewoundReaderSeesEverythingWritten) {
    std::string data;
    for (int i = 0; data.size() < (3u << 19); i++)
        data += std::to_string(i) + (i % 7 ? " " : "\n");
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        use(way);
        ox::unique_fd writer = ox::spool_open();
        ASSERT_TRUE(writer.valid());
        ox::unique_fd reader = ox::spool_reader(writer.get());
        ASSERT_TRUE(reader.valid());
        EXPECT_GT(reader.get(), 2);
        EXPECT_TRUE(close_on_exec(reader.get()));
        for (size_t at = 0; at < data.size();) {
            ssize_t n =
                ::write(writer.get(), data.data() + at, std::min<size_t>(4096, data.size() - at));
            ASSERT_GT(n, 0);
            at += size_t(n);
        }
        writer.reset();
        ASSERT_TRUE(ox::spool_rewind(reader.get()));
        std::string got;
        char buf[65536];
        for (ssize_t n; (n = ::read(reader.get(), buf, sizeof buf)) > 0;)
            got.append(buf, size_t(n));
        EXPECT_EQ(got, data);
    }
}

// $TMPDIR is used when it names a usable directory; otherwise the spool goes to /tmp.
TEST_F(SpoolTest, DirectoryIsTmpdirWhenUsableElseTmp) {
    std::string file = dir_ + "/plain";
    {
        ox::unique_fd f(::open(file.c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_TRUE(f.valid());
    }
    struct Case {
        const char *what;
        const char *tmpdir; // null: unset
        std::string expect;
    };
    const Case cases[] = {
        {"usable", dir_.c_str(), dir_ + "/"},
        {"unset", nullptr, "/tmp/"},
        {"empty", "", "/tmp/"},
        {"missing", "/nonexistent-tansy-dir", "/tmp/"},
        {"not a directory", file.c_str(), "/tmp/"},
    };
    for (const Way &way : ways) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(way.what) + ", TMPDIR " + c.what);
            use(way);
            if (c.tmpdir)
                ::setenv("TMPDIR", c.tmpdir, 1);
            else
                ::unsetenv("TMPDIR");
            ox::unique_fd spool = ox::spool_open();
            ASSERT_TRUE(spool.valid());
            std::string link = link_of(spool.get());
            EXPECT_EQ(link.rfind(c.expect, 0), 0u) << link;
            EXPECT_EQ(link.find('/', c.expect.size()), std::string::npos) << link;
        }
    }
}

// A shell started with a standard descriptor closed must not get its spool there: the
// owners never close 0, 1 or 2, and the command would find it in place of its own.
TEST_F(SpoolTest, NeverOnAStandardDescriptor) {
    int saved = ::dup(0);
    ASSERT_GE(saved, 0);
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        use(way);
        ::close(0);
        ox::unique_fd spool = ox::spool_open();
        ox::unique_fd reader = ox::spool_reader(spool.get());
        bool zero_free = ::fcntl(0, F_GETFD) == -1;
        ::dup2(saved, 0);
        ASSERT_TRUE(spool.valid());
        EXPECT_GT(spool.get(), 2);
        EXPECT_TRUE(close_on_exec(spool.get()));
        EXPECT_GT(reader.get(), 2);
        EXPECT_TRUE(zero_free) << "descriptor 0 was taken";
    }
    ::close(saved);
}

TEST_F(SpoolTest, InvalidDescriptorsAreRefused) {
    EXPECT_FALSE(ox::spool_reader(-1).valid());
    EXPECT_FALSE(ox::spool_rewind(-1));
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    EXPECT_FALSE(ox::spool_rewind(p[0]));
    ::close(p[0]);
    ::close(p[1]);
}

TEST(SpoolMax, SizesAndSuffixes) {
    const struct {
        const char *text;
        bool good;
        size_t bytes;
    } cases[] = {
        {"65536", true, 65536},
        {"64K", true, 65536},
        {"64k", true, 65536},
        {"3M", true, 3u << 20},
        {"2G", true, size_t{2} << 30},
        {"1", true, 1},
        {"", false, 0},
        {"0", false, 0},
        {"0K", false, 0},
        {"K", false, 0},
        {"-1", false, 0},
        {"+5", false, 0},
        {" 64K", false, 0},
        {"64K ", false, 0},
        {"1.5M", false, 0},
        {"64KB", false, 0},
        {"64KiB", false, 0},
        {"2T", false, 0},
        {"0x10", false, 0},
        {"18446744073709551616", false, 0},
        {"17179869184G", false, 0},
    };
    for (const auto &c : cases) {
        size_t bytes = 7;
        EXPECT_EQ(ox::parse_spool_max(c.text, &bytes), c.good) << '"' << c.text << '"';
        EXPECT_EQ(bytes, c.good ? c.bytes : 7u) << '"' << c.text << '"';
    }
}

// Sets TANSY_PIPE_MAX for one test and puts back what was there.
class SpoolMaxSetting {
  public:
    explicit SpoolMaxSetting(const char *value) {
        const char *old = std::getenv("TANSY_PIPE_MAX");
        had_ = old != nullptr;
        if (old)
            old_ = old;
        ::setenv("TANSY_PIPE_MAX", value, 1);
    }
    ~SpoolMaxSetting() {
        if (had_)
            ::setenv("TANSY_PIPE_MAX", old_.c_str(), 1);
        else
            ::unsetenv("TANSY_PIPE_MAX");
    }

  private:
    bool had_ = false;
    std::string old_;
};

TEST_F(SpoolTest, WriterKeepsWhatFitsUnderTheLimitAndStops) {
    SpoolMaxSetting max("10");
    ox::unique_fd spool = ox::spool_open();
    ASSERT_TRUE(spool.valid());
    ox::spool_writer writer(spool.get());

    EXPECT_TRUE(writer.append("hello", "\n"));
    EXPECT_TRUE(writer.append("wor"));
    EXPECT_FALSE(writer.append("ld", "!\n")); // one byte over
    EXPECT_FALSE(writer.open());
    EXPECT_FALSE(writer.append("x")); // nothing more, even what would have fitted
    EXPECT_EQ(writer.kept(), 10u);
    EXPECT_STREQ(writer.cause(), "TANSY_PIPE_MAX");
    EXPECT_EQ(tansy_test::read_all(spool.get()), "hello\nworl");

    ::testing::internal::CaptureStderr();
    writer.report_cut("yes");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tansy: yes: output cut at 10 bytes (TANSY_PIPE_MAX)\n");
}

TEST_F(SpoolTest, WriterFilledExactlyStaysOpen) {
    SpoolMaxSetting max("4");
    ox::unique_fd spool = ox::spool_open();
    ox::spool_writer writer(spool.get());
    EXPECT_TRUE(writer.append("ab", "cd"));
    EXPECT_TRUE(writer.open());
    EXPECT_TRUE(writer.append(""));
    EXPECT_FALSE(writer.append("e"));
    EXPECT_EQ(tansy_test::read_all(spool.get()), "abcd");
}

// Past the file-size limit a write is refused with EFBIG once SIGXFSZ is ignored, as the
// shell ignores it; the spool keeps the part that was written before.
TEST_F(SpoolTest, WriterRefusedByTheFileSystemKeepsWhatWasWritten) {
    ox::unique_fd spool = ox::spool_open();
    ox::spool_writer writer(spool.get());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_action = ::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = 6;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    bool taken = writer.append("abcd", "efgh");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_action);

    EXPECT_FALSE(taken);
    EXPECT_EQ(writer.kept(), 6u);
    EXPECT_STREQ(writer.cause(), "File too large");
    EXPECT_EQ(tansy_test::read_all(spool.get()), "abcdef");
}

// What a builtin writes straight into the spool's file counts as the spool's own once taken,
// after what was appended, and is cut where the limit falls, as appended bytes would be.
TEST_F(SpoolTest, WrittenStraightIntoTheFileIsTakenUpToTheLimit) {
    const struct {
        const char *appended; // through the writer, before
        const char *written;  // straight into the file, then taken
        bool taken;
        const char *kept;
    } cases[] = {
        {"", "", true, ""},
        {"", "0123456789", true, "0123456789"}, // exactly the limit
        {"", "0123456789a", false, "0123456789"},
        {"abc", "defghij", true, "abcdefghij"},
        {"abc", "defghijklmnop", false, "abcdefghij"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.appended) + "|" + c.written);
        SpoolMaxSetting max("10");
        ox::unique_fd spool = ox::spool_open();
        ox::spool_writer writer(spool.get());
        EXPECT_TRUE(writer.append(c.appended));
        std::string written = c.written;
        ASSERT_EQ(::write(spool.get(), written.data(), written.size()),
                  static_cast<ssize_t>(written.size()));

        EXPECT_EQ(writer.take_written(), c.taken);
        EXPECT_EQ(writer.open(), c.taken);
        EXPECT_EQ(writer.kept(), std::strlen(c.kept));
        EXPECT_EQ(tansy_test::read_all(spool.get()), c.kept);
        if (c.taken)
            continue;
        EXPECT_STREQ(writer.cause(), "TANSY_PIPE_MAX");
        // Once stopped, the spool takes nothing more, even what would fit.
        ASSERT_EQ(::write(spool.get(), "x", 1), 1);
        EXPECT_FALSE(writer.take_written());
        EXPECT_EQ(writer.kept(), 10u);
    }
}

// What waits in a pipe: the bytes that a spool's move from the pipe left there.
std::string pipe_rest(int read_end) {
    ::fcntl(read_end, F_SETFL, O_NONBLOCK);
    std::string rest;
    char buf[64];
    for (ssize_t n; (n = ::read(read_end, buf, sizeof buf)) > 0;)
        rest.append(buf, size_t(n));
    return rest;
}

// Bytes moved from a pipe are counted and cut like appended ones; what the spool does not
// take stays in the pipe.
TEST_F(SpoolTest, WriterTakesFromAPipeUpToTheLimit) {
    SpoolMaxSetting max("10");
    ox::unique_fd spool = ox::spool_open();
    ox::spool_writer writer(spool.get());
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_EQ(::write(p[1], "hello\nworld!", 12), 12);

    EXPECT_EQ(writer.append_from_pipe(p[0], 6), ox::spool_writer::pipe_take::taken);
    EXPECT_EQ(writer.room(), 4u);
    EXPECT_EQ(writer.append_from_pipe(p[0], 6), ox::spool_writer::pipe_take::stopped);
    EXPECT_FALSE(writer.open());
    EXPECT_EQ(writer.room(), 0u);
    EXPECT_EQ(writer.kept(), 10u);
    EXPECT_STREQ(writer.cause(), "TANSY_PIPE_MAX");
    EXPECT_EQ(tansy_test::read_all(spool.get()), "hello\nworl");
    EXPECT_EQ(pipe_rest(p[0]), "d!");
    ::close(p[0]);
    ::close(p[1]);
}

// A file open for appending takes nothing straight from a pipe: the move is refused before
// a byte goes, the spool stays open, and append can take the bytes instead.
TEST_F(SpoolTest, WriterRefusedAPipeLeavesItsBytesThere) {
    ox::unique_fd spool = ox::spool_open();
    std::string link = "/proc/self/fd/" + std::to_string(spool.get());
    ox::unique_fd appending(::open(link.c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(appending.valid());
    ox::spool_writer writer(appending.get());
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_EQ(::write(p[1], "abc", 3), 3);

    EXPECT_EQ(writer.append_from_pipe(p[0], 3), ox::spool_writer::pipe_take::refused);
    EXPECT_TRUE(writer.open());
    EXPECT_EQ(writer.kept(), 0u);
    EXPECT_EQ(pipe_rest(p[0]), "abc");
    ::close(p[0]);
    ::close(p[1]);
}

TEST(SpoolMaxSetting, BadValueIsReportedOnce) {
    for (const char *value : {"lots", "64KB", "0"}) {
        SpoolMaxSetting max(value);
        ::testing::internal::CaptureStderr();
        ox::check_spool_max_setting();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("tansy: TANSY_PIPE_MAX: not a size: ") + value +
                      " (bytes, or a number with K, M or G); using 1G\n");
    }
    SpoolMaxSetting good("64K");
    ::testing::internal::CaptureStderr();
    ox::check_spool_max_setting();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
