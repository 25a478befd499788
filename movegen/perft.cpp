// Perft: the number of legal move paths of a given depth, counted the way the
// search tells legal moves from illegal ones.
#include "movegen/movegen.h"

namespace {

// Counts the leaves below the current ply. The current ply's list holds the
// generated moves of a position reached legally; each move is made, the reply
// list generated (which the next level then walks), and a raised flag refuses
// the move.
uint64_t count_leaves(Position& pos, MoveStorage& storage, const MoveTable& table,
                      const ZobristKeys& keys, int depth) {
    const std::vector<MoveEntry>& list = storage.ply_lists[storage.ply];
    const size_t n = list.size();
    uint64_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        const Move* move = list[i].move;
        make_move(pos, storage, keys, move);
        if (depth == 1) {
            // A leaf needs only the reply generation's verdict, not its list.
            total += reply_captures_king(pos, table, storage) ? 0 : 1;
        } else {
            generate_moves(pos, table, storage);
            if (!storage.king_capture_flag) total += count_leaves(pos, storage, table, keys, depth - 1);
        }
        unmake_move(pos, storage, move);
    }
    return total;
}

}  // namespace

uint64_t perft(Position& pos, MoveStorage& storage, const MoveTable& table, const ZobristKeys& keys,
               int depth, std::vector<PerftCount>* divide) {
    if (depth <= 0) return 1;
    uint64_t nodes = 0;
    generate_moves(pos, table, storage);
    const std::vector<MoveEntry>& root = current_list(storage);
    for (size_t i = 0; i < root.size(); ++i) {
        const Move* move = root[i].move;
        make_move(pos, storage, keys, move);
        generate_moves(pos, table, storage);
        if (!storage.king_capture_flag) {
            const uint64_t count = depth == 1 ? 1 : count_leaves(pos, storage, table, keys, depth - 1);
            nodes += count;
            if (divide) divide->push_back(PerftCount{move, count});
        }
        unmake_move(pos, storage, move);
    }
    return nodes;
}
