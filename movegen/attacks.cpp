// The check test of the search, answered from the king's square.
//
// The plain way is a null move followed by the opponent's whole generation,
// which raises king_capture_flag when some reply reaches the king. That costs a
// full generation at every node. The squares a piece would attack the king
// from depend on the king's square alone, so each kind of attacker is one
// mask against the squares that kind stands on (the position keeps them by
// piece code); a slider lined up with the king attacks it when nothing stands
// between them. The legality filter asks this after every move, so it has no
// loop but over the sliders that line up.
#include "movegen/movegen.h"

namespace {

struct AttackMasks {
    uint64_t knight[64];
    uint64_t king[64];
    uint64_t pawn_from[2][64];  // [0]: the squares a Black pawn attacks a White king on the square
                                // from, [1]: a White pawn's against a Black king
    uint64_t diagonal[64];      // the empty board's bishop reach
    uint64_t line[64];          // the empty board's rook reach
    uint64_t between[64][64];   // squares strictly between two squares on one line, else none

    constexpr AttackMasks() : knight(), king(), pawn_from(), diagonal(), line(), between() {
        for (int from = 0; from < 64; ++from) {
            const int rank = from / 8, file = from % 8;
            auto add = [&](uint64_t& mask, int dr, int df) {
                const int r = rank + dr, f = file + df;
                if (r >= 0 && r < 8 && f >= 0 && f < 8) mask |= uint64_t(1) << square_index(r, f);
            };
            const int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
            for (const auto& step : knight_steps) add(knight[from], step[0], step[1]);
            for (int dr = -1; dr <= 1; ++dr)
                for (int df = -1; df <= 1; ++df)
                    if (dr || df) add(king[from], dr, df);
            add(pawn_from[0][from], 1, 1);
            add(pawn_from[0][from], 1, -1);
            add(pawn_from[1][from], -1, 1);
            add(pawn_from[1][from], -1, -1);
            for (int dr = -1; dr <= 1; ++dr)
                for (int df = -1; df <= 1; ++df) {
                    if (!dr && !df) continue;
                    uint64_t passed = 0;
                    for (int r = rank + dr, f = file + df; r >= 0 && r < 8 && f >= 0 && f < 8; r += dr, f += df) {
                        const int to = square_index(r, f);
                        (dr && df ? diagonal : line)[from] |= uint64_t(1) << to;
                        between[from][to] = passed;
                        passed |= uint64_t(1) << to;
                    }
                }
        }
    }
};

constexpr AttackMasks MASKS{};

// True when one of the sliders on the king's lines has nothing between.
bool slider_attacks(const uint64_t (&between)[64], uint64_t sliders, uint64_t occupied) {
    for (; sliders; sliders &= sliders - 1)
        if (!(between[__builtin_ctzll(sliders)] & occupied)) return true;
    return false;
}

}  // namespace

bool king_attacked(const Position& pos, const MoveTable&, int side) {
    const Piece* king = side == WHITE ? pos.white_king : pos.black_king;
    if (!king || !king->square) return false;
    const int enemy = side == WHITE ? BLACK : WHITE;
    const int k = square_index(*king->square);
    const AttackMasks& m = MASKS;
    const uint64_t* on = pos.code_squares;

    if ((m.knight[k] & on[enemy | KNIGHT]) || (m.king[k] & on[enemy | KING]) ||
        (m.pawn_from[side == WHITE ? 0 : 1][k] & on[enemy | PAWN]))
        return true;
    const uint64_t occupied = pos.own_occupancy | pos.opponent_occupancy;
    return slider_attacks(m.between[k], m.diagonal[k] & (on[enemy | BISHOP] | on[enemy | QUEEN]), occupied) ||
           slider_attacks(m.between[k], m.line[k] & (on[enemy | ROOK] | on[enemy | QUEEN]), occupied);
}

bool in_check(const Position& pos, const MoveTable& table) {
    const int side = pos.side_to_move;
    // Without a side to move there is no opponent to give check.
    if (side != WHITE && side != BLACK) return false;
    return king_attacked(pos, table, side);
}
