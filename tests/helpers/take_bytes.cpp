// take_bytes.cpp - reads N bytes of standard input (fewer if it ends first) and prints them
// as "<bytes>", to show exactly which bytes a shell left for the program it started.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char **argv) {
    std::size_t want = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 0;
    std::string got;
    char buf[4096];
    while (got.size() < want) {
        ssize_t n = read(0, buf, std::min(sizeof buf, want - got.size()));
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    std::printf("<%s>\n", got.c_str());
    return 0;
}
