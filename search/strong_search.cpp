// corvane-strong's search: iterative deepening with aspiration windows over a
// principal-variation search, and a capture search below it.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "search/strong.h"


namespace {

// ---- Scores and limits ----

// Mate scores: being mated at absolute ply p scores p - MATE_SCORE (the
// classic scale, which the table and format_score know).
inline int32_t mated_at(uint32_t ply) { return int32_t(ply) - MATE_SCORE; }
inline bool is_mate_score(int32_t score) { return score >= MATE_BAND || score <= -MATE_BAND; }

// Polls the clock, the node limit and the interface this often (nodes).
constexpr uint64_t STRONG_POLL_INTERVAL = 1024;

// ---- Move ordering ----
// A move's place in the order: the table's move first, then captures that do
// not lose material (by victim, then attacker), the killers and the counter
// move, the quiet moves by history, and last the captures that lose.
constexpr int32_t ORDER_TABLE_MOVE = 2000000000;
constexpr int32_t ORDER_GOOD_CAPTURE = 1000000000;
constexpr int32_t ORDER_KILLER = 900000000;
constexpr int32_t ORDER_COUNTER = 800000000;
constexpr int32_t ORDER_BAD_CAPTURE = -1000000000;

// Values for ordering captures (victim first, then the cheaper attacker).
constexpr int32_t ORDER_VALUE[7] = {0, 100, 320, 330, 500, 950, 2000};

// ---- Pruning and reductions ----
constexpr int RFP_DEPTH = 7;
constexpr int32_t RFP_MARGIN = 80;
constexpr int NULL_MIN_DEPTH = 3;
constexpr int FUTILITY_DEPTH = 6;
constexpr int32_t FUTILITY_BASE = 100;
constexpr int32_t FUTILITY_MARGIN = 90;
constexpr int LMP_DEPTH = 8;
constexpr int32_t ASPIRATION_WINDOW = 25;
constexpr int32_t DELTA_MARGIN = 200;

uint32_t elapsed_since(uint32_t start) { return now_ms() - start; }

int side_index(int colour) { return colour == BLACK ? 1 : 0; }

// Late-move reductions by depth and move number: deeper and later reduce more.
struct ReductionTable {
    int8_t r[64][64];
    ReductionTable() : r() {
        for (int d = 1; d < 64; ++d)
            for (int m = 1; m < 64; ++m) r[d][m] = int8_t(0.75 + std::log(double(d)) * std::log(double(m)) / 2.25);
    }
};
const ReductionTable& reductions() {
    static const ReductionTable table;
    return table;
}

// ---- The clock ----

void poll(StrongContext& ctx) {
    StrongClock& clk = ctx.clock;
    const StrongLimits& lim = ctx.limits;
    if (lim.nodes && clk.nodes >= lim.nodes) clk.stop = true;
    if (lim.time.hard_ms && elapsed_since(clk.start_ms) >= lim.time.hard_ms) clk.stop = true;
    if (ctx.poll.poll && !clk.input_stop) {
        const InputEvent event = ctx.poll.poll(ctx.poll.state);
        const bool own_limit = lim.depth || lim.nodes || lim.time.hard_ms || lim.mate;
        // The end of input ends only a search that nothing else would end: a
        // script may pipe "go depth 8" and close its end before the answer.
        if (event == INPUT_STOP || event == INPUT_QUIT || (event == INPUT_ENDED && (!own_limit || lim.infinite))) {
            clk.stop = true;
            clk.input_stop = true;
            if (event == INPUT_QUIT) clk.quit = true;
        }
        if (event == INPUT_ENDED && own_limit && !lim.infinite) ctx.poll.poll = nullptr;
    }
}

inline void count_node(StrongContext& ctx) {
    // The node limit is met exactly, not at the next poll: "go nodes" is how
    // scripts and testers make searches repeatable.
    const uint64_t nodes = ++ctx.clock.nodes;
    if (nodes % STRONG_POLL_INTERVAL == 0 || nodes == ctx.limits.nodes) poll(ctx);
}

// ---- Position facts ----

inline uint32_t abs_ply(const StrongContext& ctx) { return ctx.storage.ply; }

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

// A repetition of any earlier position since the last irreversible move, or
// fifty moves without one: a draw for the search.
bool is_draw(const StrongContext& ctx) {
    const MoveStorage& st = ctx.storage;
    if (st.ply - st.records[st.ply].first_repeatable_ply >= 100) return true;
    return is_repetition(st);
}

// Makes the move and keeps it only when it does not leave the mover's king
// attacked (castling: nor cross an attacked square).
bool make_legal(StrongContext& ctx, const Move* move) {
    Position& pos = ctx.position;
    const int mover = pos.side_to_move;
    make_move(pos, ctx.storage, ctx.keys, move);
    const bool illegal = move->castle ? reply_captures_king(pos, ctx.move_lists, ctx.storage)
                                      : king_attacked(pos, ctx.move_lists, mover);
    if (illegal) {
        unmake_move(pos, ctx.storage, move);
        return false;
    }
    return true;
}

// ---- The table ----

void table_save(StrongContext& ctx, int32_t value, int depth, const Move* move, int bound) {
    hash_save(ctx.hash, current_record(ctx.storage).key, abs_ply(ctx), value, depth,
              move_index(ctx.move_lists, move), bound);
}

// ---- Ordering ----

void score_moves(StrongContext& ctx, std::vector<MoveEntry>& list, const Move* table_move, int ply) {
    const Position& pos = ctx.position;
    const StrongHeuristics& h = ctx.heuristics;
    const int side = side_index(pos.side_to_move);
    const StackEntry* previous = ply > 0 ? &ctx.stack[ply - 1] : nullptr;
    const Move* counter = previous && previous->move
                              ? h.counter[previous->moved_code * 64 + square_index(*previous->move->to)]
                              : nullptr;
    for (MoveEntry& e : list) {
        const Move* m = e.move;
        if (m == table_move) {
            e.score = ORDER_TABLE_MOVE;
        } else if (is_capture(pos, m) || m->promotion) {
            const int victim = victim_type(pos, m), attacker = mover_code(pos, m) & TYPE_MASK;
            const int32_t mvv_lva = ORDER_VALUE[victim] * 16 - ORDER_VALUE[attacker] / 16 + ORDER_VALUE[m->promotion];
            const bool losing = ctx.features.see && ORDER_VALUE[victim] + ORDER_VALUE[m->promotion] < ORDER_VALUE[attacker] &&
                                !see_at_least(pos, ctx.move_lists, m, ctx.eval_params.material, 0);
            e.score = (losing ? ORDER_BAD_CAPTURE : ORDER_GOOD_CAPTURE) + mvv_lva;
        } else if (!ctx.features.heuristics) {
            e.score = 0;
        } else if (m == h.killers[ply][0]) {
            e.score = ORDER_KILLER + 1;
        } else if (m == h.killers[ply][1]) {
            e.score = ORDER_KILLER;
        } else if (m == counter) {
            e.score = ORDER_COUNTER;
        } else {
            e.score = h.history[side][square_index(*m->from) * 64 + square_index(*m->to)];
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

// Pulls a history value toward the bonus's sign, less so the larger it is.
inline void add_history(int32_t& value, int32_t bonus) {
    value += bonus - value * std::abs(bonus) / HISTORY_MAX;
}

void reward_quiet(StrongContext& ctx, const Move* best, const Move* const* tried, int tried_count, int depth,
                  int ply) {
    StrongHeuristics& h = ctx.heuristics;
    const int side = side_index(ctx.position.side_to_move);
    const int32_t bonus = std::min(depth * depth * 16 + depth * 32, 1600);
    add_history(h.history[side][square_index(*best->from) * 64 + square_index(*best->to)], bonus);
    for (int i = 0; i < tried_count; ++i)
        if (tried[i] != best) add_history(h.history[side][square_index(*tried[i]->from) * 64 + square_index(*tried[i]->to)], -bonus);
    if (h.killers[ply][0] != best) {
        h.killers[ply][1] = h.killers[ply][0];
        h.killers[ply][0] = best;
    }
    if (ply > 0 && ctx.stack[ply - 1].move) {
        const StackEntry& previous = ctx.stack[ply - 1];
        h.counter[previous.moved_code * 64 + square_index(*previous.move->to)] = best;
    }
}

void update_pv(StrongContext& ctx, int ply, const Move* move) {
    ctx.pv[ply][ply] = move;
    for (int i = ply + 1; i < ctx.pv_length[ply + 1]; ++i) ctx.pv[ply][i] = ctx.pv[ply + 1][i];
    ctx.pv_length[ply] = std::max(ctx.pv_length[ply + 1], ply + 1);
}

// "go searchmoves" names the root moves to search; the earlier lines of a
// MultiPV depth take theirs out of the next line's search.
bool searched_at_root(const StrongContext& ctx, const Move* move) {
    const std::vector<const Move*>& allowed = ctx.limits.searchmoves;
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), move) == allowed.end()) return false;
    return std::find(ctx.root_excluded.begin(), ctx.root_excluded.end(), move) == ctx.root_excluded.end();
}

// ---- The capture search ----

int32_t quiescence(StrongContext& ctx, int32_t alpha, int32_t beta, int ply) {
    ctx.pv_length[ply] = ply;
    if (ctx.clock.stop) return 0;  // a re-search after the stop is not a node
    count_node(ctx);
    if (ctx.clock.stop) return 0;
    ctx.clock.seldepth = std::max(ctx.clock.seldepth, ply);
    Position& pos = ctx.position;
    MoveStorage& st = ctx.storage;
    if (ply >= STRONG_MAX_PLY || st.ply + 2 >= PLY_CAPACITY) return strong_evaluate(ctx);

    const bool in_check_now = in_check(pos, ctx.move_lists);
    int32_t best = -STRONG_INFINITE, stand_pat = 0;
    if (in_check_now) {
        generate_moves(pos, ctx.move_lists, st);
    } else {
        stand_pat = strong_evaluate(ctx);
        if (stand_pat >= beta) return stand_pat;
        if (stand_pat > alpha) alpha = stand_pat;
        best = stand_pat;
        generate_captures(pos, ctx.move_lists, st);
    }
    std::vector<MoveEntry>& list = current_list(st);
    score_moves(ctx, list, nullptr, ply);
    int legal = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const Move* move = pick(list, i);
        if (!in_check_now) {
            // Captures that lose material, or cannot lift the score near
            // alpha even when they win their victim, are not tried.
            if (ctx.features.see && list[i].score < ORDER_GOOD_CAPTURE / 2) continue;
            if (!move->promotion && stand_pat + ORDER_VALUE[victim_type(pos, move)] + DELTA_MARGIN <= alpha) continue;
        }
        if (!make_legal(ctx, move)) continue;
        ++legal;
        const int32_t score = -quiescence(ctx, -beta, -alpha, ply + 1);
        unmake_move(pos, st, move);
        if (ctx.clock.stop) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                alpha = score;
                update_pv(ctx, ply, move);
                if (alpha >= beta) break;
            }
        }
    }
    if (in_check_now && legal == 0) return mated_at(st.ply);
    return best;
}

// ---- The main search ----

// pv_node: a node inside the window (beta > alpha + 1), searched for its
// exact score; elsewhere a null window proves a bound. null_allowed: the
// parent did not pass, so this node may.
int32_t search(StrongContext& ctx, int depth, int32_t alpha, int32_t beta, int ply, bool pv_node, bool null_allowed) {
    if (depth <= 0) return quiescence(ctx, alpha, beta, ply);
    ctx.pv_length[ply] = ply;
    if (ctx.clock.stop) return 0;
    count_node(ctx);
    if (ctx.clock.stop) return 0;
    Position& pos = ctx.position;
    MoveStorage& st = ctx.storage;
    const bool root = ply == 0;
    ctx.clock.seldepth = std::max(ctx.clock.seldepth, ply);

    if (!root) {
        if (is_draw(ctx)) return 0;
        if (ply >= STRONG_MAX_PLY || st.ply + 2 >= PLY_CAPACITY) return strong_evaluate(ctx);
        // Mate-distance pruning: no line from here can beat a mate already
        // found nearer the root.
        alpha = std::max(alpha, mated_at(st.ply));
        beta = std::min(beta, -mated_at(st.ply + 1));
        if (alpha >= beta) return alpha;
    }

    HashHit hit;
    const bool found = hash_lookup(ctx.hash, current_record(st).key, st.ply, hit);
    const Move* table_move = found ? move_at(ctx.move_lists, hit.move) : nullptr;
    if (found && !pv_node && hit.depth >= depth &&
        (hit.bound == BOUND_EXACT || (hit.bound == BOUND_LOWER && hit.value >= beta) ||
         (hit.bound == BOUND_UPPER && hit.value <= alpha)))
        return hit.value;

    const bool in_check_now = in_check(pos, ctx.move_lists);
    if (in_check_now && ctx.features.check_extension) ++depth;
    const int32_t eval = in_check_now ? -STRONG_INFINITE : strong_evaluate(ctx);
    ctx.stack[ply].static_eval = eval;
    ctx.stack[ply].in_check = in_check_now;
    const bool improving = ply >= 2 && !in_check_now && eval > ctx.stack[ply - 2].static_eval;

    if (!pv_node && !in_check_now) {
        // Reverse futility: far above beta with little depth left.
        if (ctx.features.pruning && depth <= RFP_DEPTH && eval - RFP_MARGIN * (depth - improving) >= beta && !is_mate_score(beta))
            return eval;
        // Null move: even passing keeps the score above beta.
        if (ctx.features.null_move && null_allowed && depth >= NULL_MIN_DEPTH && eval >= beta && !only_king_and_pawns(pos)) {
            const int r = 3 + depth / 4 + std::min(3, int((eval - beta) / 200));
            ctx.stack[ply].move = nullptr;
            make_null_move(pos, st, ctx.keys);
            const int32_t score = -search(ctx, depth - 1 - r, -beta, -beta + 1, ply + 1, false, false);
            unmake_null_move(pos, st);
            if (ctx.clock.stop) return 0;
            if (score >= beta) return is_mate_score(score) ? beta : score;
        }
    }

    generate_moves(pos, ctx.move_lists, st);
    std::vector<MoveEntry>& list = current_list(st);
    score_moves(ctx, list, table_move, ply);
    const int32_t original_alpha = alpha;
    int32_t best = -STRONG_INFINITE;
    const Move* best_move = nullptr;
    const Move* quiets[64];
    int quiet_count = 0, legal = 0;
    const int lmp_limit = (3 + depth * depth) / (improving ? 1 : 2);
    for (size_t i = 0; i < list.size(); ++i) {
        const Move* move = pick(list, i);
        if (root && !searched_at_root(ctx, move)) continue;
        const bool quiet = !is_capture(pos, move) && !move->promotion;
        const int32_t order = list[i].score;
        const bool may_prune = !root && !in_check_now && best > -MATE_BAND;
        if (may_prune && ctx.features.pruning && quiet && depth <= LMP_DEPTH && quiet_count >= lmp_limit) continue;
        if (may_prune && ctx.features.see && !quiet && order < 0 && depth <= 4 &&
            !see_at_least(pos, ctx.move_lists, move, ctx.eval_params.material, -120 * depth))
            continue;
        const int code = mover_code(pos, move);
        if (!make_legal(ctx, move)) continue;
        ++legal;
        const bool gives_check = in_check(pos, ctx.move_lists);
        // Futility: a quiet move that gives no check cannot lift a hopeless
        // static score to alpha with this little depth left.
        if (may_prune && ctx.features.pruning && quiet && !gives_check && depth <= FUTILITY_DEPTH &&
            eval + FUTILITY_BASE + FUTILITY_MARGIN * depth <= alpha) {
            unmake_move(pos, st, move);
            continue;
        }
        if (root && ctx.clock.report && elapsed_since(ctx.clock.start_ms) >= ctx.progress_after_ms) {
            move_text(*move, *ctx.out << "info depth " << depth << " currmove ", PROMOTION_LOWER)
                << " currmovenumber " << legal << std::endl;
        }
        ctx.stack[ply].move = move;
        ctx.stack[ply].moved_code = code;
        const int new_depth = depth - 1;
        int32_t score;
        if (legal == 1) {
            score = -search(ctx, new_depth, -beta, -alpha, ply + 1, pv_node, true);
        } else {
            int r = 0;
            if (ctx.features.reductions && depth >= 3 && quiet && !in_check_now && !gives_check) {
                r = reductions().r[std::min(depth, 63)][std::min(legal, 63)];
                if (pv_node) --r;
                if (!improving) ++r;
                if (order >= ORDER_COUNTER) --r;
                else r -= order / 8192;
                r = std::clamp(r, 0, new_depth - 1);
            }
            score = -search(ctx, new_depth - r, -alpha - 1, -alpha, ply + 1, false, true);
            if (score > alpha && r > 0) score = -search(ctx, new_depth, -alpha - 1, -alpha, ply + 1, false, true);
            if (score > alpha && score < beta && pv_node)
                score = -search(ctx, new_depth, -beta, -alpha, ply + 1, true, true);
        }
        unmake_move(pos, st, move);
        if (ctx.clock.stop) return 0;
        if (score > best) {
            best = score;
            if (score > alpha) {
                best_move = move;
                alpha = score;
                if (pv_node) update_pv(ctx, ply, move);
                if (alpha >= beta) {
                    if (quiet) reward_quiet(ctx, move, quiets, quiet_count, depth, ply);
                    break;
                }
            }
        }
        if (quiet && quiet_count < 64) quiets[quiet_count++] = move;
    }
    if (legal == 0) return in_check_now ? mated_at(st.ply) : 0;
    const int bound = best >= beta ? BOUND_LOWER : alpha > original_alpha ? BOUND_EXACT : BOUND_UPPER;
    table_save(ctx, best, depth, best_move, bound);
    return best;
}

// One root line as GUIs read it. multipv: the line's rank, shown when the
// user asked for more than one; bound: how the score relates to the truth.
enum ScoreBound { SCORE_EXACT, SCORE_LOWER, SCORE_UPPER };
struct RootLine {
    int32_t score = 0;
    std::vector<const Move*> moves;
};

void print_line(StrongContext& ctx, int depth, int multipv, const RootLine& line, ScoreBound bound) {
    const uint32_t elapsed = elapsed_since(ctx.clock.start_ms);
    std::ostream& out = *ctx.out;
    out << "info depth " << depth << " seldepth " << std::max(ctx.clock.seldepth, depth);
    if (ctx.multipv > 1) out << " multipv " << multipv;
    format_score(out << " score ", line.score, ctx.root_ply);
    if (bound != SCORE_EXACT) out << (bound == SCORE_LOWER ? " lowerbound" : " upperbound");
    out << " nodes " << ctx.clock.nodes << " nps " << (elapsed ? ctx.clock.nodes * 1000 / elapsed : 0)
        << " hashfull " << hashfull_current(ctx.hash) << " time " << elapsed << " pv";
    for (const Move* move : line.moves) move_text(*move, out << ' ', PROMOTION_LOWER);
    out << std::endl;
}

RootLine root_line(const StrongContext& ctx, int32_t score) {
    RootLine line;
    line.score = score;
    line.moves.assign(&ctx.pv[0][0], &ctx.pv[0][0] + ctx.pv_length[0]);
    return line;
}

// The root search at one depth, its window widened until the score falls
// inside it. A long search tells the GUI of each score outside the window,
// with the line that gave it (on a fail low, none did: the last one).
int32_t aspiration(StrongContext& ctx, int depth, int32_t previous, int multipv, const RootLine& last) {
    int32_t delta = ASPIRATION_WINDOW;
    int32_t alpha = -STRONG_INFINITE, beta = STRONG_INFINITE;
    if (ctx.features.aspiration && depth >= 4 && !is_mate_score(previous)) {
        alpha = std::max(previous - delta, -STRONG_INFINITE);
        beta = std::min(previous + delta, STRONG_INFINITE);
    }
    for (;;) {
        const int32_t score = search(ctx, depth, alpha, beta, 0, true, false);
        if (ctx.clock.stop) return score;
        const bool outside = score <= alpha || score >= beta;
        if (outside && ctx.clock.report && elapsed_since(ctx.clock.start_ms) >= ctx.progress_after_ms) {
            RootLine line = score >= beta && ctx.pv_length[0] > 0 ? root_line(ctx, score) : last;
            line.score = score;
            if (!line.moves.empty()) print_line(ctx, depth, multipv, line, score >= beta ? SCORE_LOWER : SCORE_UPPER);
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
        if (delta > 1000) alpha = -STRONG_INFINITE, beta = STRONG_INFINITE;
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
const Move* table_reply(StrongContext& ctx, const Move* best) {
    if (!make_legal(ctx, best)) return nullptr;
    HashHit hit;
    const Move* reply = nullptr;
    if (hash_lookup(ctx.hash, current_record(ctx.storage).key, ctx.storage.ply, hit)) {
        const Move* candidate = move_at(ctx.move_lists, hit.move);
        for (const Move* m : legal_moves(ctx.position, ctx.storage, ctx.move_lists, ctx.keys))
            if (m == candidate) reply = m;
    }
    unmake_move(ctx.position, ctx.storage, best);
    return reply;
}

}  // namespace

void clear_heuristics(StrongHeuristics& heuristics) { heuristics = StrongHeuristics{}; }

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
        {"own_eval", &StrongFeatures::own_eval},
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

int32_t strong_evaluate(StrongContext& ctx) {
    if (ctx.features.own_eval) return strong_evaluate(ctx.position, ctx.strong_params);
    return evaluate(ctx.position, ctx.eval_params, ctx.pawn_cache);
}

bool strong_quiet(StrongContext& ctx) {
    if (in_check(ctx.position, ctx.move_lists)) return false;
    if (ctx.storage.ply + 8 >= PLY_CAPACITY) return false;
    ctx.clock = StrongClock{};
    ctx.clock.start_ms = now_ms();
    ctx.limits = StrongLimits{};
    ctx.root_ply = ctx.storage.ply;
    const int32_t stand_pat = strong_evaluate(ctx);
    // With the widest window the capture search returns more than standing
    // pat exactly when some capture improves on it.
    return quiescence(ctx, -STRONG_INFINITE, STRONG_INFINITE, 0) == stand_pat;
}

StrongResult strong_search(StrongContext& ctx, const StrongLimits& limits, bool report) {
    // "go mate N" asks for a proof: every move searched to the full depth from
    // an empty table, so that depth 2N - 1 finds any mate in N (a mate lies
    // in the last ply's evasions, which the capture search generates in full).
    const StrongFeatures features = ctx.features;
    if (limits.mate) {
        ctx.features.null_move = ctx.features.reductions = ctx.features.pruning = false;
        ctx.features.see = ctx.features.keep_table = false;
    }
    StrongClock& clk = ctx.clock;
    clk = StrongClock{};
    clk.start_ms = now_ms();
    ctx.limits = limits;
    // A weaker level: fewer nodes, and several lines to choose its move from.
    const bool weaker = ctx.limit_elo > 0 && !limits.mate;
    const StrengthLevel level = strength_level(ctx.limit_elo);
    if (weaker) ctx.limits.nodes = limits.nodes ? std::min(limits.nodes, level.nodes) : level.nodes;
    ctx.root_ply = ctx.storage.ply;
    if (ctx.features.keep_table)
        hash_new_search(ctx.hash);
    else
        hash_clear_all(ctx.hash);
    for (auto& killers : ctx.heuristics.killers) killers[0] = killers[1] = nullptr;
    clk.report = report;
    StrongResult result;

    const int room = int(PLY_CAPACITY) - 2 - int(ctx.root_ply) - 8;
    const int mate_depth = limits.mate ? 2 * limits.mate - 1 : STRONG_MAX_PLY - 1;
    const int max_depth =
        std::min({limits.depth > 0 ? limits.depth : STRONG_MAX_PLY - 1, STRONG_MAX_PLY - 1, mate_depth, room});
    const size_t shown = size_t(std::max(ctx.multipv, 1));
    const size_t wanted = weaker ? std::max(shown, size_t(STRENGTH_LINES)) : shown;
    // Each line's last score and moves, best first: the next depth's windows
    // and the lines a fail low falls back on.
    std::vector<RootLine> lines(wanted);
    size_t lines_found = 0;
    for (int depth = 1; depth <= max_depth; ++depth) {
        clk.seldepth = 0;
        ctx.root_excluded.clear();
        std::vector<RootLine> found;
        for (size_t k = 0; k < wanted; ++k) {
            const int32_t score = aspiration(ctx, depth, lines[k].score, int(k + 1), lines[k]);
            if (ctx.pv_length[0] == 0) break;  // no root move left to search
            // An interrupted first line still names a move when its root
            // found one: a root move becomes the best only once searched whole.
            if (k == 0) {
                result.best = ctx.pv[0][0];
                result.line.assign(&ctx.pv[0][0], &ctx.pv[0][0] + ctx.pv_length[0]);
                if (!clk.stop) result.score = score, result.depth = depth;
            }
            if (clk.stop) break;
            found.push_back(root_line(ctx, score));
            ctx.root_excluded.push_back(ctx.pv[0][0]);
        }
        if (clk.stop) break;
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
        if (report)
            for (size_t k = 0; k < found.size() && k < shown; ++k)
                print_line(ctx, depth, int(k + 1), found[k], SCORE_EXACT);
        const int mate = mate_moves(result.score, ctx.root_ply);
        if (limits.mate && result.score > 0 && mate && mate <= limits.mate) break;
        // The limits of the context: "ponderhit" gives a clock to a search
        // that began without one.
        if (ctx.limits.time.soft_ms && elapsed_since(clk.start_ms) >= ctx.limits.time.soft_ms) break;
    }
    // A search cut short still tells its nodes and time with its answer.
    if (report && clk.stop && result.best) {
        RootLine best;
        best.score = result.score;
        best.moves = result.line;
        print_line(ctx, std::max(result.depth, 1), 1, best, SCORE_EXACT);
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
    if (result.best && !result.ponder) result.ponder = table_reply(ctx, result.best);
    ctx.features = features;
    return result;
}
