// Writes what is made from the key table at build time or for the README:
//   sealkeys completion FILE   sealrender's bash completion script (BashCompletion.h)
//   sealkeys readme            the README's table of design keys (design/KeysMarkdown.h)
#include "design/KeysMarkdown.h"
#include "tools/BashCompletion.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "readme") == 0) {
        std::cout << design::KeysMarkdown();
        return std::cout.good() ? 0 : 1;
    }
    if (argc != 3 || std::strcmp(argv[1], "completion") != 0) {
        std::fprintf(stderr, "usage: sealkeys completion FILE | sealkeys readme\n");
        return 2;
    }
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << cli::BashCompletion();
    file.close();
    if (!file) {
        std::fprintf(stderr, "sealkeys: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
