// Starts a program with an empty argument vector (not even a program path), as a careless
// launcher can: `empty_argv PROGRAM`.
#include <cstdio>

#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: empty_argv PROGRAM\n", stderr);
        return 2;
    }
    char* no_arguments[] = {nullptr};
    ::execve(argv[1], no_arguments, environ);
    std::perror("execve");
    return 127;
}
