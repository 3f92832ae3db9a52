// shell_probe.cpp - prints what the shell that started it holds: descriptors, children, memory.
//
// The shell starts its programs directly, so the probe's parent is the shell, and /proc of
// the parent shows the shell's own table while the probe runs: every descriptor, also the
// close-on-exec ones that no child inherits, and every child, zombies included. Tests run
// it before and after the lines under test and compare.
//
//   shell_probe fds       "probe fd N TARGET" for each open descriptor, in order
//   shell_probe children  "probe children N": the shell's children but the probe
//   shell_probe mem       "probe VmRSS N" and "probe VmHWM N", in kB
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string parent_dir() {
    return "/proc/" + std::to_string(getppid());
}

std::vector<int> numeric_entries(const std::string &dir) {
    std::vector<int> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] >= '0' && e->d_name[0] <= '9')
                out.push_back(std::stoi(e->d_name));
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void print_fds() {
    std::string dir = parent_dir() + "/fd";
    for (int fd : numeric_entries(dir)) {
        char target[4096] = {};
        std::string link = dir + "/" + std::to_string(fd);
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        std::cout << "probe fd " << fd << ' ' << (n > 0 ? target : "?") << '\n';
    }
}

// The fourth field of /proc/PID/stat, after the parenthesised command name. Processes come
// and go during the scan, so a file that vanishes or fails to read is no error.
pid_t parent_of(int pid) {
    std::string text;
    if (FILE *stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
        char buf[1024];
        size_t n = std::fread(buf, 1, sizeof buf - 1, stat);
        text.assign(buf, n);
        std::fclose(stat);
    }
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    char state = 0;
    int ppid = -1;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
        return -1;
    return ppid;
}

void print_children() {
    pid_t shell = getppid();
    int count = 0;
    for (int pid : numeric_entries("/proc"))
        if (pid != getpid() && parent_of(pid) == shell)
            ++count;
    std::cout << "probe children " << count << '\n';
}

void print_mem() {
    std::ifstream status(parent_dir() + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0 || line.rfind("VmHWM:", 0) == 0)
            std::cout << "probe " << line.substr(0, 5) << ' ' << std::stol(line.substr(6)) << '\n';
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "fds") == 0)
            print_fds();
        else if (std::strcmp(argv[i], "children") == 0)
            print_children();
        else if (std::strcmp(argv[i], "mem") == 0)
            print_mem();
        else
            return 2;
    }
    return 0;
}
