// corvane-strong: start-up, then the command loop until "quit" or the end of
// input; "corvane-strong bench [DEPTH] [PARTS]" runs the bench instead and exits.
#include <cstring>
#include <iostream>
#include <memory>

#include "strong/strong.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "bench") == 0)
        return strong_bench_command(argc > 2 ? argv[2] : nullptr, argc > 3 ? argv[3] : nullptr, "corvane-strong bench",
                                    std::cout);
    // Tens of megabytes of tables: on the heap, not the stack.
    auto ctx = std::make_unique<StrongContext>();
    if (!strong_init(*ctx, STRONG_DEFAULT_HASH_MB, std::cout)) return 1;
    ctx->reporter = strong_info_writer(std::cout);
    InputBuffer input;
    const int status = strong_command_loop(*ctx, input);
    strong_release(*ctx);
    return status;
}
