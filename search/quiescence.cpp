// Capture-only search beyond the horizon: the static evaluation is taken only
// where the side to move chooses to stop capturing.
#include <algorithm>

#include "search/search.h"

int32_t quiescence(EngineContext& ctx, int32_t alpha, int32_t beta) {
    MoveStorage& st = ctx.storage;
    SearchClock& clk = ctx.clock;
    Position& pos = ctx.position;

    // A capture tree can be large (many queens): it honours the deadline and
    // "stop" like the full-width nodes, and unwinds the same way.
    if (++clk.node_entries % POLL_INTERVAL == 0) search_poll(ctx);
    if (clk.node_limit && reported_nodes(clk) >= clk.node_limit) clk.stop = 1;
    if (clk.stop) return ILLEGAL_SCORE;

    // Stand pat, also in check: no evasions are searched here.
    int32_t stand_pat = evaluate(pos, ctx.eval_params, ctx.pawn_cache);
    if (stand_pat >= beta) return beta;
    if (stand_pat > alpha) alpha = stand_pat;

    // Legality: the previous capture may have left its own king capturable.
    generate_captures(pos, ctx.move_lists, st);
    if (st.king_capture_flag) {
        clk.nodes -= 1;  // as in alpha_beta: the parent counts this node in its list
        return ILLEGAL_SCORE;
    }
    // No room left for a child's ply record: the stand-pat score is the answer.
    if (st.ply + 2 >= PLY_CAPACITY) return alpha;

    // Most valuable victim first; the capturer's value plays no part.
    std::vector<MoveEntry>& list = st.ply_lists[st.ply];
    for (MoveEntry& e : list) {
        const Piece* victim = pos.board[square_index(*e.move->to)].piece;
        e.score = (victim && (pos.opponent_occupancy & e.move->to->mask))
                      ? ctx.eval_params.material[victim->code]
                      : 0;
    }
    std::sort(list.begin(), list.end(),
              [](const MoveEntry& a, const MoveEntry& b) { return a.score > b.score; });

    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        const Move* move = list[i].move;
        make_move(pos, st, ctx.keys, move);
        ++clk.moves_made;
        int32_t score = -quiescence(ctx, -beta, -alpha);
        list[i].score = score;
        unmake_move(pos, st, move);
        if (score > alpha) {
            alpha = score;
            if (score >= beta) break;
        }
    }
    clk.nodes += uint64_t(count);
    return alpha;
}
