// The composition root: building the engine objects of both programs in
// start-up order, and releasing them.
#include <random>

#include "frontend/uci.h"

namespace {

// What both programs play on: the board, the ply records, the move lists, the
// keys and (still without entries) the table. The keys exist before the table.
void init_board(Position& position, MoveStorage& storage, MoveTable& move_lists, ZobristKeys& keys,
                HashTable& hash) {
    init_position(position);
    init_storage(storage);
    build_move_lists(move_lists);
    init_keys(keys);
    hash = HashTable{nullptr, 0, 0, 0};
}

}  // namespace

bool engine_init(EngineContext& ctx, int hash_bits, bool load_eval, std::ostream& out) {
    ctx.out = &out;
    ctx.stop_check = StopCheck{nullptr, nullptr};

    // The order matters: the parameter file comes last so that its notice or
    // error lines are the first output.
    init_board(ctx.position, ctx.storage, ctx.move_lists, ctx.keys, ctx.hash);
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

bool strong_init(StrongContext& ctx, uint32_t hash_mb, std::ostream& out) {
    ctx.out = &out;
    ctx.poll = StrongPoll{nullptr, nullptr};
    init_board(ctx.position, ctx.storage, ctx.move_lists, ctx.keys, ctx.hash);
    clear_heuristics(ctx.heuristics);
    set_defaults(ctx.eval_params);
    pawn_cache_init(ctx.pawn_cache, PAWN_CACHE_ENTRIES);
    set_strong_defaults(ctx.strong_params);
    ctx.features = StrongFeatures{};
    ctx.move_overhead_ms = STRONG_DEFAULT_MOVE_OVERHEAD_MS;
    ctx.multipv = 1;
    ctx.progress_after_ms = STRONG_PROGRESS_AFTER_MS;
    ctx.limit_elo = 0;
    // Each game of a weaker level differs from the last, as a person's would
    // (the clock too: some Windows run times give the same "random" device).
    ctx.rng.seed(std::random_device{}() ^ now_ms());
    if (!hash_allocate_mb(ctx.hash, hash_mb, out)) return false;
    set_position(ctx.position, ctx.storage, ctx.keys, START_FEN, out);
    return true;
}

void strong_release(StrongContext& ctx) { hash_release(ctx.hash); }
