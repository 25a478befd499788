// Writes the net the embedding test builds into its program
// (cmake/embed-net.cmake, as the engine's own net is): a random one, made
// here, as no net has been trained yet.
// Usage: make_test_net FILE
#include <cstdio>
#include <fstream>

#include "tests/nnue_nets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_net FILE\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = strong::net_file(random_net(48, strong::NNUE_SCRELU, 2027));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? 0 : 1;
}
