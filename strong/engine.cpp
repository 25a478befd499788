// corvane-strong's engine object: its making, its threads, a new game and
// the Chess960 switch.
#include "strong/engine.h"

#include <sstream>

#include "strong/options.h"
#include "strong/search_params.h"

namespace strong {

namespace {

uint32_t steady_clock_ms(void*) { return now_ms(); }

}  // namespace

void set_threads(Engine& engine, int threads) { pool_resize(engine.pool, engine, threads, *engine.io.out); }

void new_game(Engine& engine) {
    tt_clear(engine.shared.table);
    for (auto& w : engine.pool.workers) clear_heuristics(*w);
}

void set_chess960(Engine& engine, bool on) {
    const CastlingRules rules = on ? CASTLING_960 : CASTLING_STANDARD;
    if (castling_rules(engine) == rules) return;
    // The game's records point into the old lists: the position goes with them.
    build_move_lists(engine.shared.move_lists, rules);
    key_castling_rights(engine.shared.keys, on);
    // Killers and counter-moves go with the new game; the rest of what a
    // thread kept of its last search goes here.
    new_game(engine);
    for (auto& w : engine.pool.workers) forget_moves(*w);
    std::ostringstream ignored;
    set_position(engine.game.position, engine.game.storage, engine.shared.keys, START_FEN, ignored, rules);
    engine.game.fifty_before = engine.game.fifty_before_from = 0;
}

bool engine_init(Engine& engine, uint32_t hash_mb, std::ostream& out) {
    engine.io = Io{Timer{steady_clock_ms, nullptr}, Poll{nullptr, nullptr}, Report{nullptr, nullptr, nullptr}, &out};
    init_position(engine.game.position);
    init_storage(engine.game.storage);
    engine.game.fifty_before = engine.game.fifty_before_from = 0;
    build_move_lists(engine.shared.move_lists);
    init_keys(engine.shared.keys);
    engine.shared.table = Table{};
    set_strong_defaults(engine.shared.eval_params);
    engine.shared.tb = Tablebases{};
    // The program's own net; a damaged one (a build's fault) is said once
    // and leaves the hand-written evaluation.
    std::string net_error;
    engine.shared.net = embedded_net(net_error);
    if (!net_error.empty()) out << "info string the embedded net is refused: " << net_error << std::endl;
    engine.options = Options{};
    engine.options.progress_after_ms = SP_PROGRESS_AFTER_MS;
    // Each game of a weaker level differs from the last, as a person's would
    // (the clock too: some Windows run times give the same "random" device).
    engine.rng.seed(std::random_device{}() ^ now_ms());
    pool_close(engine.pool);
    set_option_defaults(engine);
    if (!tt_allocate_mb(engine.shared.table, hash_mb, out)) return false;
    set_position(engine.game.position, engine.game.storage, engine.shared.keys, START_FEN, out);
    return true;
}

void engine_release(Engine& engine) {
    pool_close(engine.pool);
    tt_release(engine.shared.table);
}

}  // namespace strong
