// corvane-strong-bench: searches the bench positions with corvane-strong's
// search to a fixed depth and prints the node total (its signature), the time
// and the speed; the same run as "corvane-strong bench" (strong/bench.cpp).
//
//   corvane-strong-bench [DEPTH] [PARTS]   (default depth 12; PARTS: parts of the
//   search switched on, as for the "With" option)
#include <iostream>

#include "strong/bench.h"

int main(int argc, char** argv) {
    return strong::bench_command(argc > 1 ? argv[1] : nullptr, argc > 2 ? argv[2] : nullptr, "corvane-strong-bench",
                                 std::cout);
}
