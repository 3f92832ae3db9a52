// main.cpp - start-up, the read loop and the line processor.
#include "tansy.h"

int main(int ac, char **av, char **env) {
    (void)ac;
    (void)av;
    (void)env;
    return 1;
}
