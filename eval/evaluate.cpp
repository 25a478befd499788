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

// Runs of adjacent files for every set of files (bit f for file f).
struct IslandTable {
    uint8_t runs[256];
    constexpr IslandTable() : runs() {
        for (int files = 0; files < 256; ++files)
            for (int f = 0; f < 8; ++f)
                if ((files >> f & 1) && (f == 0 || !(files >> (f - 1) & 1))) ++runs[files];
    }
};
constexpr IslandTable ISLANDS{};

// Calls f with the square index of every member of the set.
template <typename F>
inline void for_each_square(uint64_t set, F f) {
    for (; set; set &= set - 1) f(__builtin_ctzll(set));
}

// The parameter of a pawn or rook structure term; nothing for none (-1).
int64_t structure_value(const EvalParams& params, int term) {
    switch (term) {
        case TERM_DOUBLED: return params.double_pawn_penalty;
        case TERM_PASSED: return params.passed_pawn_bonus;
        case TERM_UNSTOPPABLE: return params.unstopable_pawn_bonus;
        case TERM_ROOK_SEMI_OPEN: return params.rook_on_semi_opened_file;
        case TERM_ROOK_OPEN: return params.rook_on_opened_file;
        default: return 0;
    }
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

int pawn_islands(uint64_t pawns) {
    // The files with a pawn folded into one byte first.
    uint64_t files = pawns | (pawns >> 32);
    files |= files >> 16;
    files |= files >> 8;
    return ISLANDS.runs[files & 0xFF];
}

int pawn_structure_term(int s, int dir, uint64_t own, uint64_t enemy) {
    const uint64_t file_ahead = PAWN_MASKS.front_file[s][dir];
    if (file_ahead & own) return TERM_DOUBLED;
    if (file_ahead & enemy) return -1;
    if (PAWN_MASKS.front_adjacent[s][dir] & enemy) return TERM_PASSED;
    return TERM_UNSTOPPABLE;
}

int rook_structure_term(int file, uint64_t own, uint64_t enemy) {
    if (FILE_MASKS[file] & own) return -1;
    return (FILE_MASKS[file] & enemy) ? TERM_ROOK_SEMI_OPEN : TERM_ROOK_OPEN;
}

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

    // Material, piece-square values and proximity, walking the squares of each
    // piece code (the sets the position keeps) rather than the piece list.
    // Black's pieces count negatively and read the tables mirrored (same
    // file, rank seen from Black's side).
    for (int type = PAWN; type <= KING; ++type) {
        const int32_t* mg = params.bonuses_MG[type];
        const int32_t* eg = params.bonuses_EG[type];
        const int64_t white_value = params.material[WHITE | type];
        const int64_t black_value = params.material[BLACK | type];
        for_each_square(pos.code_squares[WHITE | type], [&](int s) {
            white_material += white_value;
            mg_sum += mg[s];
            eg_sum += eg[s];
            proximity_sum += near_black_king[s];
        });
        for_each_square(pos.code_squares[BLACK | type], [&](int s) {
            black_material += black_value;
            mg_sum -= mg[s ^ 56];
            eg_sum -= eg[s ^ 56];
            proximity_sum -= near_white_king[s];
        });
    }
    const uint64_t* by_code = pos.code_squares;
    white_pawns = by_code[WHITE | PAWN];
    black_pawns = by_code[BLACK | PAWN];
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

    // The terms that need both complete pawn sets.
    for_each_square(white_pawns, [&](int s) {
        structure_sum += structure_value(params, pawn_structure_term(s, 0, white_pawns, black_pawns));
    });
    for_each_square(black_pawns, [&](int s) {
        structure_sum -= structure_value(params, pawn_structure_term(s, 1, black_pawns, white_pawns));
    });
    // An outpost: no enemy pawn ahead on a neighbouring file can ever attack it.
    for_each_square(by_code[WHITE | KNIGHT], [&](int s) {
        if ((PAWN_MASKS.front_adjacent[s][0] & black_pawns) == 0) structure_sum += params.knight_outpost_bonus;
    });
    for_each_square(by_code[BLACK | KNIGHT], [&](int s) {
        if ((PAWN_MASKS.front_adjacent[s][1] & white_pawns) == 0) structure_sum -= params.knight_outpost_bonus;
    });
    for_each_square(by_code[WHITE | ROOK], [&](int s) {
        structure_sum += structure_value(params, rook_structure_term(s & 7, white_pawns, black_pawns));
    });
    for_each_square(by_code[BLACK | ROOK], [&](int s) {
        structure_sum -= structure_value(params, rook_structure_term(s & 7, black_pawns, white_pawns));
    });

    // Two bishops make a pair even on squares of one colour: a set with a
    // second member.
    const uint64_t white_bishops = by_code[WHITE | BISHOP], black_bishops = by_code[BLACK | BISHOP];
    if (white_bishops & (white_bishops - 1)) score += params.bishop_pair_bonus;
    if (black_bishops & (black_bishops - 1)) score -= params.bishop_pair_bonus;

    int64_t white_view = score + structure_sum;
    // Symmetric bound, so the caller can always negate the result.
    constexpr int64_t LIMIT = std::numeric_limits<int32_t>::max();
    if (white_view > LIMIT) white_view = LIMIT;
    if (white_view < -LIMIT) white_view = -LIMIT;
    return pos.side_to_move == BLACK ? int32_t(-white_view) : int32_t(white_view);
}
