// Writes sealrender's bash completion script (BashCompletion.h) to the file named.
#include "tools/BashCompletion.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sealcompletion FILE\n");
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << BashCompletion();
    file.close();
    if (!file) {
        std::fprintf(stderr, "sealcompletion: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
