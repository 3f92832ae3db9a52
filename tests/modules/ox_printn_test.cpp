// ox_printn_test.cpp - writing the head of a text, from the ox_printn module.
//
// The module is linked with the support library's ox_putchar_fd; what it writes on standard
// output is caught through a pipe put in place of descriptor 1 for the call.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" void ox_printn(const char *str, size_t n);

namespace {

// Runs ox_printn with descriptor 1 on a pipe and returns what it wrote.
std::string printed(const char *str, size_t n) {
    int fds[2];
    if (pipe(fds) != 0)
        return "<no pipe>";
    fflush(stdout);
    int saved = dup(1);
    dup2(fds[1], 1);
    close(fds[1]);
    ox_printn(str, n);
    dup2(saved, 1);
    close(saved);

    std::string out;
    char buf[256];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    return out;
}

TEST(Printn, WritesAtMostNBytesAndStopsAtTheTerminator) {
    struct Case {
        const char *str;
        size_t n;
        std::string out;
    };
    const Case cases[] = {
        {"hello", 0, ""}, {"hello", 3, "hel"},     {"hello", 5, "hello"}, {"hello", 10, "hello"},
        {"", 4, ""},      {"a b\tc", 5, "a b\tc"}, {nullptr, 3, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(printed(c.str, c.n), c.out) << (c.str ? c.str : "(null)") << " / " << c.n;
}

} // namespace
