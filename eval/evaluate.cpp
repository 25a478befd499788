// Static evaluation: material, tapered piece-square values, king proximity,
// pawn structure, knight outposts, rook files and the bishop pair.
#include <cstdint>
#include <limits>

#ifdef CORVANE_CHECKS
#include <cstdlib>
#include <iostream>
#endif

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

// The engine's own evaluations: every use compiles to nothing.
struct NoTrace {
    static constexpr bool ON = false;
    void use(const EvalParams&, const int32_t*, TracePart, int) {}
    void near_king(int, int, TracePart, int) {}
};

// The tuner's: appends each use of a parameter cell to the trace.
struct Recorder {
    static constexpr bool ON = true;
    EvalTrace& trace;
    void add(int cell, TracePart part, int sign) {
        trace.uses[trace.count++] = TraceUse{uint16_t(cell), uint8_t(part), int8_t(sign)};
    }
    void use(const EvalParams& params, const int32_t* cell, TracePart part, int sign) {
        add(param_cell(params, cell), part, sign);
    }
    // A piece at square s near the enemy king at square k (none: -1).
    void near_king(int k, int s, TracePart part, int sign) {
        if (k < 0) return;
        const int dr = s / 8 - k / 8, df = s % 8 - k % 8;
        add(dr * dr + df * df, part, sign);
    }
};

// The cell of a rule that gives nothing: the rules below answer with a cell
// whatever happens, so that the evaluation adds without a branch.
const int32_t NOTHING = 0;

// Runs of adjacent files holding pawns of the set (0..4).
int pawn_islands(uint64_t pawns) {
    // The files with a pawn folded into one byte first.
    uint64_t files = pawns | (pawns >> 32);
    files |= files >> 16;
    files |= files >> 8;
    return ISLANDS.runs[files & 0xFF];
}

// The parameter a pawn on square s earns, dir 0 for White (ahead is towards
// rank 8): own pawn ahead on its file, doubled; enemy pawn ahead on it,
// blocked, NOTHING; enemy pawn ahead on a neighbouring file only, the "passed"
// bonus; nothing ahead at all, unstoppable.
const int32_t* pawn_term(const EvalParams& params, int s, int dir, uint64_t own, uint64_t enemy) {
    const uint64_t file_ahead = PAWN_MASKS.front_file[s][dir];
    if (file_ahead & own) return &params.double_pawn_penalty;
    if (file_ahead & enemy) return &NOTHING;
    if (PAWN_MASKS.front_adjacent[s][dir] & enemy) return &params.passed_pawn_bonus;
    return &params.unstopable_pawn_bonus;
}

// A rook's file: NOTHING with an own pawn on it, else half open or open.
const int32_t* rook_term(const EvalParams& params, int file, uint64_t own, uint64_t enemy) {
    if (FILE_MASKS[file] & own) return &NOTHING;
    return (FILE_MASKS[file] & enemy) ? &params.rook_on_semi_opened_file : &params.rook_on_opened_file;
}

// An outpost: no enemy pawn ahead on a neighbouring file can ever attack it.
const int32_t* outpost_term(const EvalParams& params, int s, int dir, uint64_t enemy_pawns) {
    return (PAWN_MASKS.front_adjacent[s][dir] & enemy_pawns) ? &NOTHING : &params.knight_outpost_bonus;
}

// The value of a term found by the rules above, recorded with its sign.
template <typename Trace>
inline int64_t term_value(const EvalParams& params, const int32_t* term, Trace& trace, int sign) {
    if constexpr (Trace::ON)
        if (term != &NOTHING) trace.use(params, term, PART_FLAT, sign);
    return *term;
}


// The king's square, or -1 when there is none on the board.
int king_square(const Piece* king) { return king && king->square ? square_index(*king->square) : -1; }

// The pawn-and-king part: what the cache keeps.
struct PawnKingSums {
    int64_t white_material;
    int64_t black_material;
    int64_t mg_near;
    int64_t eg;
    int64_t structure;
};

// Every use of a piece's values, for the trace: its material (counted into
// the phase too), its two table cells and its distance to the enemy king.
template <typename Trace>
inline void trace_piece(Trace& trace, const EvalParams& params, int code, int s, int enemy_king) {
    if constexpr (Trace::ON) {
        const int type = code & TYPE_MASK, sign = (code & COLOUR_MASK) == WHITE ? 1 : -1;
        const int own_view = sign > 0 ? s : s ^ 56;
        trace.use(params, &params.material[code], PART_FLAT, sign);
        trace.use(params, &params.material[code], PART_PHASE, 1);
        trace.use(params, &params.bonuses_MG[type][own_view], PART_MG, sign);
        trace.use(params, &params.bonuses_EG[type][own_view], PART_EG, sign);
        trace.near_king(enemy_king, s, PART_PROXIMITY, sign);
    } else {
        (void)trace, (void)params, (void)code, (void)s, (void)enemy_king;
    }
}

template <typename Trace>
PawnKingSums pawn_king_sums(const Position& pos, const EvalParams& params, const int32_t* near_black_king,
                            const int32_t* near_white_king, Trace& trace) {
    // Black's pieces count negatively and read the tables mirrored (same
    // file, rank seen from Black's side). White pieces earn proximity toward
    // the black king and vice versa; the proximity table is symmetric in
    // colour and needs no mirroring.
    const int white_king = Trace::ON ? king_square(pos.white_king) : -1;
    const int black_king = Trace::ON ? king_square(pos.black_king) : -1;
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
            trace_piece(trace, params, WHITE | type, s, black_king);
        });
        for_each_square(pos.code_squares[BLACK | type], [&](int s) {
            sums.black_material += black_value;
            sums.mg_near -= int64_t(mg[s ^ 56]) + near_white_king[s];
            sums.eg -= eg[s ^ 56];
            trace_piece(trace, params, BLACK | type, s, white_king);
        });
    }

    const uint64_t white_pawns = pos.code_squares[WHITE | PAWN], black_pawns = pos.code_squares[BLACK | PAWN];
    sums.structure = term_value(params, &params.pawn_islands_penalty[pawn_islands(white_pawns)], trace, 1) -
                     term_value(params, &params.pawn_islands_penalty[pawn_islands(black_pawns)], trace, -1);
    for_each_square(white_pawns, [&](int s) {
        sums.structure += term_value(params, pawn_term(params, s, 0, white_pawns, black_pawns), trace, 1);
    });
    for_each_square(black_pawns, [&](int s) {
        sums.structure -= term_value(params, pawn_term(params, s, 1, black_pawns, white_pawns), trace, -1);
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

template <typename Trace>
int32_t evaluate_with(const Position& pos, const EvalParams& params, PawnCache* cache, Trace& trace) {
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
            pawn_king = pawn_king_sums(pos, params, near_black_king, near_white_king, trace);
            e = PawnKingEntry{white_pawns, black_pawns, params.revision, wk, bk,
                              pawn_king.white_material, pawn_king.black_material,
                              pawn_king.mg_near, pawn_king.eg, pawn_king.structure};
        }
    } else {
        pawn_king = pawn_king_sums(pos, params, near_black_king, near_white_king, trace);
    }

    // The sums are kept in 64 bits so that a parameter file with huge values
    // cannot overflow them; with sane parameters they equal 32-bit sums.
    // Material, piece-square values and proximity of the other pieces, walking
    // the squares of each piece code (the sets the position keeps) once:
    // knights add their outposts and rooks their files on the way.
    int64_t white_material = pawn_king.white_material, black_material = pawn_king.black_material;
    int64_t mg_near = pawn_king.mg_near, eg_sum = pawn_king.eg;
    int64_t structure_sum = pawn_king.structure;
    const int white_king = Trace::ON ? king_square(pos.white_king) : -1;
    const int black_king = Trace::ON ? king_square(pos.black_king) : -1;
    const auto walk = [&](int type, auto white_term, auto black_term) {
        const int32_t* mg = params.bonuses_MG[type];
        const int32_t* eg = params.bonuses_EG[type];
        const int64_t white_value = params.material[WHITE | type];
        const int64_t black_value = params.material[BLACK | type];
        for_each_square(by_code[WHITE | type], [&](int s) {
            white_material += white_value;
            mg_near += int64_t(mg[s]) + near_black_king[s];
            eg_sum += eg[s];
            structure_sum += term_value(params, white_term(s), trace, 1);
            trace_piece(trace, params, WHITE | type, s, black_king);
        });
        for_each_square(by_code[BLACK | type], [&](int s) {
            black_material += black_value;
            mg_near -= int64_t(mg[s ^ 56]) + near_white_king[s];
            eg_sum -= eg[s ^ 56];
            structure_sum -= term_value(params, black_term(s), trace, -1);
            trace_piece(trace, params, BLACK | type, s, white_king);
        });
    };
    const auto no_term = [](int) { return &NOTHING; };
    walk(
        KNIGHT, [&](int s) { return outpost_term(params, s, 0, black_pawns); },
        [&](int s) { return outpost_term(params, s, 1, white_pawns); });
    walk(BISHOP, no_term, no_term);
    walk(
        ROOK, [&](int s) { return rook_term(params, s & 7, white_pawns, black_pawns); },
        [&](int s) { return rook_term(params, s & 7, black_pawns, white_pawns); });
    walk(QUEEN, no_term, no_term);

    // Game phase from the material on the board. The proximity term fades
    // with the middle game; material is never weighted.
    const float phase = game_phase(white_material + black_material, params.total_material);
    int64_t score = white_material - black_material + blend_phases(mg_near, eg_sum, phase);

    // Two bishops make a pair even on squares of one colour: a set with a
    // second member.
    const uint64_t white_bishops = by_code[WHITE | BISHOP], black_bishops = by_code[BLACK | BISHOP];
    if (white_bishops & (white_bishops - 1)) score += term_value(params, &params.bishop_pair_bonus, trace, 1);
    if (black_bishops & (black_bishops - 1)) score -= term_value(params, &params.bishop_pair_bonus, trace, -1);

    int64_t white_view = score + structure_sum;
    if constexpr (Trace::ON) {
        EvalTrace& t = trace.trace;
        t.white_material = white_material;
        t.black_material = black_material;
        t.phase = phase;
        t.mg = mg_near;
        t.eg = eg_sum;
        t.flat = white_view - blend_phases(mg_near, eg_sum, phase);
    }
    // Symmetric bound, so the caller can always negate the result.
    constexpr int64_t LIMIT = std::numeric_limits<int32_t>::max();
    if (white_view > LIMIT) white_view = LIMIT;
    if (white_view < -LIMIT) white_view = -LIMIT;
    return pos.side_to_move == BLACK ? int32_t(-white_view) : int32_t(white_view);
}

}  // namespace

float game_phase(int64_t material, int32_t total_material) {
    const float phase = float(double(material) / double(total_material));
    return phase > 1.0f ? 1.0f : phase;
}

int64_t blend_phases(int64_t mg, int64_t eg, float phase) {
    const double blended = double(mg) * double(phase) + (1.0 - double(phase)) * double(eg);
    // The range check only matters for absurd parameter files (or a total
    // material of 0, whose phase is not a number); with sane values the blend
    // is a few hundred at most.
    constexpr double LIMIT = double(std::numeric_limits<int32_t>::max());
    if (!(blended == blended)) return 0;  // not a number
    if (blended > LIMIT) return int64_t(LIMIT);
    if (blended < -LIMIT) return -int64_t(LIMIT);
    return int64_t(blended);
}

int32_t evaluate(const Position& pos, const EvalParams& params) {
    NoTrace none;
    return evaluate_with(pos, params, nullptr, none);
}

int32_t evaluate(const Position& pos, const EvalParams& params, EvalTrace& trace) {
    trace.count = 0;
    Recorder recorder{trace};
    return evaluate_with(pos, params, nullptr, recorder);
}

int32_t evaluate(const Position& pos, const EvalParams& params, PawnCache& cache) {
    NoTrace none;
    const int32_t score = evaluate_with(pos, params, &cache, none);
#ifdef CORVANE_CHECKS
    // The cache answers by the parameters' revision; a change of them without
    // build_derived_tables would leave it answering for the old values.
    const int32_t fresh = evaluate_with(pos, params, nullptr, none);
    if (score != fresh) {
        std::cerr << "evaluation check failed: the cached evaluation " << score << " differs from the full one "
                  << fresh << " (parameters changed without build_derived_tables?)" << std::endl;
        std::abort();
    }
#endif
    return score;
}

void pawn_cache_init(PawnCache& cache, size_t entries) {
    size_t size = 1;
    while (size * 2 <= entries) size *= 2;
    cache.entries.assign(entries ? size : 0, PawnKingEntry{});
}
