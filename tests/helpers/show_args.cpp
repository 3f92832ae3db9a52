// show_args.cpp - prints each argument as "argv[N] = <...>", to pin quoting and expansion.
#include <cstdio>

int main(int argc, char **argv) {
    for (int i = 0; i < argc; ++i)
        std::printf("argv[%d] = <%s>\n", i, argv[i]);
    return 0;
}
