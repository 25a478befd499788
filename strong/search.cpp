// corvane-strong's search of a node: a principal-variation search with the
// pruning, reductions and extensions strong engines use, and the capture
// search below it. Each thread runs it on its own board (strong/thread.h);
// the threads share the table and the stop flag alone.
#include "strong/search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "strong/engine.h"
#include "strong/history.h"
#include "strong/makemove.h"
#include "strong/move_facts.h"
#include "strong/movepick.h"
#include "strong/search_params.h"
#include "strong/tablebase.h"
#include "strong/tt.h"

namespace strong {

namespace {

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

// Every thread looks at the node limit; the main thread alone at the time
// and the interface.
void poll(Worker& w) {
    SearchState& run = *w.run;
    w.shared_nodes.store(w.nodes, std::memory_order_relaxed);
    if (run.node_limit && total_nodes(w) >= run.node_limit) stop_all(run);
    if (w.index != 0) return;
    TimeManager& tm = run.time;
    if (time_hard_passed(tm)) stop_all(run);
    if (run.poll.poll && !run.input_stop) {
        const Event event = run.poll.poll(run.poll.state);
        if (event == EVENT_PONDERHIT && time_ponderhit(tm)) stop_all(run);
        const bool own_limit = run.depth_limit || run.node_limit || tm.plan.hard_ms || run.mate;
        // The end of input ends only a search that nothing else would end: a
        // script may pipe "go depth 8" and close its end before the answer.
        if (event == EVENT_STOP || event == EVENT_QUIT ||
            (event == EVENT_ENDED && (!own_limit || tm.infinite))) {
            stop_all(run);
            run.input_stop = true;
            if (event == EVENT_QUIT) run.quit = true;
        }
        if (event == EVENT_ENDED && own_limit && !tm.infinite) run.poll.poll = nullptr;
    }
}

inline void count_node(Worker& w) {
    // The node limit is met exactly on one thread, not at the next poll: "go
    // nodes" is how scripts and testers make searches repeatable.
    const uint64_t nodes = ++w.nodes;
    if (nodes % SP_POLL_INTERVAL == 0 || (nodes == w.run->node_limit && w.run->searching_threads == 1)) poll(w);
}

// A repetition of any earlier position since the last irreversible move, or
// fifty moves without one: a draw for the search.
bool is_draw(const Worker& w) {
    const MoveStorage& st = w.storage;
    if (reversible_plies(w.engine->game, st) >= 100) return true;
    return is_repetition(st);
}

inline bool side_in_check(const Worker& w) { return in_check(w.position, w.engine->shared.move_lists); }

inline int32_t evaluate_here(Worker& w) { return evaluate(w); }

// ---- The table ----

// The node's static evaluation goes with its result (TT_NO_EVAL: none, as
// in check), so that the next visit need not evaluate again.
void table_save(Worker& w, int32_t value, int depth, const Move* move, int bound, int32_t static_eval) {
    tt_store(w.engine->shared.table, current_record(w.storage).key, w.storage.ply, value, depth,
             move_index(w.engine->shared.move_lists, move), bound, static_eval);
}

// The static evaluation of the node, from its table entry when that holds one.
inline int32_t static_eval_here(Worker& w, bool found, const TableHit& hit) {
    return found && hit.static_eval != TT_NO_EVAL ? hit.static_eval : evaluate_here(w);
}

inline int32_t corrected_eval(int32_t eval, bool found, const TableHit& hit) {
    return found ? table_corrected_eval(eval, hit) : eval;
}

void extend_line(Worker& w, int ply, const Move* move) {
    w.pv[ply][ply] = move;
    for (int i = ply + 1; i < w.pv_length[ply + 1]; ++i) w.pv[ply][i] = w.pv[ply + 1][i];
    w.pv_length[ply] = std::max(w.pv_length[ply + 1], ply + 1);
}

void count_root_nodes(Worker& w, const Move* move, uint64_t nodes) {
    for (auto& entry : w.root_nodes)
        if (entry.first == move) {
            entry.second += nodes;
            return;
        }
    w.root_nodes.emplace_back(move, nodes);
}

// "go searchmoves" names the root moves to search; the earlier lines of a
// MultiPV depth take theirs out of the next line's search.
bool searched_at_root(const Worker& w, const Move* move) {
    const std::vector<const Move*>& allowed = w.run->root_moves;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), move) == allowed.end()) return false;
    return std::find(w.root_excluded.begin(), w.root_excluded.end(), move) == w.root_excluded.end();
}

}  // namespace

uint64_t total_nodes(const Worker& asking) {
    const Pool& pool = asking.engine->pool;
    uint64_t sum = asking.nodes;
    for (int i = 0; i < asking.run->searching_threads; ++i)
        if (pool.workers[size_t(i)].get() != &asking)
            sum += pool.workers[size_t(i)]->shared_nodes.load(std::memory_order_relaxed);
    return sum;
}

uint64_t total_tb_hits(const Worker& asking) {
    const Pool& pool = asking.engine->pool;
    uint64_t sum = 0;
    for (int i = 0; i < asking.run->searching_threads; ++i)
        sum += pool.workers[size_t(i)]->tb_hits.load(std::memory_order_relaxed);
    return sum;
}

// ---- The capture search ----

int32_t capture_search(Worker& w, int32_t alpha, int32_t beta, int ply) {
    w.pv_length[ply] = ply;
    if (stopped(*w.run)) return 0;  // a re-search after the stop is not a node
    count_node(w);
    if (stopped(*w.run)) return 0;
    w.seldepth = std::max(w.seldepth, ply);
    Position& pos = w.position;
    MoveStorage& st = w.storage;
    const SearchState& run = *w.run;
    const Shared& sh = w.engine->shared;
    if (ply >= MAX_PLY || st.ply + 2 >= PLY_CAPACITY) return evaluate_here(w);

    // The table answers here too: a bound that settles the window ends the
    // node, and its move is tried first.
    TableHit hit;
    const bool found = run.features.table_in_captures && tt_probe(sh.table, current_record(st).key, st.ply, hit);
    if (found && (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.value >= beta) ||
                  (hit.bound == BOUND_UPPER && hit.value <= alpha)))
        return hit.value;
    const Move* table_move = found ? move_at(sh.move_lists, hit.move) : nullptr;

    const bool in_check_now = side_in_check(w);
    const Move* best_move = nullptr;
    int32_t best = -INFINITE_SCORE, stand_pat = 0, raw_eval = TT_NO_EVAL;
    HeldList held(w);
    std::vector<MoveEntry>& list = held.moves;
    if (in_check_now) {
        generate_into(w, list, false);
    } else {
        raw_eval = static_eval_here(w, found, hit);
        const int32_t adjusted = history_corrected(w, raw_eval);
        stand_pat = run.features.table_eval ? corrected_eval(adjusted, found, hit) : adjusted;
        if (stand_pat >= beta) {
            if (run.features.table_in_captures && !found)
                table_save(w, stand_pat, SP_CAPTURE_SEARCH_DEPTH, nullptr, BOUND_LOWER, raw_eval);
            return stand_pat;
        }
        if (stand_pat > alpha) alpha = stand_pat;
        best = stand_pat;
        generate_into(w, list, true);
    }
    score_moves(w, list, table_move, ply);
    int legal = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Move* move = pick(list, i);
        if (!in_check_now) {
            // Captures that lose material, or cannot lift the score near
            // alpha even when they win their victim, are not tried.
            if (run.features.see && list[i].score < SP_CAPTURE_SEARCH_FLOOR) continue;
            if (!move->promotion && stand_pat + SP_ORDER_VALUE[victim_type(pos, move)] + SP_DELTA_MARGIN <= alpha)
                continue;
        }
        if (!do_move(w, move, ply, DO_UNRECORDED)) continue;
        ++legal;
        const int32_t score = -capture_search(w, -beta, -alpha, ply + 1);
        undo_move(w, move);
        if (stopped(run)) return 0;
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
    if (run.features.table_in_captures)
        table_save(w, best, SP_CAPTURE_SEARCH_DEPTH, best_move, best >= beta ? BOUND_LOWER : BOUND_UPPER, raw_eval);
    return best;
}

// ---- The main search ----

// pv_node: a node inside the window (beta > alpha + 1), searched for its
// exact score; elsewhere a null window proves a bound. null_allowed: the
// parent did not pass, so this node may.
int32_t search_node(Worker& w, int depth, int32_t alpha, int32_t beta, int ply, bool pv_node, bool null_allowed) {
    if (depth <= 0) {
        // Checked where the main search hands a node over: inside the
        // capture search only a check's evasions can be reversible.
        if (w.run->features.horizon_draws && ply > 0 && is_draw(w)) {
            w.pv_length[ply] = ply;
            return 0;
        }
        return capture_search(w, alpha, beta, ply);
    }
    w.pv_length[ply] = ply;
    SearchState& run = *w.run;
    const Shared& sh = w.engine->shared;
    if (stopped(run)) return 0;
    count_node(w);
    if (stopped(run)) return 0;
    Position& pos = w.position;
    MoveStorage& st = w.storage;
    const bool root = ply == 0;
    w.seldepth = std::max(w.seldepth, ply);

    if (!root) {
        if (is_draw(w)) return 0;
        if (ply >= MAX_PLY || st.ply + 2 >= PLY_CAPACITY) return evaluate_here(w);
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
    const bool found = tt_probe(sh.table, current_record(st).key, st.ply, hit);
    const Move* table_move = found ? move_at(sh.move_lists, hit.move) : nullptr;
    if (found && !pv_node && !excluded && hit.depth >= depth &&
        (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.value >= beta) ||
         (hit.bound == BOUND_UPPER && hit.value <= alpha)))
        return hit.value;

    // The tablebases, right after a capture or pawn move (not a null move):
    // a result for the position whatever the game before it.
    const int32_t original_alpha = alpha;
    int32_t best = -INFINITE_SCORE, max_value = INFINITE_SCORE;
    const int tb_men = tb_probe_men(sh.tb);
    if (tb_men && !root && !excluded && st.records[st.ply].first_repeatable_ply == st.ply && w.stack[ply - 1].move) {
        const int men = __builtin_popcountll(pos.own_occupancy | pos.opponent_occupancy);
        if (men <= tb_men && (men < tb_men || depth >= sh.tb.probe_depth) && tb_probe_allowed(pos)) {
            const int wdl = tb_probe_wdl_here(pos, st);
            if (wdl != TB_PROBE_FAILED) {
                w.tb_hits.store(w.tb_hits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                // Without the fifty-move rule a cursed win is a win; with
                // it, a draw a hair better than a dead one.
                const int draw_margin = sh.tb.rule50 ? 1 : 0;
                const int signed_wdl = wdl - TB_RESULT_DRAW;
                const int32_t value = signed_wdl > draw_margin    ? TB_WIN_SCORE - int32_t(st.ply)
                                      : signed_wdl < -draw_margin ? -TB_WIN_SCORE + int32_t(st.ply)
                                                                  : int32_t(signed_wdl);
                const int bound = signed_wdl > draw_margin    ? BOUND_LOWER
                                  : signed_wdl < -draw_margin ? BOUND_UPPER
                                                              : BOUND_EXACT;
                if (bound == BOUND_EXACT || (bound == BOUND_LOWER && value >= beta) ||
                    (bound == BOUND_UPPER && value <= alpha)) {
                    table_save(w, value, std::min(depth + SP_TB_DEPTH_BONUS, MAX_PLY - 1), nullptr, bound,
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
    if (in_check_now && run.features.check_extension) ++depth;
    // The raw evaluation is the one the table keeps and the one compared
    // with two plies before (improving); the pruning may read it corrected.
    const int32_t raw_eval = in_check_now ? -INFINITE_SCORE : static_eval_here(w, found, hit);
    const int32_t adjusted = in_check_now ? raw_eval : history_corrected(w, raw_eval);
    const int32_t eval =
        run.features.table_eval && !in_check_now && !excluded ? corrected_eval(adjusted, found, hit) : adjusted;
    const int32_t stored_eval = in_check_now ? TT_NO_EVAL : raw_eval;
    w.stack[ply].static_eval = raw_eval;
    w.stack[ply].in_check = in_check_now;
    const bool improving =
        run.features.improving && ply >= 2 && !in_check_now && raw_eval > w.stack[ply - 2].static_eval;

    // Internal iterative reduction: a node the table knows no move for is
    // searched a ply less; without a first move to trust its order is poor,
    // and the shallower search leaves one for the next visit.
    if (run.features.iir && !root && !excluded && !table_move && depth >= SP_IIR_DEPTH) --depth;

    if (!pv_node && !in_check_now) {
        // Reverse futility: far above beta with little depth left.
        if (run.features.pruning && depth <= SP_RFP_DEPTH && eval - SP_RFP_MARGIN * (depth - improving) >= beta &&
            !is_decisive_score(beta))
            return eval;
        // Razoring: so far below alpha with little depth left that only a
        // capture could help; when the capture search cannot reach alpha
        // either, the node fails low.
        if (run.features.razoring && !excluded && depth <= SP_RAZOR_DEPTH && !is_decisive_score(alpha) &&
            eval + SP_RAZOR_MARGIN * depth <= alpha) {
            const int32_t score = capture_search(w, alpha, alpha + 1, ply);
            if (stopped(run)) return 0;
            if (score <= alpha) return score;
            w.pv_length[ply] = ply;
        }
        // Null move: even passing keeps the score above beta.
        if (run.features.null_move && null_allowed && !excluded && depth >= SP_NULL_MIN_DEPTH && eval >= beta &&
            !only_king_and_pawns(pos)) {
            const int r = SP_NULL_BASE_REDUCTION + depth / SP_NULL_DEPTH_DIVISOR +
                          std::min(SP_NULL_EVAL_MAX, int((eval - beta) / SP_NULL_EVAL_DIVISOR));
            do_null_move(w, ply);
            const int32_t score = -search_node(w, depth - 1 - r, -beta, -beta + 1, ply + 1, false, false);
            undo_null_move(w);
            if (stopped(run)) return 0;
            if (score >= beta) return is_decisive_score(score) ? beta : score;
        }
        // ProbCut: a good capture whose reduced search beats beta by a
        // margin would very likely beat beta at full depth. Not when the
        // table already holds a deep enough result below the raised beta.
        const int32_t probcut_beta = beta + SP_PROBCUT_MARGIN;
        if (run.features.probcut && !excluded && depth >= SP_PROBCUT_DEPTH && !is_decisive_score(beta) &&
            !(found && hit.depth >= depth - SP_PROBCUT_REDUCTION + 1 && hit.value < probcut_beta)) {
            HeldList held(w);
            std::vector<MoveEntry>& captures = held.moves;
            generate_into(w, captures, true);
            score_moves(w, captures, table_move, ply);
            for (size_t i = 0; i < captures.size(); ++i) {
                const Move* move = pick(captures, i);
                if (!see_at_least(pos, sh.move_lists, move, SP_SEE_VALUE, probcut_beta - eval)) continue;
                if (!do_move(w, move, ply, DO_RECORD)) continue;
                // The capture search first: it is cheap, and rules most out.
                int32_t score = -capture_search(w, -probcut_beta, -probcut_beta + 1, ply + 1);
                if (score >= probcut_beta)
                    score = -search_node(w, depth - SP_PROBCUT_REDUCTION, -probcut_beta, -probcut_beta + 1, ply + 1, false,
                                    true);
                undo_move(w, move);
                if (stopped(run)) return 0;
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
    // close, it is searched a ply less.
    int table_move_extension = 0;
    if (run.features.singular && !root && table_move && !excluded && depth >= SP_SINGULAR_DEPTH &&
        hit.depth >= depth - SP_SINGULAR_TABLE_DEPTH && hit.bound != BOUND_UPPER && !is_decisive_score(hit.value) &&
        ply < 2 * w.iteration_depth) {
        const int32_t singular_beta = hit.value - SP_SINGULAR_MARGIN * depth;
        w.stack[ply].excluded = table_move;
        const int32_t score = search_node(w, (depth - 1) / 2, singular_beta - 1, singular_beta, ply, false, false);
        w.stack[ply].excluded = nullptr;
        if (stopped(run)) return 0;
        if (score < singular_beta)
            table_move_extension = 1;
        else if (singular_beta >= beta)
            return singular_beta;
        else if (hit.value >= beta)
            table_move_extension = -1;
        w.pv_length[ply] = ply;
    }

    MovePicker picker(w, table_move, excluded, root);
    const Move* best_move = nullptr;
    const Move* quiets[SP_HISTORY_MALUS_MOVES];
    int captures[SP_HISTORY_MALUS_MOVES];  // capture_index of the captures tried
    int quiet_count = 0, capture_count = 0, legal = 0;
    const int lmp_limit = (SP_LMP_BASE + depth * depth) / (improving ? 1 : 2);
    const bool table_capture = run.features.table_capture && table_move && is_capture(pos, table_move);
    for (;;) {
        int32_t order = 0;
        const Move* move = next_move(w, picker, ply, order);
        if (!move) break;
        if (root && !searched_at_root(w, move)) continue;
        if (move == excluded) continue;
        const bool quiet = !is_capture(pos, move) && !move->promotion;
        const bool may_prune = !root && !in_check_now && best > -MATE_BAND;
        if (may_prune && run.features.pruning && quiet && depth <= SP_LMP_DEPTH && quiet_count >= lmp_limit) continue;
        // History pruning: a quiet move (not a killer, the counter-move or
        // the table move) whose record here, with its continuations, is
        // poor enough for the depth left.
        if (may_prune && run.features.history_pruning && quiet && depth <= SP_HISTORY_PRUNE_DEPTH &&
            order < SP_ORDER_COUNTER && order < -SP_HISTORY_PRUNE_MARGIN * depth)
            continue;
        if (may_prune && run.features.see && !quiet && order < 0 && depth <= SP_SEE_PRUNE_DEPTH &&
            !see_at_least(pos, sh.move_lists, move, SP_SEE_VALUE, -SP_SEE_PRUNE_MARGIN * depth))
            continue;
        const int code = mover_code(pos, move);
        const int capture_at = quiet ? -1 : capture_index(code, move->to, victim_type(pos, move));
        // Futility: a quiet move that gives no check cannot lift a hopeless
        // static score to alpha with this little depth left.
        const bool futile = may_prune && run.features.pruning && quiet && depth <= SP_FUTILITY_DEPTH &&
                            eval + SP_FUTILITY_BASE + SP_FUTILITY_MARGIN * depth <= alpha;
        bool gives_check = false;
        const DoResult made = do_move(w, move, ply, futile ? DO_IF_CHECK : DO_RECORD_CHECKED, gives_check);
        if (made == DO_ILLEGAL) continue;
        ++legal;
        if (made == DO_FUTILE) continue;
        if (root && w.index == 0 && run.report && time_elapsed(run.time) >= w.engine->options.progress_after_ms)
            run.reporter.currmove(run.reporter.state, depth, move, legal);
        const int new_depth = depth - 1 + (move == table_move ? table_move_extension : 0);
        const uint64_t nodes_before = root ? w.nodes : 0;
        int32_t score;
        if (legal == 1) {
            score = -search_node(w, new_depth, -beta, -alpha, ply + 1, pv_node, true);
        } else {
            int r = 0;
            if (run.features.reductions && depth >= SP_LMR_MIN_DEPTH && !in_check_now && !gives_check &&
                (quiet || (run.features.capture_reductions && !move->promotion))) {
                r = reductions().r[std::min(depth, SP_LMR_TABLE - 1)][std::min(legal, SP_LMR_TABLE - 1)];
                if (!quiet) {
                    r = r / SP_LMR_CAPTURE_DIVISOR + (order < 0 ? 1 : 0);
                } else {
                    if (!improving) ++r;
                    if (table_capture) ++r;
                    if (order >= SP_ORDER_COUNTER)
                        --r;
                    else if (run.features.history_reductions)
                        r -= order / SP_LMR_HISTORY_DIVISOR;
                }
                if (pv_node) --r;
                r = std::clamp(r, 0, new_depth - 1);
            }
            score = -search_node(w, new_depth - r, -alpha - 1, -alpha, ply + 1, false, true);
            if (score > alpha && r > 0) score = -search_node(w, new_depth, -alpha - 1, -alpha, ply + 1, false, true);
            if (score > alpha && score < beta && pv_node) score = -search_node(w, new_depth, -beta, -alpha, ply + 1, true, true);
        }
        undo_move(w, move);
        if (root) count_root_nodes(w, move, w.nodes - nodes_before);
        if (stopped(run)) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                best_move = move;
                alpha = score;
                if (pv_node) extend_line(w, ply, move);
                if (alpha >= beta) {
                    if (quiet) reward_quiet(w, move, quiets, quiet_count, depth, ply);
                    if (run.features.capture_history) reward_captures(w, capture_at, captures, capture_count, depth);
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
    if (run.features.correction && !in_check_now && !is_decisive_score(best) &&
        (!best_move || (!is_capture(pos, best_move) && !best_move->promotion)) &&
        !(bound == BOUND_LOWER && best <= adjusted) && !(bound == BOUND_UPPER && best >= adjusted))
        update_correction(w, depth, best, raw_eval);
    table_save(w, best, depth, best_move, bound, stored_eval);
    return best;
}

int32_t table_corrected_eval(int32_t eval, const TableHit& hit) {
    if (is_decisive_score(hit.value)) return eval;
    if (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.value > eval) ||
        (hit.bound == BOUND_UPPER && hit.value < eval))
        return hit.value;
    return eval;
}

#ifdef CORVANE_TUNABLE
void tuned_changed() { reduction_table() = ReductionTable(); }
#endif

}  // namespace strong
