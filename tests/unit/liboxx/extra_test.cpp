// extra_test.cpp - unit tests of comparison, bounded duplication, joining, releasers and
// whole-buffer writes.
//
// Ownership is the point of most of these routines; the sanitizer build's leak check
// shows whether every input and intermediate was released.
#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "liboxx/liboxx.h"
#include "support/unique_text.h"

namespace {

char *owned(const char *s) {
    return strdup(s);
}

// Installed without SA_RESTART, so that the signal cuts a blocked write short instead of
// ending the process or being resumed inside the kernel.
extern "C" void ignore_signal(int) {}

// Bytes waiting in the pipe behind fd once the count has stopped growing, which means the
// writer is blocked on the full pipe; 0 once the writer is done and the pipe is empty.
int settled_backlog(int fd, const std::atomic<bool> &writer_done) {
    int before = -1;
    int now = 0;
    while (ioctl(fd, FIONREAD, &now) == 0) {
        if (now == before && (now > 0 || writer_done))
            return now;
        before = now;
        usleep(2000);
    }
    return 0;
}

} // namespace

TEST(Strcmp, ComparesWholeTextsAsChar) {
    EXPECT_EQ(ox_strcmp("abc", "abc"), 0);
    EXPECT_EQ(ox_strcmp("", ""), 0);
    EXPECT_LT(ox_strcmp("abc", "abd"), 0);
    EXPECT_GT(ox_strcmp("ab", "a"), 0);
    EXPECT_LT(ox_strcmp("a", "ab"), 0);
    EXPECT_EQ(ox_strcmp("\x80", "a"), static_cast<char>('\x80') - 'a');
}

TEST(IsIn, TerminatorIsNeverAMember) {
    EXPECT_EQ(ox_is_in("><|", '|'), 1);
    EXPECT_EQ(ox_is_in("><|", 'a'), 0);
    EXPECT_EQ(ox_is_in("><|", '\0'), 0);
    EXPECT_EQ(ox_is_in("", 'a'), 0);
}

TEST(Strndup, CopiesAtMostNIntoAnNPlusOneBlock) {
    EXPECT_EQ(ox_strndup("", 5), nullptr);
    EXPECT_EQ(ox_strndup("abc", SIZE_MAX), nullptr);

    ox::unique_text ab(ox_strndup("abc", 2));
    EXPECT_STREQ(ab.get(), "ab");

    ox::unique_text zero(ox_strndup("abc", 0));
    ASSERT_NE(zero, nullptr);
    EXPECT_STREQ(zero.get(), "");

    // The whole block of n + 1 bytes exists and is zeroed past the copy.
    ox::unique_text abc(ox_strndup("abc", 10));
    ASSERT_NE(abc, nullptr);
    EXPECT_STREQ(abc.get(), "abc");
    for (size_t i = 3; i <= 10; i++)
        EXPECT_EQ(abc.get()[i], '\0') << "byte " << i;
}

TEST(Strfjoin, TakesOverBothInputs) {
    ox::unique_text empty(ox_strfjoin(nullptr, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty.get(), "");

    ox::unique_text left(ox_strfjoin(owned("ab"), nullptr));
    EXPECT_STREQ(left.get(), "ab");

    ox::unique_text right(ox_strfjoin(nullptr, owned("cd")));
    EXPECT_STREQ(right.get(), "cd");

    ox::unique_text both(ox_strfjoin(owned("/home/u"), owned("/bin")));
    EXPECT_STREQ(both.get(), "/home/u/bin");
}

TEST(Strmerger, JoinsAllOrNothing) {
    ox::unique_text pair(ox_strmerger(2, "/tmp", "$ "));
    EXPECT_STREQ(pair.get(), "/tmp$ ");

    ox::unique_text env(ox_strmerger(3, "K", "=", "V"));
    EXPECT_STREQ(env.get(), "K=V");

    ox::unique_text four(ox_strmerger(4, "a", "", "b", "c"));
    EXPECT_STREQ(four.get(), "abc");

    // A null anywhere gives null, every intermediate released.
    EXPECT_EQ(ox_strmerger(3, nullptr, "=", "V"), nullptr);
    EXPECT_EQ(ox_strmerger(3, "K", nullptr, "V"), nullptr);
    EXPECT_EQ(ox_strmerger(3, "K", "=", nullptr), nullptr);
    EXPECT_EQ(ox_strmerger(2, "K", nullptr), nullptr);

    // Too few texts: refused without reading any argument.
    EXPECT_EQ(ox_strmerger(1, "K"), nullptr);
    EXPECT_EQ(ox_strmerger(0), nullptr);
}

TEST(Freers, ReleaseEverythingAndAcceptNull) {
    ox_freer_tab(nullptr);

    char **tab = static_cast<char **>(std::malloc(3 * sizeof(char *)));
    tab[0] = owned("a");
    tab[1] = owned("b");
    tab[2] = nullptr;
    ox_freer_tab(tab);

    ox_freer_ultimate(3, owned("x"), static_cast<char *>(nullptr), owned("y"));
    ox_freer_ultimate(0);

    char **one = static_cast<char **>(std::malloc(2 * sizeof(char *)));
    one[0] = owned("a");
    one[1] = nullptr;
    char **empty = static_cast<char **>(std::malloc(sizeof(char *)));
    empty[0] = nullptr;
    ox_freer_tab_ultimate(3, one, static_cast<char **>(nullptr), empty);
}

// The writer blocks on a small pipe again and again. Each time, the reader signals it
// twice before making room: the first signal cuts the blocked write short after a partial
// count, the second finds the resumed write still waiting with nothing written, so it
// fails with EINTR. Every byte must still arrive, once and in order.
TEST(WriteAll, ResumesShortAndInterruptedWrites) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int capacity = fcntl(fds[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    struct sigaction act {};
    act.sa_handler = ignore_signal;
    sigemptyset(&act.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &act, &old), 0);

    std::string data(16 * static_cast<size_t>(capacity), '\0');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>(i * 7 % 251);
    pthread_t writer = pthread_self();
    std::atomic<bool> writer_done = false;
    std::string received;
    std::thread reader([&] {
        char buf[4096];
        for (int backlog; (backlog = settled_backlog(fds[0], writer_done)) > 0;) {
            pthread_kill(writer, SIGUSR1);
            usleep(2000);
            pthread_kill(writer, SIGUSR1);
            while (backlog > 0) {
                ssize_t n = read(fds[0], buf, std::min(sizeof buf, static_cast<size_t>(backlog)));
                if (n <= 0)
                    return;
                received.append(buf, static_cast<size_t>(n));
                backlog -= static_cast<int>(n);
            }
        }
    });
    EXPECT_EQ(ox_write_all(fds[1], data.data(), data.size()), 0);
    writer_done = true;
    reader.join();
    sigaction(SIGUSR1, &old, nullptr);
    close(fds[0]);
    close(fds[1]);
    EXPECT_TRUE(received == data) << received.size() << " of " << data.size() << " bytes";
}

TEST(WriteAll, RefusingDescriptorGivesMinusOne) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    const int refusing[] = {-1, fds[0], fds[1]}; // invalid, read-only end, closed
    for (int fd : refusing)
        EXPECT_EQ(ox_write_all(fd, "abc", 3), -1) << fd;
    close(fds[0]);
}

// What a packet-mode pipe received: every write call arrives as a packet of its own.
std::vector<std::string> packets_of(int fd) {
    std::vector<std::string> packets;
    char buf[PIPE_BUF];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        packets.emplace_back(buf, static_cast<size_t>(n));
    return packets;
}

// A holder of the kind the shell sets as the library's output hook: what it holds for one
// descriptor goes out ahead of the library's next write, in the same call when that write
// is to the same descriptor.
struct Holder {
    int fd = -1;
    std::string held;
};

Holder holder;

size_t release_held(int fd, const char *buf, size_t len) {
    if (holder.held.empty())
        return 0;
    std::string out;
    out.swap(holder.held);
    bool along = fd == holder.fd && len > 0;
    if (along)
        out.append(buf, len);
    if (write(holder.fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
        return 0;
    return along ? len : 0;
}

class OutputHook : public testing::Test {
  protected:
    void SetUp() override { ox_set_output_hook(release_held); }
    void TearDown() override {
        ox_set_output_hook(nullptr);
        holder = {};
    }
};

TEST_F(OutputHook, WhatItSendsAlongIsNotWrittenAgain) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_DIRECT | O_CLOEXEC), 0);
    holder = {fds[1], "prompt line\n"};
    EXPECT_EQ(ox_write_all(fds[1], "output\n", 7), 0);
    EXPECT_EQ(ox_write_all(fds[1], "more\n", 5), 0);
    close(fds[1]);
    EXPECT_EQ(packets_of(fds[0]), (std::vector<std::string>{"prompt line\noutput\n", "more\n"}));
    close(fds[0]);
}

// What is held for one descriptor goes out before anything the library writes anywhere,
// so the order stays as written when two descriptors lead to the same place; with no hook
// set the writers write at once.
TEST_F(OutputHook, RunsBeforeAnyOtherWrite) {
    struct writer {
        const char *what;
        void (*write)(int fd);
    };
    const writer writers[] = {
        {"ox_write_all", [](int fd) { ox_write_all(fd, "x", 1); }},
        {"ox_putchar_fd", [](int fd) { ox_putchar_fd('x', fd); }},
        {"ox_dprintf", [](int fd) { ox_dprintf(fd, "%s", "x"); }},
        {"release", [](int) { ox_release_output(); }},
    };
    for (bool hooked : {true, false}) {
        for (const writer &w : writers) {
            int fds[2];
            ASSERT_EQ(pipe(fds), 0);
            int other = dup(fds[1]);
            ox_set_output_hook(hooked ? release_held : nullptr);
            holder = {fds[1], "held "};
            w.write(other);
            ox_release_output();
            close(other);
            close(fds[1]);
            std::string got;
            char buf[64];
            for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
                got.append(buf, static_cast<size_t>(n));
            close(fds[0]);
            std::string want = std::string(w.what) == "release" ? "" : "x";
            EXPECT_EQ(got, hooked ? "held " + want : want) << w.what;
        }
    }
}
