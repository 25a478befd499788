// Corvane: start-up, then the command loop until "quit" or the end of input.
#include <iostream>
#include <memory>

#include "frontend/uci.h"

int main() {
    // Several megabytes of tables: on the heap, not the stack.
    auto ctx = std::make_unique<EngineContext>();
    if (!engine_init(*ctx, DEFAULT_HASH_BITS, true, std::cout)) return 1;
    print_id(std::cout);
    InputBuffer input;
    const int status = command_loop(*ctx, input);
    engine_release(*ctx);
    return status;
}
