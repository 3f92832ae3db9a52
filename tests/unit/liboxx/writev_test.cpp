// writev_test.cpp - unit tests of the support library's writer of several parts.
//
// The test is linked with --wrap=writev, so that it decides what each call takes: at most a
// few bytes, which cuts a part in its middle, or an interruption, a refusal or nothing at
// the call it names. What reaches the file must be the parts in order, each byte once.
#include <cerrno>
#include <string>
#include <sys/uio.h>
#include <vector>

#include <gtest/gtest.h>

#include "fd_helpers.h"
#include "liboxx/liboxx.h"
#include "text_helpers.h"

extern "C" ssize_t __real_writev(int fd, const struct iovec *iov, int iovcnt);

namespace {

// What the wrapped writev does: each call takes at most cap bytes (0: all it is offered);
// the call numbered fail_at (from 1) returns -1 with fail_errno, or 0 when that is 0.
// After give_up_after calls every call refuses, so that a writer that never advances ends.
struct WritevHook {
    size_t cap = 0;
    int fail_at = 0;
    int fail_errno = 0;
    int calls = 0;
    int give_up_after = 10000;
};

WritevHook hook;

} // namespace

extern "C" ssize_t __wrap_writev(int fd, const struct iovec *iov, int iovcnt) {
    hook.calls++;
    if (hook.calls > hook.give_up_after) {
        errno = EIO;
        return -1;
    }
    if (hook.calls == hook.fail_at) {
        if (hook.fail_errno == 0)
            return 0;
        errno = hook.fail_errno;
        return -1;
    }
    if (hook.cap == 0)
        return __real_writev(fd, iov, iovcnt);
    // The same parts, cut after cap bytes, as a file or pipe with little room takes them.
    std::vector<iovec> cut;
    size_t left = hook.cap;
    for (int i = 0; i < iovcnt && left > 0; i++) {
        size_t n = std::min(left, iov[i].iov_len);
        cut.push_back({iov[i].iov_base, n});
        left -= n;
    }
    return __real_writev(fd, cut.data(), static_cast<int>(cut.size()));
}

namespace {

using tansy_test::joined;
using tansy_test::read_all;
using tansy_test::temp_file;

// Writes parts through ox_writev_all into a fresh file with the hook set; returns the count
// it gave and leaves the file's content in written.
size_t write_parts(const std::vector<std::string> &parts, const WritevHook &set,
                   std::string *written) {
    ox::unique_fd file = temp_file();
    std::vector<iovec> iov;
    for (const std::string &p : parts)
        iov.push_back({const_cast<char *>(p.data()), p.size()});
    hook = set;
    size_t sent = ox_writev_all(file.get(), iov.data(), static_cast<int>(iov.size()));
    hook = {};
    *written = read_all(file.get());
    return sent;
}

// Every cap from one byte to more than the whole, so that calls end inside a part, on the
// edge between two, and after empty parts.
TEST(WritevAll, ShortWritesResumeWhereTheyStopped) {
    const std::vector<std::vector<std::string>> cases = {
        {"hello", "world!"},
        {"", "abc", "", "defgh", ""},
        {"a", "bc", "def", "ghij"},
        {std::string(300, 'x') + "end", "tail"},
    };
    for (const auto &parts : cases) {
        std::string all = joined(parts);
        for (size_t cap = 1; cap <= all.size() + 1; cap += cap < 12 ? 1 : 97) {
            SCOPED_TRACE("parts of " + all.substr(0, 12) + ", at most " + std::to_string(cap) +
                         " bytes a call");
            WritevHook set;
            set.cap = cap;
            std::string written;
            EXPECT_EQ(write_parts(parts, set, &written), all.size());
            EXPECT_EQ(written, all);
        }
    }
}

TEST(WritevAll, InterruptedCallIsMadeAgain) {
    WritevHook set;
    set.cap = 4;
    set.fail_at = 2;
    set.fail_errno = EINTR;
    std::string written;
    EXPECT_EQ(write_parts({"hello", "world!"}, set, &written), 11u);
    EXPECT_EQ(written, "helloworld!");
}

// A refusal in the middle of a part ends the write: the count is what went out, and errno
// says why; a call that takes nothing counts as an I/O error.
TEST(WritevAll, RefusalStopsWithTheCountAndTheCause) {
    const struct {
        int fail_errno;
        int expect_errno;
    } cases[] = {{ENOSPC, ENOSPC}, {EFBIG, EFBIG}, {0, EIO}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fail_errno);
        WritevHook set;
        set.cap = 3;
        set.fail_at = 3;
        set.fail_errno = c.fail_errno;
        std::string written;
        errno = 0;
        EXPECT_EQ(write_parts({"hello", "world!"}, set, &written), 6u);
        EXPECT_EQ(errno, c.expect_errno);
        EXPECT_EQ(written, "hellow");
    }
}

TEST(WritevAll, NothingToWriteMakesNoCall) {
    WritevHook set;
    set.fail_at = 1;
    set.fail_errno = EIO;
    std::string written;
    EXPECT_EQ(write_parts({"", ""}, set, &written), 0u);
    EXPECT_EQ(write_parts({}, set, &written), 0u);
    EXPECT_EQ(written, "");
}

} // namespace
