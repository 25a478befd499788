// The composition root: building the engine object in start-up order, and
// releasing it.
#include "frontend/uci.h"

bool engine_init(EngineContext& ctx, int hash_bits, bool load_eval, std::ostream& out) {
    ctx.out = &out;
    ctx.stop_check = StopCheck{nullptr, nullptr};

    // The order matters: the parameter file comes last so that its notice or
    // error lines are the first output.
    init_position(ctx.position);
    init_storage(ctx.storage);
    build_move_lists(ctx.move_lists);
    init_keys(ctx.keys);
    ctx.hash = HashTable{nullptr, 0, 0, 0};
    ctx.clock = SearchClock{};
    reset_pv(ctx.pv);
    clear_history(ctx.history);
    clear_killers(ctx.killers);
    set_defaults(ctx.eval_params);
    pawn_cache_init(ctx.pawn_cache, PAWN_CACHE_ENTRIES);

    if (!hash_allocate(ctx.hash, hash_bits, out)) return false;
    if (load_eval) load_eval_file(ctx.eval_params, out);
    set_position(ctx, START_FEN);
    return true;
}

void engine_release(EngineContext& ctx) { hash_release(ctx.hash); }
