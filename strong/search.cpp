// corvane-strong's search: iterative deepening with aspiration windows over a
// principal-variation search, and a capture search below it, on every thread
// at once. The threads share only the table (and the stop flag): each one
// searches the root on its own board with its own stack, killers and
// histories, and what one finds reaches the others through the table. The
// main thread keeps the clock, hears the interface, reports and answers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

#include "strong/strong.h"

namespace {

// ---- Scores ----

// Mate scores: being mated at absolute ply p scores p - MATE_SCORE (the
// classic scale, which the table knows).
inline int32_t mated_at(uint32_t ply) { return int32_t(ply) - MATE_SCORE; }
inline bool is_mate_score(int32_t score) { return score >= MATE_BAND || score <= -MATE_BAND; }

int side_index(int colour) { return colour == BLACK ? 1 : 0; }

// Late-move reductions by depth and move number: deeper and later reduce more.
struct ReductionTable {
    int8_t r[SP_LMR_TABLE][SP_LMR_TABLE];
    ReductionTable() : r() {
        for (int d = 1; d < SP_LMR_TABLE; ++d)
            for (int m = 1; m < SP_LMR_TABLE; ++m)
                r[d][m] = int8_t(SP_LMR_BASE_CENTI / 100.0 +
                                 std::log(double(d)) * std::log(double(m)) / (SP_LMR_DIVISOR_CENTI / 100.0));
    }
};
#ifdef CORVANE_TUNABLE
// Its numbers may change between searches: rebuilt when they do.
ReductionTable& reduction_table() {
    static ReductionTable table;
    return table;
}
const ReductionTable& reductions() { return reduction_table(); }
#else
const ReductionTable& reductions() {
    static const ReductionTable table;
    return table;
}
#endif

// ---- The clock ----

inline uint32_t clock_now(const StrongContext& ctx) { return ctx.timer.now(ctx.timer.state); }
inline uint32_t elapsed(const StrongContext& ctx) { return clock_now(ctx) - ctx.start_ms; }

inline bool stopped(const StrongContext& ctx) { return ctx.stop.load(std::memory_order_relaxed); }
inline void stop_all(StrongContext& ctx) { ctx.stop.store(true, std::memory_order_relaxed); }

bool solo(const StrongContext& ctx) { return ctx.searching_threads == 1; }

uint64_t total_nodes(const StrongContext& ctx, const StrongWorker& asking) {
    uint64_t sum = asking.nodes;
    for (int i = 0; i < ctx.searching_threads; ++i)
        if (ctx.workers[size_t(i)].get() != &asking) sum += ctx.workers[size_t(i)]->shared_nodes.load(std::memory_order_relaxed);
    return sum;
}

uint64_t total_tb_hits(const StrongContext& ctx) {
    uint64_t sum = 0;
    for (int i = 0; i < ctx.searching_threads; ++i) sum += ctx.workers[size_t(i)]->tb_hits.load(std::memory_order_relaxed);
    return sum;
}

// Every thread looks at the node limit; the main thread alone at the time
// and the interface.
void poll(StrongWorker& w) {
    StrongContext& ctx = *w.ctx;
    w.shared_nodes.store(w.nodes, std::memory_order_relaxed);
    const StrongLimits& lim = ctx.limits;
    if (lim.nodes && total_nodes(ctx, w) >= lim.nodes) stop_all(ctx);
    if (w.index != 0) return;
    if (lim.time.hard_ms && elapsed(ctx) >= lim.time.hard_ms) stop_all(ctx);
    if (ctx.poll.poll && !ctx.input_stop) {
        const StrongEvent event = ctx.poll.poll(ctx.poll.state);
        const bool own_limit = lim.depth || lim.nodes || lim.time.hard_ms || lim.mate;
        // The end of input ends only a search that nothing else would end: a
        // script may pipe "go depth 8" and close its end before the answer.
        if (event == STRONG_EVENT_STOP || event == STRONG_EVENT_QUIT ||
            (event == STRONG_EVENT_ENDED && (!own_limit || lim.infinite))) {
            stop_all(ctx);
            ctx.input_stop = true;
            if (event == STRONG_EVENT_QUIT) ctx.quit = true;
        }
        if (event == STRONG_EVENT_ENDED && own_limit && !lim.infinite) ctx.poll.poll = nullptr;
    }
}

inline void count_node(StrongWorker& w) {
    // The node limit is met exactly on one thread, not at the next poll: "go
    // nodes" is how scripts and testers make searches repeatable.
    const uint64_t nodes = ++w.nodes;
    if (nodes % SP_POLL_INTERVAL == 0 || (nodes == w.ctx->limits.nodes && solo(*w.ctx))) poll(w);
}

// ---- Position facts ----

inline bool is_capture(const Position& pos, const Move* move) {
    return move->en_passant_victim || (pos.opponent_occupancy & move->to->mask);
}

inline int victim_type(const Position& pos, const Move* move) {
    if (move->en_passant_victim) return PAWN;
    const Piece* p = pos.board[square_index(*move->to)].piece;
    return p ? (p->code & TYPE_MASK) : 0;
}

inline int mover_code(const Position& pos, const Move* move) {
    return pos.board[square_index(*move->from)].piece->code;
}

// A capture history entry: the capturing piece, its target and the victim's
// type (none for a promotion that takes nothing).
inline int capture_index(int code, const Square* to, int victim) {
    return (((code & TYPE_MASK) - 1 + ((code & COLOUR_MASK) == BLACK ? 6 : 0)) * 64 + square_index(*to)) * 7 + victim;
}

// A piece of either colour on a square, as a continuation row or column.
inline int continuation_index(int code, const Square* to) {
    return ((code & TYPE_MASK) - 1 + ((code & COLOUR_MASK) == BLACK ? 6 : 0)) * 64 + square_index(*to);
}

// A repetition of any earlier position since the last irreversible move, or
// fifty moves without one: a draw for the search.
bool is_draw(const StrongWorker& w) {
    const MoveStorage& st = w.storage;
    if (reversible_plies(*w.ctx, st) >= 100) return true;
    return is_repetition(st);
}

inline bool side_in_check(const StrongWorker& w) { return in_check(w.position, w.ctx->move_lists); }

// ---- The door: every move the search makes and takes back ----
//
// do_move makes the move, fetches the table's bucket for the node it leads
// to, keeps the move only when it leaves the mover's king unattacked (a
// castling king: nor crossing an attacked square), and, for the main search,
// writes the stack entry of the ply (the move, its mover and its
// continuation row) that the node below reads. The capture search leaves the
// entry as the main search left it: its children's evasions read the last
// main-search move of the ply, and that is what the engine has always done.
// A quiet move that only a check could save (futility) is made to see
// whether it checks, and taken back at once when it does not: its entry is
// never written. undo_move takes any made move back; the null move has its
// own pair. Nothing else in the search changes the board.
enum DoMode {
    DO_RECORD,          // the stack entry written
    DO_RECORD_CHECKED,  // the same, and whether the move gives check
    DO_IF_CHECK,        // kept only when it gives check (then as DO_RECORD_CHECKED)
    DO_UNRECORDED,      // the stack entry left alone: the capture search, the reply look-up
};
enum DoResult {
    DO_ILLEGAL,  // not legal: the board as it was
    DO_FUTILE,   // legal, gives no check, taken back (DO_IF_CHECK only)
    DO_MADE,     // on the board: undo_move takes it back
};

inline DoResult do_move(StrongWorker& w, const Move* move, int ply, DoMode mode, bool& gives_check) {
    Position& pos = w.position;
    const MoveTable& lists = w.ctx->move_lists;
    const int mover = pos.side_to_move;
    const int code = mover_code(pos, move);
    make_move(pos, w.storage, w.ctx->keys, move);
    // Fetched while legality is settled: the node below probes it first.
    tt_prefetch(w.ctx->table, current_record(w.storage).key);
    const bool illegal =
        move->castle ? reply_captures_king(pos, lists, w.storage) : king_attacked(pos, lists, mover);
    if (illegal) {
        unmake_move(pos, w.storage, move);
        return DO_ILLEGAL;
    }
    gives_check = mode == DO_RECORD_CHECKED || mode == DO_IF_CHECK ? side_in_check(w) : false;
    if (mode == DO_IF_CHECK && !gives_check) {
        unmake_move(pos, w.storage, move);
        return DO_FUTILE;
    }
    if (mode != DO_UNRECORDED) {
        StackEntry& entry = w.stack[ply];
        entry.move = move;
        entry.moved_code = code;
        entry.continuation =
            w.ctx->features.continuation ? &w.continuation[size_t(continuation_index(code, move->to))] : nullptr;
    }
    return DO_MADE;
}

inline bool do_move(StrongWorker& w, const Move* move, int ply, DoMode mode) {
    bool gives_check;
    return do_move(w, move, ply, mode, gives_check) == DO_MADE;
}

inline void undo_move(StrongWorker& w, const Move* move) { unmake_move(w.position, w.storage, move); }

// A pass: the stack entry says so (no move, no continuation row), so that
// the node below reads no counter-move or continuation after it.
inline void do_null_move(StrongWorker& w, int ply) {
    w.stack[ply].move = nullptr;
    w.stack[ply].continuation = nullptr;
    make_null_move(w.position, w.storage, w.ctx->keys);
}

inline void undo_null_move(StrongWorker& w) { unmake_null_move(w.position, w.storage); }

inline int32_t evaluate_here(const StrongWorker& w) { return strong_evaluate(w.position, w.ctx->strong_params); }

// ---- The table ----

// The node's static evaluation goes with its result (TT_NO_EVAL: none, as
// in check), so that the next visit need not evaluate again.
void table_save(StrongWorker& w, int32_t value, int depth, const Move* move, int bound, int32_t static_eval) {
    tt_store(w.ctx->table, current_record(w.storage).key, w.storage.ply, value, depth,
             move_index(w.ctx->move_lists, move), bound, static_eval);
}

// The static evaluation of the node, from its table entry when that holds one.
inline int32_t static_eval_here(const StrongWorker& w, bool found, const TableHit& hit) {
    return found && hit.static_eval != TT_NO_EVAL ? hit.static_eval : evaluate_here(w);
}

inline int32_t corrected_eval(int32_t eval, bool found, const TableHit& hit) {
    return found ? table_corrected_eval(eval, hit) : eval;
}

// ---- Correction history ----

inline int32_t& correction_entry(StrongWorker& w) {
    const Position& pos = w.position;
    const uint64_t pawns = (pos.code_squares[WHITE | PAWN] * 0x9E3779B97F4A7C15ull) ^
                           (pos.code_squares[BLACK | PAWN] * 0xC2B2AE3D27D4EB4Full);
    return w.heuristics.correction[side_index(pos.side_to_move)][pawns >> (64 - STRONG_CORRECTION_BITS)];
}

// The static evaluation moved by what searches found against it with these
// pawns, kept off the band of decisive scores.
inline int32_t history_corrected(StrongWorker& w, int32_t raw_eval) {
    if (!w.ctx->features.correction) return raw_eval;
    return std::clamp(raw_eval + correction_entry(w) / SP_CORRECTION_GRAIN, -STRONG_TB_BAND + 1, STRONG_TB_BAND - 1);
}

// Pulls the entry toward the search's result less the raw evaluation, more
// so the deeper the search.
void update_correction(StrongWorker& w, int depth, int32_t result, int32_t raw_eval) {
    int32_t& entry = correction_entry(w);
    const int32_t weight = std::min(depth + 1, SP_CORRECTION_MAX_WEIGHT);
    const int32_t limit = SP_CORRECTION_LIMIT * SP_CORRECTION_GRAIN;
    const int32_t target = std::clamp(result - raw_eval, -SP_CORRECTION_LIMIT, SP_CORRECTION_LIMIT) * SP_CORRECTION_GRAIN;
    entry = std::clamp((entry * (SP_CORRECTION_SCALE - weight) + target * weight) / SP_CORRECTION_SCALE, -limit, limit);
}

// ---- Ordering ----

void score_moves(StrongWorker& w, std::vector<MoveEntry>& list, const Move* table_move, int ply) {
    const Position& pos = w.position;
    const StrongContext& ctx = *w.ctx;
    const StrongHeuristics& h = w.heuristics;
    const int side = side_index(pos.side_to_move);
    const StackEntry* previous = ply > 0 ? &w.stack[ply - 1] : nullptr;
    const Move* counter = previous && previous->move
                              ? h.counter[previous->moved_code * 64 + square_index(*previous->move->to)]
                              : nullptr;
    const ContinuationRow* one_back = previous ? previous->continuation : nullptr;
    const ContinuationRow* two_back = ply > 1 ? w.stack[ply - 2].continuation : nullptr;
    for (MoveEntry& e : list) {
        const Move* m = e.move;
        if (m == table_move) {
            e.score = SP_ORDER_TABLE_MOVE;
        } else if (is_capture(pos, m) || m->promotion) {
            const int victim = victim_type(pos, m), attacker = mover_code(pos, m) & TYPE_MASK;
            const int32_t mvv_lva =
                SP_ORDER_VALUE[victim] * SP_MVV_WEIGHT - SP_ORDER_VALUE[attacker] / SP_MVV_WEIGHT + SP_ORDER_VALUE[m->promotion];
            const bool losing = ctx.features.see &&
                                SP_ORDER_VALUE[victim] + SP_ORDER_VALUE[m->promotion] < SP_ORDER_VALUE[attacker] &&
                                !see_at_least(pos, ctx.move_lists, m, SP_SEE_VALUE, 0);
            e.score = (losing ? SP_ORDER_BAD_CAPTURE : SP_ORDER_GOOD_CAPTURE) + mvv_lva;
            if (ctx.features.capture_history)
                e.score += h.capture[capture_index(mover_code(pos, m), m->to, victim)] / SP_CAPTURE_HISTORY_DIVISOR;
        } else if (!ctx.features.heuristics) {
            e.score = 0;
        } else if (m == h.killers[ply][0]) {
            e.score = SP_ORDER_KILLER + 1;
        } else if (m == h.killers[ply][1]) {
            e.score = SP_ORDER_KILLER;
        } else if (m == counter) {
            e.score = SP_ORDER_COUNTER;
        } else {
            e.score = h.history[side][square_index(*m->from) * 64 + square_index(*m->to)];
            if (one_back || two_back) {
                const int column = continuation_index(mover_code(pos, m), m->to);
                if (one_back) e.score += (*one_back)[column];
                if (two_back) e.score += (*two_back)[column];
            }
        }
    }
}

// The best-scored entry from index i on, moved to i.
inline const Move* pick(std::vector<MoveEntry>& list, size_t i) {
    size_t best = i;
    for (size_t j = i + 1; j < list.size(); ++j)
        if (list[j].score > list[best].score) best = j;
    std::swap(list[i], list[best]);
    return list[i].move;
}

// Where a node's move loop stands (MovePicker::stage).
enum MoveStage {
    STAGE_TABLE_MOVE,     // the table move, before anything is generated
    STAGE_CAPTURES,       // the captures to be generated
    STAGE_GOOD_CAPTURES,  // the captures that do not lose, being searched
    STAGE_ALL,            // every move to be generated
    STAGE_REST,           // every move but those searched before
    STAGE_ALL_LISTED,     // every move (the root's, or without stages)
};

// next_move's work, here so that the search's move loop has it inlined: called
// once for every move searched, the call cost 1.5 % of the bench's instructions.
inline const Move* draw_move(StrongWorker& w, MovePicker& p, int ply, int32_t& order) {
    const Position& pos = w.position;
    std::vector<MoveEntry>& list = current_list(w.storage);
    if (p.stage == STAGE_TABLE_MOVE) {
        p.stage = STAGE_CAPTURES;
        order = SP_ORDER_TABLE_MOVE;
        return p.table_move;
    }
    if (p.stage == STAGE_CAPTURES) {
        generate_captures(pos, w.ctx->move_lists, w.storage);
        score_moves(w, list, p.table_move, ply);
        p.stage = STAGE_GOOD_CAPTURES;
        p.next = 0;
    }
    if (p.stage == STAGE_GOOD_CAPTURES) {
        while (p.next < list.size()) {
            const Move* move = pick(list, p.next);
            order = list[p.next++].score;
            if (order < SP_CAPTURE_SEARCH_FLOOR) break;  // a losing capture: in its place below
            if (move != p.table_move || !p.table_first) return move;
        }
        p.stage = STAGE_ALL;
    }
    if (p.stage == STAGE_ALL) {
        generate_moves(pos, w.ctx->move_lists, w.storage);
        score_moves(w, list, p.table_move, ply);
        p.stage = p.staged ? STAGE_REST : STAGE_ALL_LISTED;
        p.next = 0;
    }
    while (p.next < list.size()) {
        const Move* move = pick(list, p.next);
        order = list[p.next++].score;
        // The captures onto a piece that do not lose (and the table move
        // among them) were searched in their stage; en passant, onto an
        // empty square, was not.
        if (p.stage == STAGE_REST &&
            ((move == p.table_move && p.table_first) ||
             (order >= SP_CAPTURE_SEARCH_FLOOR && (move->to->mask & pos.opponent_occupancy))))
            continue;
        return move;
    }
    return nullptr;
}

}  // namespace

MovePicker start_moves(StrongWorker& w, const Move* table_move, const Move* excluded, bool root) {
    MovePicker p;
    p.table_move = table_move;
    p.staged = w.ctx->features.staged && !root;
    p.table_first = p.staged && table_move && table_move != excluded &&
                    generates_move(w.position, w.ctx->move_lists, w.storage, table_move);
    p.stage = p.table_first ? STAGE_TABLE_MOVE : p.staged ? STAGE_CAPTURES : STAGE_ALL;
    p.next = 0;
    return p;
}

const Move* next_move(StrongWorker& w, MovePicker& p, int ply, int32_t& order) {
    return draw_move(w, p, ply, order);
}

namespace {

// Pulls a history value toward the bonus's sign, less so the larger it is.
inline void nudge_history(int32_t& value, int32_t bonus) {
    value += bonus - value * std::abs(bonus) / SP_HISTORY_MAX;
}
// The same for a continuation entry: the pull keeps it within the history's
// bound, which 16 bits hold.
inline void nudge_history(int16_t& value, int32_t bonus) {
    int32_t wide = value;
    nudge_history(wide, bonus);
    value = int16_t(wide);
}

// The continuation entries of a quiet move after the moves one and two plies
// back, when those were moves (not a pass, not above the root).
void nudge_continuation(StrongWorker& w, int ply, const Move* move, int32_t bonus) {
    const int column = continuation_index(mover_code(w.position, move), move->to);
    if (ply > 0 && w.stack[ply - 1].continuation) nudge_history((*w.stack[ply - 1].continuation)[column], bonus);
    if (ply > 1 && w.stack[ply - 2].continuation) nudge_history((*w.stack[ply - 2].continuation)[column], bonus);
}

void reward_quiet(StrongWorker& w, const Move* best, const Move* const* tried, int tried_count, int depth, int ply) {
    StrongHeuristics& h = w.heuristics;
    const int side = side_index(w.position.side_to_move);
    const int32_t bonus =
        std::min(depth * depth * SP_HISTORY_BONUS_SQUARE + depth * SP_HISTORY_BONUS_LINEAR, SP_HISTORY_BONUS_MAX);
    nudge_history(h.history[side][square_index(*best->from) * 64 + square_index(*best->to)], bonus);
    if (w.ctx->features.continuation) nudge_continuation(w, ply, best, bonus);
    for (int i = 0; i < tried_count; ++i) {
        if (tried[i] == best) continue;
        nudge_history(h.history[side][square_index(*tried[i]->from) * 64 + square_index(*tried[i]->to)], -bonus);
        if (w.ctx->features.continuation) nudge_continuation(w, ply, tried[i], -bonus);
    }
    if (h.killers[ply][0] != best) {
        h.killers[ply][1] = h.killers[ply][0];
        h.killers[ply][0] = best;
    }
    if (ply > 0 && w.stack[ply - 1].move) {
        const StackEntry& previous = w.stack[ply - 1];
        h.counter[previous.moved_code * 64 + square_index(*previous.move->to)] = best;
    }
}

// At a cutoff: the capture that made it (none, -1, for a quiet move) gains,
// and every capture tried before it loses.
void reward_captures(StrongWorker& w, int best, const int* tried, int tried_count, int depth) {
    int32_t* capture = w.heuristics.capture;
    const int32_t bonus =
        std::min(depth * depth * SP_HISTORY_BONUS_SQUARE + depth * SP_HISTORY_BONUS_LINEAR, SP_HISTORY_BONUS_MAX);
    if (best >= 0) nudge_history(capture[best], bonus);
    for (int i = 0; i < tried_count; ++i)
        if (tried[i] != best) nudge_history(capture[tried[i]], -bonus);
}

void extend_line(StrongWorker& w, int ply, const Move* move) {
    w.pv[ply][ply] = move;
    for (int i = ply + 1; i < w.pv_length[ply + 1]; ++i) w.pv[ply][i] = w.pv[ply + 1][i];
    w.pv_length[ply] = std::max(w.pv_length[ply + 1], ply + 1);
}

void count_root_nodes(StrongWorker& w, const Move* move, uint64_t nodes) {
    for (auto& entry : w.root_nodes)
        if (entry.first == move) {
            entry.second += nodes;
            return;
        }
    w.root_nodes.emplace_back(move, nodes);
}

// "go searchmoves" names the root moves to search; the earlier lines of a
// MultiPV depth take theirs out of the next line's search.
bool searched_at_root(const StrongWorker& w, const Move* move) {
    const std::vector<const Move*>& allowed = w.ctx->limits.searchmoves;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), move) == allowed.end()) return false;
    return std::find(w.root_excluded.begin(), w.root_excluded.end(), move) == w.root_excluded.end();
}

// ---- The capture search ----

int32_t capture_search(StrongWorker& w, int32_t alpha, int32_t beta, int ply) {
    w.pv_length[ply] = ply;
    if (stopped(*w.ctx)) return 0;  // a re-search after the stop is not a node
    count_node(w);
    if (stopped(*w.ctx)) return 0;
    w.seldepth = std::max(w.seldepth, ply);
    Position& pos = w.position;
    MoveStorage& st = w.storage;
    const StrongContext& ctx = *w.ctx;
    if (ply >= STRONG_MAX_PLY || st.ply + 2 >= PLY_CAPACITY) return evaluate_here(w);

    // The table answers here too: a bound that settles the window ends the
    // node, and its move is tried first.
    TableHit hit;
    const bool found = ctx.features.table_in_captures && tt_probe(ctx.table, current_record(st).key, st.ply, hit);
    if (found && (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.value >= beta) ||
                  (hit.bound == BOUND_UPPER && hit.value <= alpha)))
        return hit.value;
    const Move* table_move = found ? move_at(ctx.move_lists, hit.move) : nullptr;

    const bool in_check_now = side_in_check(w);
    const Move* best_move = nullptr;
    int32_t best = -STRONG_INFINITE, stand_pat = 0, raw_eval = TT_NO_EVAL;
    if (in_check_now) {
        generate_moves(pos, ctx.move_lists, st);
    } else {
        raw_eval = static_eval_here(w, found, hit);
        const int32_t adjusted = history_corrected(w, raw_eval);
        stand_pat = ctx.features.table_eval ? corrected_eval(adjusted, found, hit) : adjusted;
        if (stand_pat >= beta) {
            if (ctx.features.table_in_captures && !found)
                table_save(w, stand_pat, SP_CAPTURE_SEARCH_DEPTH, nullptr, BOUND_LOWER, raw_eval);
            return stand_pat;
        }
        if (stand_pat > alpha) alpha = stand_pat;
        best = stand_pat;
        generate_captures(pos, ctx.move_lists, st);
    }
    std::vector<MoveEntry>& list = current_list(st);
    score_moves(w, list, table_move, ply);
    int legal = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Move* move = pick(list, i);
        if (!in_check_now) {
            // Captures that lose material, or cannot lift the score near
            // alpha even when they win their victim, are not tried.
            if (ctx.features.see && list[i].score < SP_CAPTURE_SEARCH_FLOOR) continue;
            if (!move->promotion && stand_pat + SP_ORDER_VALUE[victim_type(pos, move)] + SP_DELTA_MARGIN <= alpha)
                continue;
        }
        if (!do_move(w, move, ply, DO_UNRECORDED)) continue;
        ++legal;
        const int32_t score = -capture_search(w, -beta, -alpha, ply + 1);
        undo_move(w, move);
        if (stopped(ctx)) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                alpha = score;
                best_move = move;
                extend_line(w, ply, move);
                if (alpha >= beta) break;
            }
        }
    }
    if (in_check_now && legal == 0) return mated_at(st.ply);
    // Bounds only: an exact entry would replace the same position's deeper
    // one of the main search.
    if (ctx.features.table_in_captures)
        table_save(w, best, SP_CAPTURE_SEARCH_DEPTH, best_move, best >= beta ? BOUND_LOWER : BOUND_UPPER, raw_eval);
    return best;
}

// ---- The main search ----

// pv_node: a node inside the window (beta > alpha + 1), searched for its
// exact score; elsewhere a null window proves a bound. null_allowed: the
// parent did not pass, so this node may.
int32_t search(StrongWorker& w, int depth, int32_t alpha, int32_t beta, int ply, bool pv_node, bool null_allowed) {
    if (depth <= 0) {
        // Checked where the main search hands a node over: inside the
        // capture search only a check's evasions can be reversible.
        if (w.ctx->features.horizon_draws && ply > 0 && is_draw(w)) {
            w.pv_length[ply] = ply;
            return 0;
        }
        return capture_search(w, alpha, beta, ply);
    }
    w.pv_length[ply] = ply;
    StrongContext& ctx = *w.ctx;
    if (stopped(ctx)) return 0;
    count_node(w);
    if (stopped(ctx)) return 0;
    Position& pos = w.position;
    MoveStorage& st = w.storage;
    const bool root = ply == 0;
    w.seldepth = std::max(w.seldepth, ply);

    if (!root) {
        if (is_draw(w)) return 0;
        if (ply >= STRONG_MAX_PLY || st.ply + 2 >= PLY_CAPACITY) return evaluate_here(w);
        // Mate-distance pruning: no line from here can beat a mate already
        // found nearer the root.
        alpha = std::max(alpha, mated_at(st.ply));
        beta = std::min(beta, -mated_at(st.ply + 1));
        if (alpha >= beta) return alpha;
    }

    // A search of this node without its table move (to see whether that
    // move is the only good one) shares the node's key: it must neither take
    // the table's answer nor leave its own in the table.
    const Move* excluded = w.stack[ply].excluded;
    TableHit hit;
    const bool found = tt_probe(ctx.table, current_record(st).key, st.ply, hit);
    const Move* table_move = found ? move_at(ctx.move_lists, hit.move) : nullptr;
    if (found && !pv_node && !excluded && hit.depth >= depth &&
        (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.value >= beta) ||
         (hit.bound == BOUND_UPPER && hit.value <= alpha)))
        return hit.value;

    // The tablebases, right after a capture or pawn move (not a null move):
    // a result for the position whatever the game before it.
    const int32_t original_alpha = alpha;
    int32_t best = -STRONG_INFINITE, max_value = STRONG_INFINITE;
    const int tb_men = tb_probe_men(ctx.tb);
    if (tb_men && !root && !excluded && st.records[st.ply].first_repeatable_ply == st.ply && w.stack[ply - 1].move) {
        const int men = __builtin_popcountll(pos.own_occupancy | pos.opponent_occupancy);
        if (men <= tb_men && (men < tb_men || depth >= ctx.tb.probe_depth) && tb_probe_allowed(pos)) {
            const int wdl = tb_probe_wdl_here(pos, st);
            if (wdl != TB_PROBE_FAILED) {
                w.tb_hits.store(w.tb_hits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                // Without the fifty-move rule a cursed win is a win; with
                // it, a draw a hair better than a dead one.
                const int draw_margin = ctx.tb.rule50 ? 1 : 0;
                const int signed_wdl = wdl - TB_RESULT_DRAW;
                const int32_t value = signed_wdl > draw_margin    ? STRONG_TB_WIN - int32_t(st.ply)
                                      : signed_wdl < -draw_margin ? -STRONG_TB_WIN + int32_t(st.ply)
                                                                  : int32_t(signed_wdl);
                const int bound = signed_wdl > draw_margin    ? BOUND_LOWER
                                  : signed_wdl < -draw_margin ? BOUND_UPPER
                                                              : BOUND_EXACT;
                if (bound == BOUND_EXACT || (bound == BOUND_LOWER && value >= beta) ||
                    (bound == BOUND_UPPER && value <= alpha)) {
                    table_save(w, value, std::min(depth + SP_TB_DEPTH_BONUS, STRONG_MAX_PLY - 1), nullptr, bound,
                               TT_NO_EVAL);
                    return value;
                }
                // Inside the window a PV node still searches, for the line;
                // its score is held to the tables' side of it.
                if (pv_node) {
                    if (bound == BOUND_LOWER) {
                        best = value;
                        alpha = std::max(alpha, value);
                    } else {
                        max_value = value;
                    }
                }
            }
        }
    }

    const bool in_check_now = side_in_check(w);
    if (in_check_now && ctx.features.check_extension) ++depth;
    // The raw evaluation is the one the table keeps and the one compared
    // with two plies before (improving); the pruning may read it corrected.
    const int32_t raw_eval = in_check_now ? -STRONG_INFINITE : static_eval_here(w, found, hit);
    const int32_t adjusted = in_check_now ? raw_eval : history_corrected(w, raw_eval);
    const int32_t eval =
        ctx.features.table_eval && !in_check_now && !excluded ? corrected_eval(adjusted, found, hit) : adjusted;
    const int32_t stored_eval = in_check_now ? TT_NO_EVAL : raw_eval;
    w.stack[ply].static_eval = raw_eval;
    w.stack[ply].in_check = in_check_now;
    const bool improving =
        ctx.features.improving && ply >= 2 && !in_check_now && raw_eval > w.stack[ply - 2].static_eval;

    // Internal iterative reduction: a node the table knows no move for is
    // searched a ply less; without a first move to trust its order is poor,
    // and the shallower search leaves one for the next visit.
    if (ctx.features.iir && !root && !excluded && !table_move && depth >= SP_IIR_DEPTH) --depth;

    if (!pv_node && !in_check_now) {
        // Reverse futility: far above beta with little depth left.
        if (ctx.features.pruning && depth <= SP_RFP_DEPTH && eval - SP_RFP_MARGIN * (depth - improving) >= beta &&
            !is_decisive_score(beta))
            return eval;
        // Razoring: so far below alpha with little depth left that only a
        // capture could help; when the capture search cannot reach alpha
        // either, the node fails low.
        if (ctx.features.razoring && !excluded && depth <= SP_RAZOR_DEPTH && !is_decisive_score(alpha) &&
            eval + SP_RAZOR_MARGIN * depth <= alpha) {
            const int32_t score = capture_search(w, alpha, alpha + 1, ply);
            if (stopped(ctx)) return 0;
            if (score <= alpha) return score;
            w.pv_length[ply] = ply;
        }
        // Null move: even passing keeps the score above beta.
        if (ctx.features.null_move && null_allowed && !excluded && depth >= SP_NULL_MIN_DEPTH && eval >= beta &&
            !only_king_and_pawns(pos)) {
            const int r = SP_NULL_BASE_REDUCTION + depth / SP_NULL_DEPTH_DIVISOR +
                          std::min(SP_NULL_EVAL_MAX, int((eval - beta) / SP_NULL_EVAL_DIVISOR));
            do_null_move(w, ply);
            const int32_t score = -search(w, depth - 1 - r, -beta, -beta + 1, ply + 1, false, false);
            undo_null_move(w);
            if (stopped(ctx)) return 0;
            if (score >= beta) return is_decisive_score(score) ? beta : score;
        }
        // ProbCut: a good capture whose reduced search beats beta by a
        // margin would very likely beat beta at full depth. Not when the
        // table already holds a deep enough result below the raised beta.
        const int32_t probcut_beta = beta + SP_PROBCUT_MARGIN;
        if (ctx.features.probcut && !excluded && depth >= SP_PROBCUT_DEPTH && !is_decisive_score(beta) &&
            !(found && hit.depth >= depth - SP_PROBCUT_REDUCTION + 1 && hit.value < probcut_beta)) {
            generate_captures(pos, ctx.move_lists, st);
            std::vector<MoveEntry>& captures = current_list(st);
            score_moves(w, captures, table_move, ply);
            for (size_t i = 0; i < captures.size(); ++i) {
                const Move* move = pick(captures, i);
                if (!see_at_least(pos, ctx.move_lists, move, SP_SEE_VALUE, probcut_beta - eval)) continue;
                if (!do_move(w, move, ply, DO_RECORD)) continue;
                // The capture search first: it is cheap, and rules most out.
                int32_t score = -capture_search(w, -probcut_beta, -probcut_beta + 1, ply + 1);
                if (score >= probcut_beta)
                    score = -search(w, depth - SP_PROBCUT_REDUCTION, -probcut_beta, -probcut_beta + 1, ply + 1, false,
                                    true);
                undo_move(w, move);
                if (stopped(ctx)) return 0;
                if (score >= probcut_beta) {
                    table_save(w, score, depth - SP_PROBCUT_REDUCTION + 1, move, BOUND_LOWER, stored_eval);
                    return score;
                }
            }
            w.pv_length[ply] = ply;
        }
    }

    // Singular extension: when every other move falls well short of the
    // table move's score, that move is searched a ply deeper; when even
    // without it the search beats beta, several moves would, and the node is
    // cut (multi-cut); when the table move alone beat beta but others come
    // close, it is searched a ply less. Done before this node's moves are
    // generated: the search without the table move fills the same ply's list.
    int table_move_extension = 0;
    if (ctx.features.singular && !root && table_move && !excluded && depth >= SP_SINGULAR_DEPTH &&
        hit.depth >= depth - SP_SINGULAR_TABLE_DEPTH && hit.bound != BOUND_UPPER && !is_decisive_score(hit.value) &&
        ply < 2 * w.iteration_depth) {
        const int32_t singular_beta = hit.value - SP_SINGULAR_MARGIN * depth;
        w.stack[ply].excluded = table_move;
        const int32_t score = search(w, (depth - 1) / 2, singular_beta - 1, singular_beta, ply, false, false);
        w.stack[ply].excluded = nullptr;
        if (stopped(ctx)) return 0;
        if (score < singular_beta)
            table_move_extension = 1;
        else if (singular_beta >= beta)
            return singular_beta;
        else if (hit.value >= beta)
            table_move_extension = -1;
        w.pv_length[ply] = ply;
    }

    MovePicker picker = start_moves(w, table_move, excluded, root);
    const Move* best_move = nullptr;
    const Move* quiets[SP_HISTORY_MALUS_MOVES];
    int captures[SP_HISTORY_MALUS_MOVES];  // capture_index of the captures tried
    int quiet_count = 0, capture_count = 0, legal = 0;
    const int lmp_limit = (SP_LMP_BASE + depth * depth) / (improving ? 1 : 2);
    const bool table_capture = ctx.features.table_capture && table_move && is_capture(pos, table_move);
    for (;;) {
        int32_t order = 0;
        const Move* move = draw_move(w, picker, ply, order);
        if (!move) break;
        if (root && !searched_at_root(w, move)) continue;
        if (move == excluded) continue;
        const bool quiet = !is_capture(pos, move) && !move->promotion;
        const bool may_prune = !root && !in_check_now && best > -MATE_BAND;
        if (may_prune && ctx.features.pruning && quiet && depth <= SP_LMP_DEPTH && quiet_count >= lmp_limit) continue;
        // History pruning: a quiet move (not a killer, the counter-move or
        // the table move) whose record here, with its continuations, is
        // poor enough for the depth left.
        if (may_prune && ctx.features.history_pruning && quiet && depth <= SP_HISTORY_PRUNE_DEPTH &&
            order < SP_ORDER_COUNTER && order < -SP_HISTORY_PRUNE_MARGIN * depth)
            continue;
        if (may_prune && ctx.features.see && !quiet && order < 0 && depth <= SP_SEE_PRUNE_DEPTH &&
            !see_at_least(pos, ctx.move_lists, move, SP_SEE_VALUE, -SP_SEE_PRUNE_MARGIN * depth))
            continue;
        const int code = mover_code(pos, move);
        const int capture_at = quiet ? -1 : capture_index(code, move->to, victim_type(pos, move));
        // Futility: a quiet move that gives no check cannot lift a hopeless
        // static score to alpha with this little depth left.
        const bool futile = may_prune && ctx.features.pruning && quiet && depth <= SP_FUTILITY_DEPTH &&
                            eval + SP_FUTILITY_BASE + SP_FUTILITY_MARGIN * depth <= alpha;
        bool gives_check = false;
        const DoResult made = do_move(w, move, ply, futile ? DO_IF_CHECK : DO_RECORD_CHECKED, gives_check);
        if (made == DO_ILLEGAL) continue;
        ++legal;
        if (made == DO_FUTILE) continue;
        if (root && w.index == 0 && ctx.report && elapsed(ctx) >= ctx.progress_after_ms)
            ctx.reporter.currmove(ctx.reporter.state, depth, move, legal);
        const int new_depth = depth - 1 + (move == table_move ? table_move_extension : 0);
        const uint64_t nodes_before = root ? w.nodes : 0;
        int32_t score;
        if (legal == 1) {
            score = -search(w, new_depth, -beta, -alpha, ply + 1, pv_node, true);
        } else {
            int r = 0;
            if (ctx.features.reductions && depth >= SP_LMR_MIN_DEPTH && !in_check_now && !gives_check &&
                (quiet || (ctx.features.capture_reductions && !move->promotion))) {
                r = reductions().r[std::min(depth, SP_LMR_TABLE - 1)][std::min(legal, SP_LMR_TABLE - 1)];
                if (!quiet) {
                    r = r / SP_LMR_CAPTURE_DIVISOR + (order < 0 ? 1 : 0);
                } else {
                    if (!improving) ++r;
                    if (table_capture) ++r;
                    if (order >= SP_ORDER_COUNTER)
                        --r;
                    else if (ctx.features.history_reductions)
                        r -= order / SP_LMR_HISTORY_DIVISOR;
                }
                if (pv_node) --r;
                r = std::clamp(r, 0, new_depth - 1);
            }
            score = -search(w, new_depth - r, -alpha - 1, -alpha, ply + 1, false, true);
            if (score > alpha && r > 0) score = -search(w, new_depth, -alpha - 1, -alpha, ply + 1, false, true);
            if (score > alpha && score < beta && pv_node) score = -search(w, new_depth, -beta, -alpha, ply + 1, true, true);
        }
        undo_move(w, move);
        if (root) count_root_nodes(w, move, w.nodes - nodes_before);
        if (stopped(ctx)) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                best_move = move;
                alpha = score;
                if (pv_node) extend_line(w, ply, move);
                if (alpha >= beta) {
                    if (quiet) reward_quiet(w, move, quiets, quiet_count, depth, ply);
                    if (ctx.features.capture_history) reward_captures(w, capture_at, captures, capture_count, depth);
                    break;
                }
            }
        }
        if (quiet && quiet_count < SP_HISTORY_MALUS_MOVES) quiets[quiet_count++] = move;
        if (!quiet && capture_count < SP_HISTORY_MALUS_MOVES) captures[capture_count++] = capture_at;
    }
    // Without its table move a node may have no move left: that says
    // nothing of mate or stalemate.
    if (legal == 0) return excluded ? alpha : in_check_now ? mated_at(st.ply) : 0;
    if (excluded) return best;
    best = std::min(best, max_value);
    const int bound = best >= beta ? BOUND_LOWER : alpha > original_alpha ? BOUND_EXACT : BOUND_UPPER;
    // A result says the evaluation was off only on the side its bound
    // proves, and a capture's result says more of the capture than of the
    // position.
    if (ctx.features.correction && !in_check_now && !is_decisive_score(best) &&
        (!best_move || (!is_capture(pos, best_move) && !best_move->promotion)) &&
        !(bound == BOUND_LOWER && best <= adjusted) && !(bound == BOUND_UPPER && best >= adjusted))
        update_correction(w, depth, best, raw_eval);
    table_save(w, best, depth, best_move, bound, stored_eval);
    return best;
}

struct RootLine {
    int32_t score = 0;
    std::vector<const Move*> moves;
};

void report_line(StrongWorker& w, int depth, int multipv, const RootLine& line, ScoreBound bound) {
    const StrongContext& ctx = *w.ctx;
    StrongInfo info;
    info.depth = depth;
    info.seldepth = std::max(w.seldepth, depth);
    info.multipv = ctx.multipv > 1 ? multipv : 0;  // the rank is shown only with several lines
    // A root in the tables shows their result until the search proves a
    // mate or reaches a table position itself.
    info.score = ctx.tb.root_in_tables && !is_decisive_score(line.score) ? ctx.tb.root_score : line.score;
    info.root_ply = w.root_ply;
    info.bound = bound;
    info.nodes = total_nodes(ctx, w);
    info.time_ms = elapsed(ctx);
    info.hashfull = tt_hashfull(ctx.table);
    info.tbhits = tb_probe_men(ctx.tb) ? int64_t(total_tb_hits(ctx)) : -1;
    info.moves = &line.moves;
    info.show_wdl = ctx.show_wdl;
    info.wdl = ctx.show_wdl ? strong_wdl(info.score, strong_wdl_material(ctx.position)) : StrongWdl{0, 0, 0};
    ctx.reporter.line(ctx.reporter.state, info);
}

RootLine root_line(const StrongWorker& w, int32_t score) {
    RootLine line;
    line.score = score;
    line.moves.assign(&w.pv[0][0], &w.pv[0][0] + w.pv_length[0]);
    return line;
}

// The root search at one depth, its window widened until the score falls
// inside it. A long search tells the GUI of each score outside the window,
// with the line that gave it (on a fail low, none did: the last one).
int32_t aspiration(StrongWorker& w, int depth, int32_t previous, int multipv, const RootLine& last) {
    const StrongContext& ctx = *w.ctx;
    int32_t delta = SP_ASPIRATION_WINDOW;
    int32_t alpha = -STRONG_INFINITE, beta = STRONG_INFINITE;
    if (ctx.features.aspiration && depth >= SP_ASPIRATION_DEPTH && !is_decisive_score(previous)) {
        alpha = std::max(previous - delta, -STRONG_INFINITE);
        beta = std::min(previous + delta, STRONG_INFINITE);
    }
    for (;;) {
        const int32_t score = search(w, depth, alpha, beta, 0, true, false);
        if (stopped(ctx)) return score;
        const bool outside = score <= alpha || score >= beta;
        if (outside && w.index == 0 && ctx.report && elapsed(ctx) >= ctx.progress_after_ms) {
            RootLine line = score >= beta && w.pv_length[0] > 0 ? root_line(w, score) : last;
            line.score = score;
            if (!line.moves.empty()) report_line(w, depth, multipv, line, score >= beta ? SCORE_LOWER : SCORE_UPPER);
        }
        if (score <= alpha) {
            beta = (alpha + beta) / 2;
            alpha = std::max(score - delta, -STRONG_INFINITE);
        } else if (score >= beta) {
            beta = std::min(score + delta, STRONG_INFINITE);
        } else {
            return score;
        }
        delta += delta;
        if (delta > SP_ASPIRATION_MAX) alpha = -STRONG_INFINITE, beta = STRONG_INFINITE;
    }
}

// The mate the score announces, in moves (0: none).
int mate_moves(int32_t score, uint32_t root_ply) {
    if (!is_mate_score(score)) return 0;
    const int32_t plies = MATE_SCORE - std::abs(score) - int32_t(root_ply);
    return (plies + 1) / 2;
}

// A line cut short by the table still has an expected reply for pondering:
// the table's move after the answer, when it is legal there.
const Move* table_reply(StrongWorker& w, const Move* best) {
    if (!do_move(w, best, 0, DO_UNRECORDED)) return nullptr;
    const StrongContext& ctx = *w.ctx;
    TableHit hit;
    const Move* reply = nullptr;
    if (tt_probe(ctx.table, current_record(w.storage).key, w.storage.ply, hit)) {
        const Move* candidate = move_at(ctx.move_lists, hit.move);
        for (const Move* m : legal_moves(w.position, w.storage, ctx.move_lists, ctx.keys))
            if (m == candidate) reply = m;
    }
    undo_move(w, best);
    return reply;
}

// Every move pointer a worker keeps outside its heuristics: none may outlive
// the search that wrote it, or the move lists it points into.
void forget_moves(StrongWorker& w) {
    std::fill(std::begin(w.stack), std::end(w.stack), StackEntry{});
    std::fill(&w.pv[0][0], &w.pv[0][0] + sizeof(w.pv) / sizeof(w.pv[0][0]), nullptr);
    std::fill(std::begin(w.pv_length), std::end(w.pv_length), 0);
    w.root_excluded.clear();
    w.root_nodes.clear();
}

// The one place a worker's board is replaced whole rather than moved: the
// game as the interface set it, copied in.
void load_game(StrongWorker& w, const StrongContext& ctx) {
    copy_game(ctx.position, ctx.storage, w.position, w.storage);
    w.root_ply = w.storage.ply;
}

// A thread's board for a new search: the game as the interface set it.
void prepare(StrongWorker& w) {
    load_game(w, *w.ctx);
    w.nodes = 0;
    w.shared_nodes.store(0, std::memory_order_relaxed);
    w.tb_hits.store(0, std::memory_order_relaxed);
    w.seldepth = 0;
    for (auto& killers : w.heuristics.killers) killers[0] = killers[1] = nullptr;
    forget_moves(w);
}

// How much of the usual share of the soft limit an iteration may begin
// within, in percent, from how many iterations in a row kept the best move
// and from the share of the root's nodes the other moves took.
int64_t time_scale_percent(const StrongWorker& w, const Move* best, int settled) {
    uint64_t total = 0, on_best = 0;
    for (const auto& entry : w.root_nodes) {
        total += entry.second;
        if (entry.first == best) on_best += entry.second;
    }
    const int64_t others = total ? int64_t((total - on_best) * 100 / total) : 50;
    const int64_t spread = std::max(SP_TIME_OTHERS_MIN, SP_TIME_OTHERS_BASE + SP_TIME_OTHERS_FACTOR * others);
    const size_t last = std::size(SP_TIME_STABILITY_PERCENT) - 1;
    const int64_t stability = SP_TIME_STABILITY_PERCENT[std::min(size_t(settled), last)];
    return stability * spread / 100;
}

// Iterative deepening on one thread. The main thread (index 0) finds and
// reports `wanted` lines a depth and keeps to the clock; a helper searches
// one line a depth until the stop.
StrongResult deepen(StrongWorker& w, int max_depth, size_t shown, size_t wanted, std::vector<RootLine>& lines,
                    size_t& lines_found) {
    StrongContext& ctx = *w.ctx;
    const bool main = w.index == 0;
    StrongResult result;
    int32_t mate_seen = 0;  // the best line's mate score of the last iterations
    int mate_repeats = 0;   // how many of them in a row gave it
    const Move* last_best = nullptr;
    int settled = 0;  // iterations in a row that kept the best move, after the first
    for (int depth = 1; depth <= max_depth; ++depth) {
        w.iteration_depth = depth;
        w.seldepth = 0;
        w.root_excluded.clear();
        w.root_nodes.clear();
        std::vector<RootLine> found;
        for (size_t k = 0; k < wanted; ++k) {
            const int32_t score = aspiration(w, depth, lines[k].score, int(k + 1), lines[k]);
            if (w.pv_length[0] == 0) break;  // no root move left to search
            // An interrupted first line still names a move when its root
            // found one: a root move becomes the best only once searched whole.
            // Not with several lines: the root's table move is then the last
            // line's of the depth before, searched first, and an interrupted
            // first line would answer with it (a mate in one was seen
            // answered with a king move); the depth before stands.
            if (k == 0 && (wanted == 1 || !stopped(ctx) || !result.best)) {
                result.best = w.pv[0][0];
                result.line.assign(&w.pv[0][0], &w.pv[0][0] + w.pv_length[0]);
                if (!stopped(ctx)) result.score = score, result.depth = depth;
            }
            if (stopped(ctx)) break;
            found.push_back(root_line(w, score));
            w.root_excluded.push_back(w.pv[0][0]);
        }
        if (stopped(ctx)) break;
        if (found.empty()) break;  // no legal move at the root
        // A later line may outscore an earlier one (their searches differ);
        // the GUI shows them best first, and the best is the answer.
        std::stable_sort(found.begin(), found.end(),
                         [](const RootLine& a, const RootLine& b) { return a.score > b.score; });
        for (size_t k = 0; k < found.size(); ++k) lines[k] = found[k];
        lines_found = found.size();
        result.best = found[0].moves[0];
        result.line = found[0].moves;
        result.score = found[0].score;
        if (!main) continue;
        if (ctx.report)
            for (size_t k = 0; k < found.size() && k < shown; ++k)
                report_line(w, depth, int(k + 1), found[k], SCORE_EXACT);
        const int mate = mate_moves(result.score, w.root_ply);
        if (ctx.limits.mate && result.score > 0 && mate && mate <= ctx.limits.mate) break;
        // A settled mate: deeper iterations would repeat it. "go mate N"
        // proves its own way, to the depth that covers a mate in N, and
        // "go depth N" gets the depth it asked for (the bench among them).
        // With several lines shown, the others still deepen for the analyst.
        mate_repeats = is_mate_score(result.score) && result.score == mate_seen ? mate_repeats + 1 : 1;
        mate_seen = is_mate_score(result.score) ? result.score : 0;
        if (!ctx.limits.mate && !ctx.limits.depth && shown == 1 && mate_seen) {
            const int plies = MATE_SCORE - std::abs(mate_seen) - int(w.root_ply);
            if (depth >= 2 * plies + SP_MATE_DEPTH_MARGIN || mate_repeats >= SP_MATE_REPEATS) break;
        }
        // The limits of the context: "ponderhit" gives a clock to a search
        // that began without one. The next iteration would take about as
        // long as all before it: past half the soft limit it could not end
        // in time. "go movetime" asks for the whole time (its soft limit is
        // its hard one), and gets it.
        settled = result.best == last_best ? settled + 1 : 0;
        last_best = result.best;
        const TimePlan& plan = ctx.limits.time;
        int64_t share = plan.soft_ms == plan.hard_ms ? 100 : SP_NEW_ITERATION_PERCENT;
        if (share != 100 && ctx.features.time_scaling && depth >= SP_TIME_SCALE_DEPTH)
            share = share * time_scale_percent(w, result.best, settled) / 100;
        if (plan.soft_ms && int64_t(elapsed(ctx)) * 100 >= int64_t(plan.soft_ms) * share) break;
    }
    return result;
}

// A root in the tables: only the moves that keep its result (the best rank
// by distance to zeroing) are searched, so that a win is converted within the
// fifty-move rule and a draw never lost, however the search scores them.
void keep_table_result(StrongContext& ctx, StrongWorker& main) {
    const int tb_men = tb_probe_men(ctx.tb);
    if (!tb_men || __builtin_popcountll(main.position.own_occupancy | main.position.opponent_occupancy) > tb_men) return;
    std::vector<TbRankedMove> ranked;
    if (!tb_rank_root(main.position, main.storage, ctx.move_lists, ctx.keys, ctx.tb.rule50,
                      reversible_plies(ctx, main.storage), ranked))
        return;
    main.tb_hits.store(main.tb_hits.load(std::memory_order_relaxed) + ranked.size(), std::memory_order_relaxed);
    const std::vector<const Move*>& allowed = ctx.limits.searchmoves;
    int32_t top = INT32_MIN;
    for (const TbRankedMove& r : ranked)
        if (allowed.empty() || std::find(allowed.begin(), allowed.end(), r.move) != allowed.end()) top = std::max(top, r.rank);
    if (top == INT32_MIN) return;
    std::vector<const Move*> kept;
    for (const TbRankedMove& r : ranked)
        if (r.rank == top && (allowed.empty() || std::find(allowed.begin(), allowed.end(), r.move) != allowed.end()))
            kept.push_back(r.move);
    ctx.limits.searchmoves = kept;
    ctx.tb.root_in_tables = true;
    // Without the fifty-move rule a cursed win counts as a win.
    const int32_t win_rank = ctx.tb.rule50 ? TB_RANK_WIN : 1;
    ctx.tb.root_score = top >= win_rank    ? STRONG_TB_WIN - int32_t(main.root_ply)
                        : top <= -win_rank ? -STRONG_TB_WIN + int32_t(main.root_ply)
                        : top > 0          ? 1
                        : top < 0          ? -1
                                           : 0;
}

void run_helper(StrongWorker* w, int max_depth) {
    std::vector<RootLine> lines(1);
    size_t found = 0;
    deepen(*w, max_depth, 1, 1, lines, found);
    w->shared_nodes.store(w->nodes, std::memory_order_relaxed);
}

StrongWorker* new_worker(StrongContext& ctx, int index) {
    StrongWorker* w = new StrongWorker();
    w->ctx = &ctx;
    w->index = index;
    init_position(w->position);
    init_storage(w->storage);
    w->heuristics = StrongHeuristics{};
    w->continuation.reset(new ContinuationRow[CONTINUATION_ROWS]());
    w->nodes = 0;
    w->shared_nodes.store(0, std::memory_order_relaxed);
    w->tb_hits.store(0, std::memory_order_relaxed);
    w->seldepth = 0;
    w->root_ply = 0;
    w->iteration_depth = 0;
    return w;
}

uint32_t steady_clock_ms(void*) { return strong_now_ms(); }

}  // namespace

#ifdef CORVANE_TUNABLE
void strong_tuned_changed() { reduction_table() = ReductionTable(); }
#endif

uint32_t strong_now_ms() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int32_t table_corrected_eval(int32_t eval, const TableHit& hit) {
    if (is_decisive_score(hit.value)) return eval;
    if (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.value > eval) ||
        (hit.bound == BOUND_UPPER && hit.value < eval))
        return hit.value;
    return eval;
}

bool switch_features(StrongFeatures& features, const std::string& names, bool on) {
    struct Named {
        const char* name;
        bool StrongFeatures::*flag;
    };
    static const Named FEATURES[] = {
        {"aspiration", &StrongFeatures::aspiration}, {"keep_table", &StrongFeatures::keep_table},
        {"null_move", &StrongFeatures::null_move},   {"reductions", &StrongFeatures::reductions},
        {"pruning", &StrongFeatures::pruning},       {"see", &StrongFeatures::see},
        {"check_extension", &StrongFeatures::check_extension}, {"heuristics", &StrongFeatures::heuristics},
        {"continuation", &StrongFeatures::continuation}, {"table_in_captures", &StrongFeatures::table_in_captures},
        {"singular", &StrongFeatures::singular}, {"capture_history", &StrongFeatures::capture_history},
        {"iir", &StrongFeatures::iir}, {"history_pruning", &StrongFeatures::history_pruning},
        {"razoring", &StrongFeatures::razoring}, {"probcut", &StrongFeatures::probcut},
        {"table_eval", &StrongFeatures::table_eval}, {"staged", &StrongFeatures::staged},
        {"improving", &StrongFeatures::improving}, {"history_reductions", &StrongFeatures::history_reductions},
        {"correction", &StrongFeatures::correction}, {"time_scaling", &StrongFeatures::time_scaling},
        {"capture_reductions", &StrongFeatures::capture_reductions},
        {"table_capture", &StrongFeatures::table_capture},
        {"horizon_draws", &StrongFeatures::horizon_draws},
    };
    size_t start = 0;
    while (start <= names.size()) {
        size_t comma = names.find(',', start);
        if (comma == std::string::npos) comma = names.size();
        const std::string name = names.substr(start, comma - start);
        bool known = false;
        for (const Named& f : FEATURES)
            if (name == f.name) features.*f.flag = on, known = true;
        if (!known) return false;
        start = comma + 1;
    }
    return true;
}

void strong_set_threads(StrongContext& ctx, int threads) {
    threads = std::max(threads, 1);
    while (int(ctx.workers.size()) > threads) ctx.workers.pop_back();
    while (int(ctx.workers.size()) < threads)
        ctx.workers.emplace_back(new_worker(ctx, int(ctx.workers.size())));
}

void strong_new_game(StrongContext& ctx) {
    tt_clear(ctx.table);
    for (auto& w : ctx.workers) {
        w->heuristics = StrongHeuristics{};
        std::fill_n(&w->continuation[0][0], size_t(CONTINUATION_ROWS) * CONTINUATION_ROWS, int16_t(0));
    }
}

void strong_set_chess960(StrongContext& ctx, bool on) {
    const CastlingRules rules = on ? CASTLING_960 : CASTLING_STANDARD;
    if (strong_rules(ctx) == rules) return;
    // The game's records point into the old lists: the position goes with them.
    build_move_lists(ctx.move_lists, rules);
    key_castling_rights(ctx.keys, on);
    // Killers and counter-moves go with the new game; the rest of what a
    // thread kept of its last search goes here.
    strong_new_game(ctx);
    for (auto& w : ctx.workers) forget_moves(*w);
    ctx.limits.searchmoves.clear();
    std::ostringstream ignored;
    set_position(ctx.position, ctx.storage, ctx.keys, START_FEN, ignored, rules);
    ctx.fifty_before = ctx.fifty_before_from = 0;
}

bool strong_init(StrongContext& ctx, uint32_t hash_mb, std::ostream& out) {
    ctx.out = &out;
    ctx.poll = StrongPoll{nullptr, nullptr};
    ctx.timer = StrongTimer{steady_clock_ms, nullptr};
    ctx.reporter = StrongReport{nullptr, nullptr, nullptr};
    init_position(ctx.position);
    init_storage(ctx.storage);
    build_move_lists(ctx.move_lists);
    init_keys(ctx.keys);
    ctx.table = StrongTable{};
    set_strong_defaults(ctx.strong_params);
    ctx.features = StrongFeatures{};
    ctx.move_overhead_ms = SP_DEFAULT_MOVE_OVERHEAD_MS;
    ctx.multipv = 1;
    ctx.progress_after_ms = SP_PROGRESS_AFTER_MS;
    ctx.limit_elo = 0;
    ctx.tb = StrongTablebases{};
    ctx.show_wdl = false;
    ctx.limits = StrongLimits{};
    ctx.start_ms = 0;
    ctx.stop.store(false);
    ctx.report = ctx.input_stop = ctx.quit = false;
    // Each game of a weaker level differs from the last, as a person's would
    // (the clock too: some Windows run times give the same "random" device).
    ctx.rng.seed(std::random_device{}() ^ strong_now_ms());
    ctx.workers.clear();
    strong_set_threads(ctx, 1);
    ctx.searching_threads = 1;
    if (!tt_allocate_mb(ctx.table, hash_mb, out)) return false;
    set_position(ctx.position, ctx.storage, ctx.keys, START_FEN, out);
    return true;
}

void strong_release(StrongContext& ctx) {
    tt_release(ctx.table);
    ctx.workers.clear();
}

uint64_t strong_tb_hits(const StrongContext& ctx) {
    uint64_t sum = 0;
    for (const auto& w : ctx.workers) sum += w->tb_hits.load(std::memory_order_relaxed);
    return sum;
}

uint64_t strong_nodes(const StrongContext& ctx) {
    uint64_t sum = 0;
    for (const auto& w : ctx.workers) sum += w->nodes;
    return sum;
}

void strong_ponderhit(StrongContext& ctx, const TimePlan& plan) {
    ctx.limits.infinite = false;
    ctx.limits.time = plan;
    // The time pondered counts toward the move: past the soft limit the
    // answer is the deepest iteration finished, at once.
    if (plan.soft_ms && elapsed(ctx) >= plan.soft_ms) stop_all(ctx);
}

bool strong_quiet(StrongContext& ctx) {
    if (in_check(ctx.position, ctx.move_lists)) return false;
    if (ctx.storage.ply + 8 >= PLY_CAPACITY) return false;
    StrongWorker& w = *ctx.workers[0];
    ctx.searching_threads = 1;
    ctx.limits = StrongLimits{};
    ctx.stop.store(false);
    ctx.start_ms = clock_now(ctx);
    prepare(w);
    const int32_t stand_pat = evaluate_here(w);
    // With the widest window the capture search returns more than standing
    // pat exactly when some capture improves on it; the table's bounds and
    // the correction history, from other searches, must not answer for it.
    const StrongFeatures features = ctx.features;
    ctx.features.table_in_captures = ctx.features.correction = false;
    const bool quiet = capture_search(w, -STRONG_INFINITE, STRONG_INFINITE, 0) == stand_pat;
    ctx.features = features;
    return quiet;
}

StrongResult strong_search(StrongContext& ctx, const StrongLimits& limits, bool report) {
    // "go mate N" asks for a proof: every move searched to the full depth from
    // an empty table, so that depth 2N - 1 finds any mate in N (a mate lies
    // in the last ply's evasions, which the capture search generates in full).
    const StrongFeatures features = ctx.features;
    if (limits.mate) {
        ctx.features.null_move = ctx.features.reductions = ctx.features.pruning = false;
        ctx.features.see = ctx.features.keep_table = false;
        ctx.features.iir = ctx.features.history_pruning = ctx.features.razoring = ctx.features.probcut = false;
        ctx.features.table_eval = false;
    }
    ctx.stop.store(false);
    ctx.input_stop = ctx.quit = false;
    ctx.start_ms = clock_now(ctx);
    ctx.limits = limits;
    ctx.report = report && ctx.reporter.line;
    // A weaker level: fewer nodes, and several lines to choose its move from,
    // on one thread, so that its strength does not depend on the machine.
    const bool weaker = ctx.limit_elo > 0 && !limits.mate;
    const StrengthLevel level = strength_level(ctx.limit_elo);
    if (weaker) ctx.limits.nodes = limits.nodes ? std::min(limits.nodes, level.nodes) : level.nodes;
    if (ctx.features.keep_table)
        tt_new_search(ctx.table);
    else
        tt_clear(ctx.table);
    const size_t thread_count = weaker ? 1 : ctx.workers.size();
    ctx.searching_threads = int(thread_count);
    for (size_t i = 0; i < ctx.workers.size(); ++i) prepare(*ctx.workers[i]);
    StrongWorker& main = *ctx.workers[0];
    ctx.tb.root_in_tables = false;
    if (!limits.mate) keep_table_result(ctx, main);

    const int room = int(PLY_CAPACITY) - 2 - int(main.root_ply) - SP_PLY_ROOM;
    const int mate_depth = limits.mate ? 2 * limits.mate - 1 : STRONG_MAX_PLY - 1;
    const int max_depth =
        std::min({limits.depth > 0 ? limits.depth : STRONG_MAX_PLY - 1, STRONG_MAX_PLY - 1, mate_depth, room});
    const size_t shown = size_t(std::max(ctx.multipv, 1));
    const size_t wanted = weaker ? std::max(shown, size_t(STRENGTH_LINES)) : shown;

    std::vector<std::thread> helpers;
    for (size_t i = 1; i < thread_count; ++i) {
        // A system that will not start another thread leaves the search to
        // those it did start.
        try {
            helpers.emplace_back(run_helper, ctx.workers[i].get(), max_depth);
        } catch (const std::system_error&) {
            // (The workers not started count no nodes.)
            *ctx.out << "info string could not start search thread " << i + 1 << "; searching on " << i << std::endl;
            break;
        }
    }
    // Each line's last score and moves, best first: the next depth's windows
    // and the lines a fail low falls back on.
    std::vector<RootLine> lines(wanted);
    size_t lines_found = 0;
    StrongResult result = deepen(main, max_depth, shown, wanted, lines, lines_found);
    const bool cut_short = stopped(ctx);
    result.interrupted = cut_short;
    stop_all(ctx);
    for (std::thread& t : helpers) t.join();
    main.shared_nodes.store(main.nodes, std::memory_order_relaxed);

    // A search cut short still tells its nodes and time with its answer.
    if (ctx.report && cut_short && result.best) {
        RootLine best;
        best.score = result.score;
        best.moves = result.line;
        report_line(main, std::max(result.depth, 1), 1, best, SCORE_EXACT);
    }
    if (weaker && lines_found > 1) {
        std::vector<int32_t> scores;
        for (size_t k = 0; k < lines_found; ++k) scores.push_back(lines[k].score);
        const RootLine& chosen = lines[choose_line(scores, level, ctx.rng)];
        result.best = chosen.moves[0];
        result.line = chosen.moves;
        result.score = chosen.score;
    }
    result.ponder = result.line.size() > 1 ? result.line[1] : nullptr;
    if (result.best && !result.ponder) result.ponder = table_reply(main, result.best);
    ctx.features = features;
    return result;
}
