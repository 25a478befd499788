// Static evaluation: material, tapered piece-square values, king proximity,
// pawn structure, knight outposts, rook files and the bishop pair.
#include <cstdint>
#include <limits>

#include "eval/eval.h"

namespace {

// Proximity row used when a king is missing: its enemy's pieces earn nothing
// for standing near it. Positions without both kings are never searched, but a
// hostile FEN can still reach "eval", and it must not read outside the table.
const int32_t NO_KING_PROXIMITY[64] = {};

const int32_t* proximity_row(const EvalParams& params, const Piece* king) {
    if (king == nullptr || king->square == nullptr) return NO_KING_PROXIMITY;
    return params.king_proximity[square_index(*king->square)];
}

// Number of runs of adjacent files holding pawns of the set.
int pawn_islands(uint64_t pawns) {
    int islands = 0;
    bool previous = false;
    for (int f = 0; f < 8; ++f) {
        const bool here = (FILE_MASKS[f] & pawns) != 0;
        if (here && !previous) ++islands;
        previous = here;
    }
    return islands;
}

// Pawn bonus or penalty from the owner's view: own pawn ahead on the file (the
// pawn is doubled behind it), enemy pawn ahead on the file (blocked, nothing),
// enemy pawn ahead on a neighbouring file (passed), or nothing ahead at all.
int64_t pawn_term(const EvalParams& params, int s, int dir, uint64_t own, uint64_t enemy) {
    const uint64_t file_ahead = PAWN_MASKS.front_file[s][dir];
    if (file_ahead & own) return params.double_pawn_penalty;
    if (file_ahead & enemy) return 0;
    if (PAWN_MASKS.front_adjacent[s][dir] & enemy) return params.passed_pawn_bonus;
    return params.unstopable_pawn_bonus;
}

int64_t rook_term(const EvalParams& params, int f, uint64_t own, uint64_t enemy) {
    const uint64_t file = FILE_MASKS[f];
    if (file & own) return 0;
    if ((file & enemy) == 0) return params.rook_on_opened_file;
    return params.rook_on_semi_opened_file;
}

// Truncation toward zero of the blend. The range check only matters for
// absurd parameter files (or a total material of 0, whose phase is not a
// number); with sane values the blend is a few hundred at most.
int64_t truncate_blend(double blended) {
    constexpr double LIMIT = double(std::numeric_limits<int32_t>::max());
    if (!(blended == blended)) return 0;  // not a number
    if (blended > LIMIT) return int64_t(LIMIT);
    if (blended < -LIMIT) return -int64_t(LIMIT);
    return int64_t(blended);
}

}  // namespace

int32_t evaluate(const Position& pos, EvalParams& params) {

    // The sums are kept in 64 bits so that a parameter file with huge values
    // cannot overflow them; with sane parameters they equal 32-bit sums.
    int64_t white_material = 0, black_material = 0;
    uint64_t white_pawns = 0, black_pawns = 0;
    int64_t mg_sum = 0, eg_sum = 0, proximity_sum = 0;

    // White pieces earn proximity toward the black king and vice versa; the
    // proximity table is symmetric in colour and needs no mirroring.
    const int32_t* near_black_king = proximity_row(params, pos.black_king);
    const int32_t* near_white_king = proximity_row(params, pos.white_king);

    // Pass 1: material, piece-square values, proximity and the two pawn sets.
    for (int i = 0; i < pos.piece_count; ++i) {
        const Piece& piece = *pos.pieces[i];
        if (piece.square == nullptr) continue;
        const int code = piece.code;
        const int type = code & TYPE_MASK;
        const int s = square_index(*piece.square);
        if ((code & COLOUR_MASK) == WHITE) {
            white_material += params.material[code];
            mg_sum += params.bonuses_MG[type][s];
            eg_sum += params.bonuses_EG[type][s];
            proximity_sum += near_black_king[s];
            if (code == (WHITE | PAWN)) white_pawns |= piece.square->mask;
        } else {
            const int mirrored = s ^ 56;  // same file, rank seen from Black's side
            black_material += params.material[code];
            mg_sum -= params.bonuses_MG[type][mirrored];
            eg_sum -= params.bonuses_EG[type][mirrored];
            proximity_sum -= near_white_king[s];
            if (code == (BLACK | PAWN)) black_pawns |= piece.square->mask;
        }
    }
    params.white_material = int32_t(white_material);
    params.black_material = int32_t(black_material);
    params.white_pawns = white_pawns;
    params.black_pawns = black_pawns;

    // Game phase from the material on the board, rounded to single precision
    // and capped at 1 (promotions can lift it above the initial armies). The
    // proximity term fades with the middle game; material is never weighted.
    float phase = float(double(white_material + black_material) / double(params.total_material));
    if (phase > 1.0f) phase = 1.0f;
    const double blended = double(mg_sum + proximity_sum) * double(phase) + (1.0 - double(phase)) * double(eg_sum);
    int64_t score = white_material - black_material + truncate_blend(blended);

    int64_t structure_sum = int64_t(params.pawn_islands_penalty[pawn_islands(white_pawns)]) -
                            params.pawn_islands_penalty[pawn_islands(black_pawns)];

    // Pass 2: terms that need both complete pawn sets.
    int white_bishops = 0, black_bishops = 0;
    for (int i = 0; i < pos.piece_count; ++i) {
        const Piece& piece = *pos.pieces[i];
        if (piece.square == nullptr) continue;
        const int s = square_index(*piece.square);
        switch (piece.code) {
        case WHITE | PAWN:
            structure_sum += pawn_term(params, s, 0, white_pawns, black_pawns);
            break;
        case BLACK | PAWN:
            structure_sum -= pawn_term(params, s, 1, black_pawns, white_pawns);
            break;
        case WHITE | KNIGHT:
            // An outpost: no enemy pawn ahead on a neighbouring file can ever attack it.
            if ((PAWN_MASKS.front_adjacent[s][0] & black_pawns) == 0) structure_sum += params.knight_outpost_bonus;
            break;
        case BLACK | KNIGHT:
            if ((PAWN_MASKS.front_adjacent[s][1] & white_pawns) == 0) structure_sum -= params.knight_outpost_bonus;
            break;
        case WHITE | ROOK:
            structure_sum += rook_term(params, piece.square->file, white_pawns, black_pawns);
            break;
        case BLACK | ROOK:
            structure_sum -= rook_term(params, piece.square->file, black_pawns, white_pawns);
            break;
        case WHITE | BISHOP:
            ++white_bishops;
            break;
        case BLACK | BISHOP:
            ++black_bishops;
            break;
        default:
            break;
        }
    }

    // Two bishops make a pair even on squares of one colour.
    if (white_bishops >= 2) score += params.bishop_pair_bonus;
    if (black_bishops >= 2) score -= params.bishop_pair_bonus;

    int64_t white_view = score + structure_sum;
    // Symmetric bound, so the caller can always negate the result.
    constexpr int64_t LIMIT = std::numeric_limits<int32_t>::max();
    if (white_view > LIMIT) white_view = LIMIT;
    if (white_view < -LIMIT) white_view = -LIMIT;
    return pos.side_to_move == BLACK ? int32_t(-white_view) : int32_t(white_view);
}
