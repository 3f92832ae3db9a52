// own_fds.cpp - prints the descriptors it was started with, one per line.
//
// Started by the shell, it shows what a program receives: a descriptor above 2 is printed
// with what it leads to, so that a stray one names the file or pipe it came from.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

int main() {
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr)
        return 1;
    std::vector<int> fds;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != dirfd(d))
            fds.push_back(std::atoi(e->d_name));
    closedir(d);
    std::sort(fds.begin(), fds.end());
    for (int fd : fds) {
        if (fd <= 2) {
            std::printf("%d\n", fd);
            continue;
        }
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        char target[PATH_MAX] = {};
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        std::printf("%d -> %s\n", fd, n > 0 ? target : "?");
    }
    return 0;
}
