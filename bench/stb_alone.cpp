// stb_alone FIRST SECOND OUTPUT: the single-thread stb yardstick as a program of its own, linked
// to Debian's shared libstb, for whole-process comparisons with duoglance-cli.
#include <cstdio>

#include "bench/stb_baseline.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        (void)std::fprintf(stderr, "usage: stb_alone FIRST SECOND OUTPUT\n");
        return 2;
    }
    return duoglance::bench::runStbAlone(argv[1], argv[2], argv[3]) ? 0 : 1;
}
