// Corvane: start-up, then the command loop until "quit" or the end of input.
#include <iostream>
#include <memory>

#include "frontend/uci.h"
#include "position/engine.h"

int main() {
    // Several megabytes of tables: on the heap, not the stack.
    auto ctx = std::make_unique<EngineContext>();
    if (!engine_init(*ctx, DEFAULT_HASH_BITS, true, std::cout)) return 1;
    build_pawn_masks();
    read_fen(*ctx, START_FEN);
    print_id(std::cout);
    const int status = command_loop(*ctx);
    engine_release(*ctx);
    return status;
}
