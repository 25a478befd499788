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

namespace {

// The pawn-and-king part: what the cache keeps.
struct PawnKingSums {
    int64_t white_material;
    int64_t black_material;
    int64_t mg_near;
    int64_t eg;
    int64_t structure;
};

PawnKingSums pawn_king_sums(const Position& pos, const EvalParams& params, const int32_t* near_black_king,
                            const int32_t* near_white_king) {
    // Black's pieces count negatively and read the tables mirrored (same
    // file, rank seen from Black's side). White pieces earn proximity toward
    // the black king and vice versa; the proximity table is symmetric in
    // colour and needs no mirroring.
    PawnKingSums sums{0, 0, 0, 0, 0};
    for (const int type : {PAWN, KING}) {
        const int32_t* mg = params.bonuses_MG[type];
        const int32_t* eg = params.bonuses_EG[type];
        const int64_t white_value = params.material[WHITE | type];
        const int64_t black_value = params.material[BLACK | type];
        for_each_square(pos.code_squares[WHITE | type], [&](int s) {
            sums.white_material += white_value;
            sums.mg_near += int64_t(mg[s]) + near_black_king[s];
            sums.eg += eg[s];
        });
        for_each_square(pos.code_squares[BLACK | type], [&](int s) {
            sums.black_material += black_value;
            sums.mg_near -= int64_t(mg[s ^ 56]) + near_white_king[s];
            sums.eg -= eg[s ^ 56];
        });
    }

    const uint64_t white_pawns = pos.code_squares[WHITE | PAWN], black_pawns = pos.code_squares[BLACK | PAWN];
    sums.structure = int64_t(params.pawn_islands_penalty[pawn_islands(white_pawns)]) -
                     params.pawn_islands_penalty[pawn_islands(black_pawns)];
    for_each_square(white_pawns, [&](int s) {
        sums.structure += structure_value(params, pawn_structure_term(s, 0, white_pawns, black_pawns));
    });
    for_each_square(black_pawns, [&](int s) {
        sums.structure -= structure_value(params, pawn_structure_term(s, 1, black_pawns, white_pawns));
    });
    return sums;
}

inline bool one_member(uint64_t set) { return set && !(set & (set - 1)); }

// The cache's slot for the pawn sets and king squares: a multiplicative mix,
// its top bits.
inline size_t pawn_slot(const PawnCache& cache, uint64_t white_pawns, uint64_t black_pawns, int white_king,
                        int black_king) {
    uint64_t h = white_pawns * 0x9E3779B97F4A7C15ull ^ black_pawns * 0xD6E8FEB86659FD93ull ^
                 uint64_t(white_king << 6 | black_king) * 0xA0761D6478BD642Full;
    h ^= h >> 29;
    return size_t(h * 0xBF58476D1CE4E5B9ull >> 32) & (cache.entries.size() - 1);
}

int32_t evaluate_with(const Position& pos, EvalParams& params, PawnCache* cache) {
    const uint64_t* by_code = pos.code_squares;
    const uint64_t white_pawns = by_code[WHITE | PAWN], black_pawns = by_code[BLACK | PAWN];
    const int32_t* near_black_king = proximity_row(params, pos.black_king);
    const int32_t* near_white_king = proximity_row(params, pos.white_king);

    // Only a position with one king a side has the two squares that key a
    // slot (and rows that those squares give); any other is computed whole.
    PawnKingSums pawn_king;
    const uint64_t white_kings = by_code[WHITE | KING], black_kings = by_code[BLACK | KING];
    if (cache && !cache->entries.empty() && params.revision != 0 && one_member(white_kings) &&
        one_member(black_kings) && near_black_king != NO_KING_PROXIMITY && near_white_king != NO_KING_PROXIMITY) {
        const uint8_t wk = uint8_t(__builtin_ctzll(white_kings)), bk = uint8_t(__builtin_ctzll(black_kings));
        PawnKingEntry& e = cache->entries[pawn_slot(*cache, white_pawns, black_pawns, wk, bk)];
        if (e.revision == params.revision && e.white_pawns == white_pawns && e.black_pawns == black_pawns &&
            e.white_king == wk && e.black_king == bk) {
            pawn_king = PawnKingSums{e.white_material, e.black_material, e.mg_near, e.eg, e.structure};
        } else {
            pawn_king = pawn_king_sums(pos, params, near_black_king, near_white_king);
            e = PawnKingEntry{white_pawns, black_pawns, params.revision, wk, bk,
                              pawn_king.white_material, pawn_king.black_material,
                              pawn_king.mg_near, pawn_king.eg, pawn_king.structure};
        }
    } else {
        pawn_king = pawn_king_sums(pos, params, near_black_king, near_white_king);
    }

    // The sums are kept in 64 bits so that a parameter file with huge values
    // cannot overflow them; with sane parameters they equal 32-bit sums.
    // Material, piece-square values and proximity of the other pieces, walking
    // the squares of each piece code (the sets the position keeps) once:
    // knights add their outposts and rooks their files on the way.
    int64_t white_material = pawn_king.white_material, black_material = pawn_king.black_material;
    int64_t mg_near = pawn_king.mg_near, eg_sum = pawn_king.eg;
    int64_t structure_sum = pawn_king.structure;
    const auto walk = [&](int type, auto white_term, auto black_term) {
        const int32_t* mg = params.bonuses_MG[type];
        const int32_t* eg = params.bonuses_EG[type];
        const int64_t white_value = params.material[WHITE | type];
        const int64_t black_value = params.material[BLACK | type];
        for_each_square(by_code[WHITE | type], [&](int s) {
            white_material += white_value;
            mg_near += int64_t(mg[s]) + near_black_king[s];
            eg_sum += eg[s];
            structure_sum += white_term(s);
        });
        for_each_square(by_code[BLACK | type], [&](int s) {
            black_material += black_value;
            mg_near -= int64_t(mg[s ^ 56]) + near_white_king[s];
            eg_sum -= eg[s ^ 56];
            structure_sum -= black_term(s);
        });
    };
    const auto no_term = [](int) { return int64_t(0); };
    // An outpost: no enemy pawn ahead on a neighbouring file can ever attack it.
    walk(
        KNIGHT,
        [&](int s) {
            return (PAWN_MASKS.front_adjacent[s][0] & black_pawns) ? int64_t(0) : int64_t(params.knight_outpost_bonus);
        },
        [&](int s) {
            return (PAWN_MASKS.front_adjacent[s][1] & white_pawns) ? int64_t(0) : int64_t(params.knight_outpost_bonus);
        });
    walk(BISHOP, no_term, no_term);
    walk(
        ROOK, [&](int s) { return structure_value(params, rook_structure_term(s & 7, white_pawns, black_pawns)); },
        [&](int s) { return structure_value(params, rook_structure_term(s & 7, black_pawns, white_pawns)); });
    walk(QUEEN, no_term, no_term);
    params.white_material = int32_t(white_material);
    params.black_material = int32_t(black_material);
    params.white_pawns = white_pawns;
    params.black_pawns = black_pawns;

    // Game phase from the material on the board, rounded to single precision
    // and capped at 1 (promotions can lift it above the initial armies). The
    // proximity term fades with the middle game; material is never weighted.
    float phase = float(double(white_material + black_material) / double(params.total_material));
    if (phase > 1.0f) phase = 1.0f;
    const double blended = double(mg_near) * double(phase) + (1.0 - double(phase)) * double(eg_sum);
    int64_t score = white_material - black_material + truncate_blend(blended);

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

}  // namespace

int32_t evaluate(const Position& pos, EvalParams& params) { return evaluate_with(pos, params, nullptr); }

int32_t evaluate(const Position& pos, EvalParams& params, PawnCache& cache) {
    return evaluate_with(pos, params, &cache);
}

void pawn_cache_init(PawnCache& cache, size_t entries) {
    size_t size = 1;
    while (size * 2 <= entries) size *= 2;
    cache.entries.assign(entries ? size : 0, PawnKingEntry{});
}
