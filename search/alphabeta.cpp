// The full-width node: negamax principal-variation search with check extension,
// mate-distance pruning, the transposition table, null move and repetition.
#include <algorithm>

#include "search/search.h"

// Ordering scores; the first matching rule wins.
constexpr int32_t ORDER_PREVIOUS_LINE = 70000000;
constexpr int32_t ORDER_HASH_MOVE = 60000000;
constexpr int32_t ORDER_CAPTURE = 40000000;
constexpr int32_t ORDER_KILLER1 = 20000001;
constexpr int32_t ORDER_KILLER2 = 20000000;

void order_moves(EngineContext& ctx, const Move* hash_move, bool& follow_pv) {
    MoveStorage& st = ctx.storage;
    const Position& pos = ctx.position;
    const uint32_t ply = st.ply;
    const Move* killer1 = ctx.killers.killer1[ply];
    const Move* killer2 = ctx.killers.killer2[ply];
    const int32_t* material = ctx.eval_params.material;
    bool matched = false;
    std::vector<MoveEntry>& list = st.ply_lists[ply];
    for (MoveEntry& e : list) {
        const Move* m = e.move;
        const int to = square_index(*m->to);
        const int from = square_index(*m->from);
        if (follow_pv && matches_prev_pv(ctx.pv, ply, m)) {
            e.score = ORDER_PREVIOUS_LINE;
            matched = true;
        } else if (hash_move && same_move(m, hash_move)) {
            e.score = ORDER_HASH_MOVE;
        } else if (pos.opponent_occupancy & m->to->mask) {
            e.score = ORDER_CAPTURE + material[pos.board[to].piece->code] -
                      material[pos.board[from].piece->code];
        } else if (killer1 && same_move(m, killer1)) {
            e.score = ORDER_KILLER1;
        } else if (killer2 && same_move(m, killer2)) {
            e.score = ORDER_KILLER2;
        } else {
            e.score = int32_t(ctx.history.counters[from * 64 + to]);
        }
    }
    if (!matched) follow_pv = false;
    std::sort(list.begin(), list.end(),
              [](const MoveEntry& a, const MoveEntry& b) { return a.score > b.score; });
}

bool null_move_allowed(EngineContext& ctx, unsigned flags, bool in_check, int depth, int32_t beta) {
    const bool pv_node = (flags & (NULL_SUBTREE | SCOUT)) == 0;
    // Cheap tests first; the evaluation and the material walk come last.
    return !pv_node && !(flags & AFTER_NULL) && !in_check && ctx.storage.ply != 0 && depth >= 2 &&
           evaluate(ctx.position, ctx.eval_params, ctx.pawn_cache) > beta && !only_king_and_pawns(ctx.position);
}

// Both polls: the clock against the budget (elapsed time, so the wrap of the
// millisecond clock cannot end or prolong a search) and, for a "go", the input.
void search_poll(EngineContext& ctx) {
    SearchClock& clk = ctx.clock;
    // Once stopped, whatever follows on the input is the command loop's.
    if (clk.stop) return;
    if (clk.budget_ms != 0 && elapsed_ms(ctx) >= clk.budget_ms) clk.stop = 1;
    const StopCheck& check = ctx.stop_check;
    if (!clk.report || clk.stop || !check.poll) return;
    switch (check.poll(check.state, false)) {
        case INPUT_QUIT:
            clk.quit = 1;
            [[fallthrough]];
        case INPUT_STOP:
            clk.stop = 1;
            clk.input_ended_search = 1;
            break;
        case INPUT_ENDED:
            // A search with limits of its own still runs to them: scripts pipe
            // "go depth N" and wait for its answer.
            if (clk.until_stopped) {
                clk.stop = 1;
                clk.input_ended_search = 1;
            }
            break;
        case INPUT_NONE:
            break;
    }
}

static void print_root_progress(EngineContext& ctx, int32_t score, int depth) {
    std::ostream& out = *ctx.out;
    const PvTable& pv = ctx.pv;
    const uint32_t root = pv.root_ply;
    out << "info score ";
    format_score(out, score, root);
    out << " depth " << depth << " pv ";
    for (uint32_t i = root; i < pv.length[root]; ++i)
        move_text(*pv.lines[root][i], out, PROMOTION_LOWER) << ' ';
    out << std::endl;
    print_progress(ctx, out);
}

int32_t alpha_beta(EngineContext& ctx, int depth, bool is_root, int32_t alpha, int32_t beta,
                   bool follow_pv, unsigned flags) {
    SearchClock& clk = ctx.clock;
    MoveStorage& st = ctx.storage;
    Position& pos = ctx.position;

    // 1. Poll. The node counter moves in steps of whole move lists and can skip
    // its multiples of 1024 for a long time, so node entries are counted too;
    // and every iteration polls at its root, since a tree of a handful of nodes
    // (a forced move) reaches neither count before the next iteration.
    ++clk.node_entries;
    if (is_root || (clk.nodes & 1023) == 0 || clk.node_entries % POLL_INTERVAL == 0)
        search_poll(ctx);
    if (clk.node_limit && reported_nodes(clk) >= clk.node_limit) clk.stop = 1;

    // 2. Stop.
    if (clk.stop) return ILLEGAL_SCORE;

    // 3. Legality: the previous move may have left its own king capturable.
    // The verdict of this node's generation, without building its list: a
    // node at the horizon never needs the list. The node counter steps back
    // because the parent counts this node's move in its whole list; the
    // engine's node figures depend on it.
    if (reply_captures_king(pos, ctx.move_lists, st)) {
        clk.nodes -= 1;
        return ILLEGAL_SCORE;
    }

    const uint32_t ply = st.ply;
    // Last usable plies of the storage: no child record can be written, so the
    // static evaluation stands in for the search.
    if (ply + 2 >= PLY_CAPACITY) return evaluate(pos, ctx.eval_params, ctx.pawn_cache);

    // 4. Check detection and extension (a null move and the opponent's
    // generation would tell the same, at the price of a whole generation).
    const bool check = in_check(pos, ctx.move_lists);
    if (check) ++depth;

    // 5. Horizon.
    if (depth <= 0) return quiescence(ctx, alpha, beta);
    generate_moves(pos, ctx.move_lists, st);

    // 6. Mate-distance pruning.
    const int32_t d = int32_t(ply) - MATE_SCORE;
    if (alpha < d) {
        if (beta <= d) return beta;
        alpha = d;
    }
    if (beta > -d) {
        if (alpha >= -d) return alpha;
        beta = -d;
    }

    // 7. Hash probe.
    const uint64_t key = st.records[ply].key;
    const Move* hash_move = move_at(ctx.move_lists, hash_probe(ctx.hash, key, ply, alpha, beta, depth));
    if (alpha == beta) return alpha;

    // 8. Ordering.
    order_moves(ctx, hash_move, follow_pv);

    // 9. Null move.
    const bool pv_node = (flags & (NULL_SUBTREE | SCOUT)) == 0;
    if (null_move_allowed(ctx, flags, check, depth, beta)) {
        make_null_move(pos, st, ctx.keys);
        int32_t null_score =
            depth <= 3 ? -quiescence(ctx, -beta, -beta + 1)
                       : -alpha_beta(ctx, depth - 3, false, -beta, -beta + 1, false,
                                     flags | NULL_SUBTREE | AFTER_NULL);
        unmake_null_move(pos, st);
        if (null_score >= beta) return null_score;
    }

    // 10. Move loop set-up.
    flags &= ~AFTER_NULL;
    const int32_t alpha_after_probe = alpha;
    int32_t best_score = alpha;
    const Move* best_move = nullptr;
    bool any_legal = false;

    // 11. Moves. The list of this ply is not touched by the children, which use
    // the lists above it.
    std::vector<MoveEntry>& list = st.ply_lists[ply];
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        const Move* move = list[i].move;
        make_move(pos, st, ctx.keys, move);
        ++clk.moves_made;
        // The child probes the table only after its generation and check test:
        // time enough for the entry to arrive from memory.
        __builtin_prefetch(hash_slot(ctx.hash, st.records[ply + 1].key));
        ctx.pv.length[ply + 1] = ply + 1;

        int32_t score;
        if (is_repetition(st)) {
            score = 0;
        } else {
            const bool child_pv = i == 0 ? follow_pv : false;
            if (!any_legal || !pv_node) {
                score = -alpha_beta(ctx, depth - 1, false, -beta, -alpha, child_pv, flags);
            } else {
                score = -alpha_beta(ctx, depth - 1, false, -alpha - 1, -alpha, child_pv,
                                    flags | SCOUT);
                if (score > alpha)
                    score = -alpha_beta(ctx, depth - 1, false, -beta, -alpha, child_pv, flags);
            }
        }
        list[i].score = score;
        unmake_move(pos, st, move);

        if (score != -ILLEGAL_SCORE) any_legal = true;
        if (score > alpha) {
            alpha = score;
            best_score = score;
            best_move = move;
            if (pv_node) update_pv(ctx.pv, move, ply);
            if (is_root && !clk.stop) {
                if (clk.report) print_root_progress(ctx, score, depth);
                record_root_result(ctx.pv, score, depth);
            }
            if (score >= beta) {
                // Cutoffs: quiet moves only (en passant and plain promotions land
                // on an empty square and count as quiet).
                if (!(pos.opponent_occupancy & move->to->mask)) {
                    if (depth > 2) add_history(ctx.history, move, depth, *ctx.out);
                    update_killers(ctx.killers, ply, move);
                }
                break;
            }
        }
    }

    // 12. Node counting: the whole list, searched or not.
    clk.nodes += uint64_t(count);

    // 13. Mate and stalemate.
    if (!any_legal) return check ? int32_t(ply) - MATE_SCORE : 0;

    // 14. Hash store.
    const uint32_t best_index = move_index(ctx.move_lists, best_move);
    if (best_score >= beta)
        hash_store(ctx.hash, key, ply, beta, depth, best_index, BOUND_LOWER);
    else if (best_score > alpha_after_probe)
        hash_store(ctx.hash, key, ply, best_score, depth, best_index, BOUND_EXACT);
    else
        hash_store(ctx.hash, key, ply, alpha_after_probe, depth, NO_MOVE_INDEX, BOUND_UPPER);
    return alpha;
}
