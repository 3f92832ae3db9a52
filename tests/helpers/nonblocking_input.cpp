// nonblocking_input.cpp - leaves its standard input in non-blocking mode and ends.
//
// The flag belongs to the open file, which the program shares with the shell that started
// it and with every program started after it: this stands for a program that sets the flag
// and never clears it.
#include <fcntl.h>

int main() {
    int flags = fcntl(0, F_GETFL);
    if (flags < 0 || fcntl(0, F_SETFL, flags | O_NONBLOCK) != 0)
        return 1;
    return 0;
}
