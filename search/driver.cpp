// The search driver: a "go" search within its limits, iterative deepening,
// and the lines that report progress and the answer.
#include <chrono>
#include <cstdlib>
#include <sstream>

#ifdef _WIN32
#include <sys/timeb.h>
#endif

#include "search/search.h"

uint32_t now_ms() {
#ifdef _WIN32
    // The C run time's own wall clock: seconds since the epoch and the
    // millisecond part, read in one call.
    struct __timeb64 now;
    _ftime64(&now);
    const uint32_t seconds = uint32_t(now.time), millis = now.millitm;
#else
    using namespace std::chrono;
    const auto since_epoch = system_clock::now().time_since_epoch();
    const uint64_t ms = uint64_t(duration_cast<milliseconds>(since_epoch).count());
    const uint32_t seconds = uint32_t(ms / 1000), millis = uint32_t(ms % 1000);
#endif
    // Seconds (low 32 bits) times 1000 plus the millisecond part, wrapping.
    return seconds * 1000u + millis;
}

uint32_t elapsed_ms(const EngineContext& ctx) { return now_ms() - ctx.clock.start_ms; }

uint64_t reported_nodes(const SearchClock& clock) {
    // The count is kept modulo 2^64 so that the node-poll test sees the same
    // low bits as ever; read as signed, a lagging count is below zero.
    const int64_t nodes = int64_t(clock.nodes);
    return nodes < 0 ? 0 : uint64_t(nodes);
}

uint64_t nodes_per_second(const EngineContext& ctx) {
    const uint32_t elapsed = elapsed_ms(ctx);
    if (elapsed == 0) return 0;
    return reported_nodes(ctx.clock) / elapsed * 1000u;
}

void print_progress(const EngineContext& ctx, std::ostream& out) {
    out << "info nodes " << reported_nodes(ctx.clock) << std::endl;
    out << "info nps " << nodes_per_second(ctx) << std::endl;
    out << "info time " << elapsed_ms(ctx) << std::endl;
}

void format_score(std::ostream& out, int32_t score, uint32_t root_ply) {
    const int32_t magnitude = score < 0 ? -score : score;
    if (magnitude < MATE_BAND) {
        out << "cp " << score;
        return;
    }
    const int32_t plies = MATE_SCORE - magnitude - int32_t(root_ply);
    out << "mate " << (score < 0 ? "-" : "") << (plies / 2 + plies % 2);
}

void set_position(EngineContext& ctx, const std::string& fen) {
    set_position(ctx.position, ctx.storage, ctx.keys, fen, *ctx.out);
}

int32_t iterative_deepening(EngineContext& ctx, bool report, uint32_t max_depth,
                            uint32_t budget_ms, uint64_t node_limit) {
    SearchClock& clk = ctx.clock;
    clk.nodes = 0;
    clk.node_limit = node_limit;
    clk.node_entries = 0;
    clk.moves_made = 0;
    clk.start_ms = now_ms();
    clk.budget_ms = budget_ms;
    clk.stop = 0;
    clk.report = report ? 1 : 0;

    MoveStorage& st = ctx.storage;
    const uint32_t root = st.ply;
    hash_clear(ctx.hash);
    clear_history(ctx.history);
    clear_killers(ctx.killers);
    reset_pv(ctx.pv);
    ctx.pv.root_ply = root;
    // An empty root list after the search tells that the root never generated.
    clear_moves(st);

    // Deeper iterations could not fit in the ply storage above the root.
    const uint32_t depth_room = PLY_CAPACITY - 2 - root;
    int32_t score = 0;
    for (uint32_t depth = 1; depth <= max_depth && depth <= depth_room; ++depth) {
        ctx.pv.length[root] = root;
        score = alpha_beta(ctx, int(depth), true, -MATE_SCORE, MATE_SCORE, true, 0);
        if (clk.stop) break;
        set_prev_pv(ctx.pv, last_root_result(ctx.pv));
        if (depth >= 8 && clk.report) *ctx.out << "info hashfull " << hashfull(ctx.hash) << std::endl;
        if (std::abs(score) >= MATE_BAND) break;
    }
    return score;
}

// The answer when no root line was recorded (a "stop" before depth 1 finished,
// or no iteration at all): the first legal move of the root list, which the
// root left in its search order.
static const Move* first_legal_root_move(EngineContext& ctx) {
    Position& pos = ctx.position;
    MoveStorage& st = ctx.storage;
    if (current_list(st).empty()) {
        generate_moves(pos, ctx.move_lists, st);
        if (st.king_capture_flag) return nullptr;
    }
    const std::vector<MoveEntry>& list = current_list(st);
    for (const MoveEntry& e : list) {
        make_move(pos, st, ctx.keys, e.move);
        generate_moves(pos, ctx.move_lists, st);
        const bool legal = !st.king_capture_flag;
        unmake_move(pos, st, e.move);
        if (legal) return e.move;
    }
    return nullptr;
}

// The engine's own move goes through the same door as a GUI's, so that the
// game line and its limit are kept the same way.
static void play_own_move(EngineContext& ctx, const Move* move) {
    play_move(ctx.position, ctx.storage, ctx.move_lists, ctx.keys, word_of(*move), *ctx.out);
}

bool playable_position(const EngineContext& ctx) { return playable_position(ctx.position, ctx.move_lists); }

// The closing lines of a search: the best move is played on the engine's own
// position and announced. Every "go" gets exactly one "bestmove", even when the
// search found no line.
static void answer_search(EngineContext& ctx, std::ostream& out) {
    const Move* best = nullptr;
    if (!ctx.pv.root_results.empty()) best = first_move(ctx.pv.root_results.back());
    if (!best) {
        const Move* fallback = first_legal_root_move(ctx);
        if (!fallback) {
            out << "bestmove 0000" << std::endl;
            return;
        }
        play_own_move(ctx, fallback);
        move_text(*fallback, out << "bestmove ", PROMOTION_LOWER) << std::endl;
        return;
    }
    play_own_move(ctx, best);
    print_progress(ctx, out);
    out << "info hashfull " << hashfull(ctx.hash) << std::endl;
    move_text(*best, out << "bestmove ", PROMOTION_LOWER) << std::endl;
}

// "go infinite" keeps its answer until the interface ends the search, as the
// protocol asks, also when the search finished on its own (a mate, the depth
// limit, no legal move): a GUI that sends "stop" later still gets its answer.
static void hold_answer(EngineContext& ctx, const GoLimits& limits) {
    SearchClock& clk = ctx.clock;
    const StopCheck& check = ctx.stop_check;
    if (!limits.infinite || clk.input_ended_search || !check.poll) return;
    if (check.poll(check.state, true) == INPUT_QUIT) clk.quit = 1;
    clk.input_ended_search = 1;
}

int32_t think(EngineContext& ctx, const GoLimits& limits) {
    SearchClock& clk = ctx.clock;
    clk.until_stopped = limits.until_stopped ? 1 : 0;
    clk.input_ended_search = 0;
    clk.quit = 0;
    std::ostringstream answer;
    int32_t score = 0;
    if (playable_position(ctx)) {
        score = iterative_deepening(ctx, true, limits.max_depth, limits.budget_ms, limits.nodes);
        answer_search(ctx, answer);
    } else {
        answer << "bestmove 0000" << std::endl;
    }
    hold_answer(ctx, limits);
    *ctx.out << answer.str() << std::flush;
    return score;
}
