// Building the engine object in start-up order, and releasing it.
#include "position/engine.h"

bool engine_init(EngineContext& ctx, int hash_bits, bool load_eval, std::ostream& out) {
    ctx.out = &out;

    // The order matters: the keys exist before the table, and the parameter
    // file comes last so that its notice or error lines are the first output.
    ctx.position.piece_count = 0;
    init_storage(ctx.storage);
    build_move_lists(ctx);
    init_keys(ctx.keys);
    ctx.hash.entries = nullptr;
    ctx.hash.mask = 0;
    ctx.hash.generation = 0;
    ctx.hash.filled = 0;
    ctx.clock = SearchClock{};
    reset_pv(ctx.pv);
    clear_history(ctx.history);
    clear_killers(ctx.killers);
    ctx.eval_params.set_defaults();
    init_position(ctx.position);

    if (!hash_allocate(ctx, hash_bits)) return false;

    reset_pv(ctx.pv);
    clear_history(ctx.history);
    clear_killers(ctx.killers);
    if (load_eval) load_eval_file(ctx);
    return true;
}

void engine_release(EngineContext& ctx) {
    hash_release(ctx.hash);
}
