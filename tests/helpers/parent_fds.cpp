// parent_fds.cpp - prints the descriptors its parent process holds open, one per line.
//
// Started by the shell, it shows the shell's own descriptor table, including descriptors
// marked close-on-exec that a child would never see as its own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

int main() {
    std::string dir = "/proc/" + std::to_string(getppid()) + "/fd";
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return 1;
    std::vector<int> fds;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            fds.push_back(std::atoi(e->d_name));
    closedir(d);
    std::sort(fds.begin(), fds.end());
    for (int fd : fds)
        std::printf("%d\n", fd);
    return 0;
}
