// corvane-strong: start-up, then the command loop until "quit" or the end of
// input.
#include <iostream>
#include <memory>

#include "strong/strong.h"

int main() {
    // Tens of megabytes of tables: on the heap, not the stack.
    auto ctx = std::make_unique<StrongContext>();
    if (!strong_init(*ctx, STRONG_DEFAULT_HASH_MB, std::cout)) return 1;
    ctx->reporter = strong_info_writer(std::cout);
    InputBuffer input;
    const int status = strong_command_loop(*ctx, input);
    strong_release(*ctx);
    return status;
}
