// A search thread's accumulators: one a ply, both perspectives, kept with
// the board by the door (strong/makemove.h). Lazily: a move made only
// notes which rows it adds and takes away (at most two of each: a
// castling's king and rook, a capture's mover and victim); the evaluation
// computes its ply from the nearest ply above it that is computed, and the
// plies between, on the way. A move taken back costs nothing: the ply is the
// board's (storage.ply less the root's), and the next move made at that ply
// writes its notes over the old ones.
//
// Ply 0 (the root) is refreshed from the board whenever the board is
// replaced whole (load_game), so it is always computed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "movegen/movegen.h"
#include "strong/nnue.h"
#include "strong/nnue_simd.h"
#include "strong/score.h"

namespace strong {

// Deepest the search makes moves below the root (the capture search's last
// moves land on MAX_PLY), with room for a look-up past the root's.
constexpr int ACCUMULATOR_PLIES = MAX_PLY + 8;

// What a move changed, by feature, for each perspective.
struct AccumulatorDelta {
    uint16_t add[2][2];  // [perspective][k]
    uint16_t sub[2][2];
    uint8_t adds, subs;
};

struct AccumulatorPly {
    bool computed;          // values hold this ply's accumulators
    AccumulatorDelta delta; // from the ply above (none: a null move)
};

struct Accumulators {
    const Net* net = nullptr;  // the net they are for; none: the search evaluates by hand
    const NnueKernels* kernels = &nnue_kernels();
    int hidden = 0;
    // [ply][perspective][N]: White's perspective first, then Black's.
    std::vector<int16_t> values;
    AccumulatorPly plies[ACCUMULATOR_PLIES];
};

// For the net (none: inactive), sized for its N; ply 0 refreshed from pos.
void accumulators_attach(Accumulators& a, const Net* net, const Position& pos);
// Ply 0 from the board.
void accumulators_refresh(Accumulators& a, const Position& pos);

// The move just made at ply (its board's ply less the root's; the board
// after the move): what it changed.
inline void accumulators_note_move(Accumulators& a, const Position& pos, const MoveStorage& st, const Move* move,
                                   int ply) {
    AccumulatorPly& p = a.plies[ply];
    p.computed = false;
    AccumulatorDelta& d = p.delta;
    if (move->castle) {
        const CastleInfo* c = move->castle;
        const int colour = pos.side_to_move == WHITE ? BLACK : WHITE;  // the mover
        const int king_from = square_index(*move->from), king_to = square_index(*c->king_to);
        const int rook_from = square_index(*c->rook_from), rook_to = square_index(*c->rook_to);
        for (int q = 0; q < 2; ++q) {
            d.sub[q][0] = uint16_t(nnue_feature(q, colour | KING, king_from));
            d.sub[q][1] = uint16_t(nnue_feature(q, colour | ROOK, rook_from));
            d.add[q][0] = uint16_t(nnue_feature(q, colour | KING, king_to));
            d.add[q][1] = uint16_t(nnue_feature(q, colour | ROOK, rook_to));
        }
        d.adds = d.subs = 2;
        return;
    }
    const int to = square_index(*move->to), from = square_index(*move->from);
    const int code = pos.board[to].piece->code;
    const int before = move->promotion ? (code & COLOUR_MASK) | PAWN : code;
    const Piece* captured = st.records[st.ply - 1].captured;
    for (int q = 0; q < 2; ++q) {
        d.sub[q][0] = uint16_t(nnue_feature(q, before, from));
        d.add[q][0] = uint16_t(nnue_feature(q, code, to));
    }
    d.adds = 1;
    d.subs = 1;
    if (captured) {
        const int at = move->en_passant_victim ? square_index(*move->en_passant_victim) : to;
        for (int q = 0; q < 2; ++q) d.sub[q][1] = uint16_t(nnue_feature(q, captured->code, at));
        d.subs = 2;
    }
}

// A null move at ply: the same accumulators as the ply above.
inline void accumulators_note_null(Accumulators& a, int ply) {
    AccumulatorPly& p = a.plies[ply];
    p.computed = false;
    p.delta.adds = p.delta.subs = 0;
}

// The ply's accumulators, computed on the way from the nearest computed ply
// above: [0, N) White's perspective, [N, 2N) Black's.
const int16_t* accumulators_at(Accumulators& a, int ply);
// The net's evaluation of the board at ply (side_to_move: the board's).
int32_t accumulators_evaluate(Accumulators& a, int ply, int side_to_move);

}  // namespace strong
