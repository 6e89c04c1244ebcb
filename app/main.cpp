#include <cstdio>

#include "kestova/version.hpp"

int main() {
    std::printf("kestova %s\n", kestova::version);
    return 0;
}
