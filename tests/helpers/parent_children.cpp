// parent_children.cpp - prints how many child processes its parent has besides itself.
//
// Started by the shell, it shows whether any earlier command of the session was left
// running or unreaped: a zombie still counts as a child until its parent waits for it.
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

int main() {
    std::string parent = std::to_string(getppid());
    std::ifstream children("/proc/" + parent + "/task/" + parent + "/children");
    if (!children)
        return 1;
    int others = 0;
    for (long pid; children >> pid;)
        if (pid != getpid())
            others++;
    std::printf("%d\n", others);
    return 0;
}
