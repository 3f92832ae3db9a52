// prompted_read.cpp - shows "> ", reads standard input once and prints what came as "<bytes>",
// or the error as "<error: reason>".
//
// At a terminal one read takes one typed line; the prompt tells a driver that types at
// prompts when to type it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main() {
    std::fputs("> ", stdout);
    std::fflush(stdout);
    char buf[4096];
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0)
        std::printf("<error: %s>\n", std::strerror(errno));
    else
        std::printf("<%.*s>\n", static_cast<int>(n), buf);
    return 0;
}
