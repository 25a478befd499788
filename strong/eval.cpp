// corvane-strong's evaluation (see strong/eval.h).
#include "strong/eval.h"

#include <cstddef>
#include <limits>

namespace {

// ---- Geometry ----

constexpr int chebyshev(int a, int b) {
    const int dr = a / 8 - b / 8 < 0 ? b / 8 - a / 8 : a / 8 - b / 8;
    const int df = a % 8 - b % 8 < 0 ? b % 8 - a % 8 : a % 8 - b % 8;
    return dr > df ? dr : df;
}

// The rays of the eight directions, and the leaper tables. A slider's ray in
// one direction stops at the first occupied square: for the directions of
// rising square index that is the lowest set bit of the ray's occupied
// squares, for the others the highest. Rays are built from ranks and files,
// so the board's mirrored file order needs no care here.
enum { NORTH, WEST, NORTH_WEST, NORTH_EAST, SOUTH, EAST, SOUTH_EAST, SOUTH_WEST };
struct Geometry {
    uint64_t ray[8][64];
    uint64_t knight[64];
    uint64_t king[64];
    uint64_t zone[2][64];        // [side_slot][king square]
    uint64_t shield[2][2][64];   // [side_slot][distance - 1][king square]
    uint64_t adjacent_files[8];
    uint64_t support[2][64];     // own pawns here could defend or stand beside the pawn: neighbouring
                                 // files, its rank and behind
    constexpr Geometry() : ray(), knight(), king(), zone(), shield(), adjacent_files(), support() {
        // (rank, file) steps; file +1 is one file toward the a-file. The first
        // four raise the square index, the last four lower it.
        constexpr int STEPS[8][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {-1, 0}, {0, -1}, {-1, -1}, {-1, 1}};
        constexpr int KNIGHT_STEPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
        for (int s = 0; s < 64; ++s) {
            const int r = s / 8, f = s % 8;
            for (int d = 0; d < 8; ++d)
                for (int rr = r + STEPS[d][0], ff = f + STEPS[d][1]; rr >= 0 && rr < 8 && ff >= 0 && ff < 8;
                     rr += STEPS[d][0], ff += STEPS[d][1])
                    ray[d][s] |= uint64_t(1) << (rr * 8 + ff);
            for (const auto& k : KNIGHT_STEPS) {
                const int rr = r + k[0], ff = f + k[1];
                if (rr >= 0 && rr < 8 && ff >= 0 && ff < 8) knight[s] |= uint64_t(1) << (rr * 8 + ff);
            }
            for (int dr = -1; dr <= 1; ++dr)
                for (int df = -1; df <= 1; ++df) {
                    const int rr = r + dr, ff = f + df;
                    if ((dr || df) && rr >= 0 && rr < 8 && ff >= 0 && ff < 8) king[s] |= uint64_t(1) << (rr * 8 + ff);
                }
            for (int side = 0; side < 2; ++side) {
                const int forward = side == 0 ? 1 : -1;
                for (int df = -1; df <= 1; ++df) {
                    const int ff = f + df;
                    if (ff < 0 || ff > 7) continue;
                    for (int dr = -1; dr <= 2; ++dr) {
                        const int rr = r + dr * forward;
                        if (rr >= 0 && rr < 8) zone[side][s] |= uint64_t(1) << (rr * 8 + ff);
                    }
                    for (int distance = 1; distance <= 2; ++distance) {
                        const int rr = r + distance * forward;
                        if (rr >= 0 && rr < 8) shield[side][distance - 1][s] |= uint64_t(1) << (rr * 8 + ff);
                    }
                    if (df != 0)
                        for (int rr = 0; rr < 8; ++rr)
                            if (side == 0 ? rr <= r : rr >= r) support[side][s] |= uint64_t(1) << (rr * 8 + ff);
                }
            }
        }
        for (int f = 0; f < 8; ++f) {
            if (f > 0) adjacent_files[f] |= FILE_MASKS[f - 1];
            if (f < 7) adjacent_files[f] |= FILE_MASKS[f + 1];
        }
    }
};
constexpr Geometry GEO{};

inline int lowest(uint64_t set) { return __builtin_ctzll(set); }
inline int highest(uint64_t set) { return 63 - __builtin_clzll(set); }
inline int popcount(uint64_t set) { return __builtin_popcountll(set); }

// The ray up to and including its first occupied square.
template <int DIR>
inline uint64_t ray_attacks(int s, uint64_t occupancy) {
    const uint64_t ray = GEO.ray[DIR][s];
    const uint64_t blockers = ray & occupancy;
    if (!blockers) return ray;
    const int first = DIR < SOUTH ? lowest(blockers) : highest(blockers);
    return ray ^ GEO.ray[DIR][first];
}

inline uint64_t rook_attacks(int s, uint64_t occ) {
    return ray_attacks<NORTH>(s, occ) | ray_attacks<WEST>(s, occ) | ray_attacks<SOUTH>(s, occ) |
           ray_attacks<EAST>(s, occ);
}
inline uint64_t bishop_attacks(int s, uint64_t occ) {
    return ray_attacks<NORTH_WEST>(s, occ) | ray_attacks<NORTH_EAST>(s, occ) | ray_attacks<SOUTH_EAST>(s, occ) |
           ray_attacks<SOUTH_WEST>(s, occ);
}

// A pawn of White takes toward rank 8: +9 is one file toward the a-file
// (which must not start on the a-file, file 7), +7 one toward the h-file
// (not from file 0). Black's are the same steps downward.
inline uint64_t pawn_attacks(uint64_t pawns, int colour) {
    const uint64_t not_a = ~FILE_MASKS[7], not_h = ~FILE_MASKS[0];
    if (colour == WHITE) return (pawns & not_a) << 9 | (pawns & not_h) << 7;
    return (pawns & not_h) >> 9 | (pawns & not_a) >> 7;
}

// ---- Traces ----

struct NoTrace {
    static constexpr bool ON = false;
    void use(const StrongEvalParams&, const int32_t*, StrongTracePart, int, int) {}
};

struct Recorder {
    static constexpr bool ON = true;
    StrongEvalTrace& trace;
    void use(const StrongEvalParams& params, const int32_t* cell, StrongTracePart part, int sign, int count) {
        if (count == 0) return;
        trace.uses[trace.count++] =
            StrongTraceUse{uint16_t(param_cell(params, cell)), uint8_t(part), int8_t(sign), int32_t(count)};
    }
};

// The running sums, White's view. Sums are 64-bit so that no set of values a
// tuner may try overflows them.
template <typename Trace>
struct Sums {
    const StrongEvalParams& params;
    Trace& trace;
    int64_t mg = 0, eg = 0;

    // count uses of a term whose halves are mg_cell and eg_cell, for the side
    // of sign.
    template <int SIGN>
    inline void add(const int32_t& mg_cell, const int32_t& eg_cell, int count) {
        mg += int64_t(SIGN) * count * mg_cell;
        eg += int64_t(SIGN) * count * eg_cell;
        if constexpr (Trace::ON) {
            trace.use(params, &mg_cell, STRONG_PART_MG, SIGN, count);
            trace.use(params, &eg_cell, STRONG_PART_EG, SIGN, count);
        }
    }
    template <int SIGN, size_t N>
    inline void add(const int32_t (&term)[2][N], int index, int count = 1) {
        add<SIGN>(term[STRONG_MG][index], term[STRONG_EG][index], count);
    }
    template <int SIGN>
    inline void add(const int32_t (&term)[2], int count = 1) {
        add<SIGN>(term[STRONG_MG], term[STRONG_EG], count);
    }
};

// The squares one side's pieces attack, by the attacker's type and in all,
// gathered while its own terms are scored and read by the terms that weigh
// one side's attacks against the other's.
struct SideAttacks {
    uint64_t by[7];  // [PAWN..KING]
    uint64_t all;
    int zone_attackers;  // knights, bishops, rooks and queens that reach the enemy king's zone
    uint64_t passed;     // the side's passed pawns
};

// What one side needs to know of the other before its own terms.
struct SideView {
    uint64_t pawns, enemy_pawns;
    uint64_t own, occupancy;
    uint64_t enemy_pawn_attacks;
    uint64_t enemy_zone;
    int own_king, enemy_king;  // -1: none on the board
};

// The terms of one colour, added with its sign.
template <int COLOUR, typename Trace>
void side_terms(const Position& pos, const SideView& v, Sums<Trace>& sums, SideAttacks& attacked) {
    constexpr int SIGN = COLOUR == WHITE ? 1 : -1;
    constexpr int SIDE = COLOUR == WHITE ? 0 : 1;
    constexpr int FLIP = COLOUR == WHITE ? 0 : 56;  // White's view of a square
    const StrongEvalParams& p = sums.params;
    const uint64_t* by_code = pos.code_squares;
    const uint64_t mobility_area = ~v.own & ~v.enemy_pawn_attacks;

    // Pawns: material, table, structure, passers.
    const uint64_t pawns = v.pawns;
    attacked.passed = 0;
    for (uint64_t set = pawns; set; set &= set - 1) {
        const int s = lowest(set);
        const int view = s ^ FLIP;
        const int rank = view / 8;  // relative
        sums.template add<SIGN>(p.material[STRONG_MG][PAWN], p.material[STRONG_EG][PAWN], 1);
        sums.template add<SIGN>(p.psqt[STRONG_MG][PAWN][view], p.psqt[STRONG_EG][PAWN][view], 1);
        const uint64_t file_ahead = PAWN_MASKS.front_file[s][SIDE];
        if (file_ahead & pawns) sums.template add<SIGN>(p.doubled_pawn);
        if (!(GEO.adjacent_files[s % 8] & pawns)) {
            sums.template add<SIGN>(p.isolated_pawn);
        } else if (!(GEO.support[SIDE][s] & pawns)) {
            // Backward: no own pawn beside or behind on a neighbouring file
            // can ever defend it, and an enemy pawn holds the square in front.
            const uint64_t bit = uint64_t(1) << s;
            const uint64_t stop = COLOUR == WHITE ? bit << 8 : bit >> 8;
            if (stop & v.enemy_pawn_attacks) sums.template add<SIGN>(p.backward_pawn);
        }
        if (!((file_ahead | PAWN_MASKS.front_adjacent[s][SIDE]) & v.enemy_pawns)) {
            attacked.passed |= uint64_t(1) << s;
            sums.template add<SIGN>(p.passed_pawn, rank);
            const int promotion = COLOUR == WHITE ? 56 + s % 8 : s % 8;
            if (v.enemy_king >= 0)
                sums.template add<SIGN>(p.passed_enemy_king_distance, rank, chebyshev(v.enemy_king, promotion));
            if (v.own_king >= 0)
                sums.template add<SIGN>(p.passed_own_king_distance, rank, chebyshev(v.own_king, promotion));
        }
    }
    attacked.by[PAWN] = pawn_attacks(pawns, COLOUR);

    // Space behind and among the own pawns (files c to f, ranks 2 to 4).
    constexpr uint64_t SPACE_AREA = COLOUR == WHITE ? 0x000000003C3C3C00ULL : 0x003C3C3C00000000ULL;
    const uint64_t behind = COLOUR == WHITE ? pawns >> 8 | pawns >> 16 | pawns >> 24
                                            : pawns << 8 | pawns << 16 | pawns << 24;
    const uint64_t safe_space = SPACE_AREA & ~pawns & ~v.enemy_pawn_attacks;
    sums.template add<SIGN>(p.space, popcount(safe_space) + popcount(safe_space & behind));
    attacked.zone_attackers = 0;
    sums.template add<SIGN>(p.king_zone_attack, PAWN, popcount(attacked.by[PAWN] & v.enemy_zone));

    // The pieces: material, table, mobility, attacks on the enemy king's zone.
    const auto pieces = [&](int type, auto attacks_of, const auto& mobility, auto extra) {
        int zone_hits = 0;
        uint64_t all_of_type = 0;
        for (uint64_t set = by_code[COLOUR | type]; set; set &= set - 1) {
            const int s = lowest(set);
            const int view = s ^ FLIP;
            sums.template add<SIGN>(p.material[STRONG_MG][type], p.material[STRONG_EG][type], 1);
            sums.template add<SIGN>(p.psqt[STRONG_MG][type][view], p.psqt[STRONG_EG][type][view], 1);
            const uint64_t attacks = attacks_of(s);
            sums.template add<SIGN>(mobility, popcount(attacks & mobility_area));
            const int hits = popcount(attacks & v.enemy_zone);
            zone_hits += hits;
            attacked.zone_attackers += hits != 0;
            all_of_type |= attacks;
            extra(s, view);
        }
        sums.template add<SIGN>(p.king_zone_attack, type, zone_hits);
        attacked.by[type] = all_of_type;
    };
    const auto nothing = [](int, int) {};
    pieces(KNIGHT, [](int s) { return GEO.knight[s]; }, p.knight_mobility, nothing);
    pieces(BISHOP, [&](int s) { return bishop_attacks(s, v.occupancy); }, p.bishop_mobility, nothing);
    pieces(
        ROOK, [&](int s) { return rook_attacks(s, v.occupancy); }, p.rook_mobility,
        [&](int s, int view) {
            const uint64_t file = FILE_MASKS[s % 8];
            if (!(file & pawns)) sums.template add<SIGN>((file & v.enemy_pawns) ? p.rook_half_open_file : p.rook_open_file);
            if (view / 8 == 6) sums.template add<SIGN>(p.rook_seventh);
        });
    pieces(QUEEN, [&](int s) { return bishop_attacks(s, v.occupancy) | rook_attacks(s, v.occupancy); },
           p.queen_mobility, nothing);
    if (by_code[COLOUR | BISHOP] & (by_code[COLOUR | BISHOP] - 1)) sums.template add<SIGN>(p.bishop_pair);

    // The king: its table and the pawns in front of it.
    if (v.own_king >= 0) {
        const int k = v.own_king, view = k ^ FLIP;
        sums.template add<SIGN>(p.psqt[STRONG_MG][KING][view], p.psqt[STRONG_EG][KING][view], 1);
        sums.template add<SIGN>(p.pawn_shield, 0, popcount(GEO.shield[SIDE][0][k] & pawns));
        sums.template add<SIGN>(p.pawn_shield, 1, popcount(GEO.shield[SIDE][1][k] & pawns));
    }
    attacked.by[KING] = v.own_king >= 0 ? GEO.king[v.own_king] : 0;
    attacked.all = attacked.by[PAWN] | attacked.by[KNIGHT] | attacked.by[BISHOP] | attacked.by[ROOK] |
                   attacked.by[QUEEN] | attacked.by[KING];
}

// The terms of one colour that need the enemy's attacks too, added with its
// sign: us are its attacks, them the enemy's.
template <int COLOUR, typename Trace>
void contest_terms(const Position& pos, const SideView& v, const SideAttacks& us, const SideAttacks& them,
                   bool enemy_to_move, Sums<Trace>& sums) {
    constexpr int SIGN = COLOUR == WHITE ? 1 : -1;
    constexpr int SIDE = COLOUR == WHITE ? 0 : 1;
    constexpr int FLIP = COLOUR == WHITE ? 0 : 56;
    constexpr int ENEMY = COLOUR == WHITE ? BLACK : WHITE;
    const StrongEvalParams& p = sums.params;
    const uint64_t* by_code = pos.code_squares;

    // Threats on the enemy's pieces. Most positions have few: the tests on
    // the whole sets first spare the sums.
    const uint64_t minors = us.by[KNIGHT] | us.by[BISHOP];
    const uint64_t undefended = us.all & ~them.all;
    const uint64_t enemy_pieces = (v.occupancy ^ v.own) & ~v.enemy_pawns & ~by_code[ENEMY | KING];
    if (enemy_pieces & (us.by[PAWN] | minors | undefended)) {
        for (int type = KNIGHT; type <= QUEEN; ++type) {
            const uint64_t theirs = by_code[ENEMY | type];
            if (const uint64_t hit = us.by[PAWN] & theirs) sums.template add<SIGN>(p.threat_by_pawn, type, popcount(hit));
            if (const uint64_t hit = minors & theirs) sums.template add<SIGN>(p.threat_by_minor, type, popcount(hit));
            if (const uint64_t hit = undefended & theirs) sums.template add<SIGN>(p.hanging_piece, type, popcount(hit));
        }
    }
    if (const uint64_t hit = us.by[ROOK] & by_code[ENEMY | QUEEN])
        sums.template add<SIGN>(p.threat_rook_on_queen, popcount(hit));

    // A push that would attack a piece: to an empty square that no enemy pawn
    // attacks and that the enemy does not attack unless it is defended.
    const uint64_t empty = ~v.occupancy;
    constexpr uint64_t THIRD_RANK = COLOUR == WHITE ? uint64_t(0xFF) << 16 : uint64_t(0xFF) << 40;
    uint64_t pushes = (COLOUR == WHITE ? v.pawns << 8 : v.pawns >> 8) & empty;
    pushes |= (COLOUR == WHITE ? (pushes & THIRD_RANK) << 8 : (pushes & THIRD_RANK) >> 8) & empty;
    pushes &= ~them.by[PAWN] & (us.all | ~them.all);
    if (const uint64_t hit = pawn_attacks(pushes, COLOUR) & enemy_pieces)
        sums.template add<SIGN>(p.pawn_push_threat, popcount(hit));

    // The attack on the enemy king: how many pieces take part, and the
    // squares a piece could check from without being met there.
    if (v.enemy_king >= 0) {
        const int k = v.enemy_king;
        sums.template add<SIGN>(p.king_attackers, us.zone_attackers < 7 ? us.zone_attackers : 7);
        const uint64_t safe = ~v.own & ~them.all;
        // The lines from the king only for a side with a piece that moves on them.
        const uint64_t diagonal = (us.by[BISHOP] | us.by[QUEEN]) & safe ? bishop_attacks(k, v.occupancy) : 0;
        const uint64_t straight = (us.by[ROOK] | us.by[QUEEN]) & safe ? rook_attacks(k, v.occupancy) : 0;
        if (const uint64_t hit = GEO.knight[k] & us.by[KNIGHT] & safe)
            sums.template add<SIGN>(p.safe_check, KNIGHT, popcount(hit));
        if (const uint64_t hit = diagonal & us.by[BISHOP] & safe)
            sums.template add<SIGN>(p.safe_check, BISHOP, popcount(hit));
        if (const uint64_t hit = straight & us.by[ROOK] & safe)
            sums.template add<SIGN>(p.safe_check, ROOK, popcount(hit));
        if (const uint64_t hit = (diagonal | straight) & us.by[QUEEN] & safe)
            sums.template add<SIGN>(p.safe_check, QUEEN, popcount(hit));
    }

    // Passed pawns: what stands on or watches the way to the promotion square.
    const bool king_alone = v.enemy_king >= 0 && !(by_code[ENEMY | KNIGHT] | by_code[ENEMY | BISHOP] |
                                                   by_code[ENEMY | ROOK] | by_code[ENEMY | QUEEN]);
    bool unstoppable = false;
    for (uint64_t set = us.passed; set; set &= set - 1) {
        const int s = lowest(set);
        const int rank = (s ^ FLIP) / 8;
        if (rank < 1 || rank > 6) continue;  // a FEN may put pawns on the last ranks
        const uint64_t path = PAWN_MASKS.front_file[s][SIDE];
        const uint64_t stop = COLOUR == WHITE ? uint64_t(1) << (s + 8) : uint64_t(1) << (s - 8);
        if (!(stop & v.occupancy)) sums.template add<SIGN>(p.passed_free_stop, rank);
        const bool free_path = !(path & v.occupancy);
        if (free_path) sums.template add<SIGN>(p.passed_free_path, rank);
        if (!(path & them.all)) sums.template add<SIGN>(p.passed_safe_path, rank);
        if (king_alone && free_path && !unstoppable) {
            const int promotion = COLOUR == WHITE ? 56 + s % 8 : s % 8;
            const int moves = 7 - rank - (rank == 1);
            unstoppable = chebyshev(v.enemy_king, promotion) - int(enemy_to_move) > moves;
        }
    }
    if (unstoppable) sums.template add<SIGN>(p.unstoppable_passer);
}

// The king's square, or -1 (a FEN may have none).
inline int king_at(uint64_t kings) { return kings ? lowest(kings) : -1; }

template <typename Trace>
int32_t evaluate_position(const Position& pos, const StrongEvalParams& params, Trace& trace) {
    const uint64_t* by_code = pos.code_squares;
    const uint64_t white_pawns = by_code[WHITE | PAWN], black_pawns = by_code[BLACK | PAWN];
    const uint64_t occupancy = pos.own_occupancy | pos.opponent_occupancy;
    const bool white_moves = pos.side_to_move != BLACK;
    const uint64_t white = white_moves ? pos.own_occupancy : pos.opponent_occupancy;
    const uint64_t black = occupancy ^ white;
    const int white_king = king_at(by_code[WHITE | KING]), black_king = king_at(by_code[BLACK | KING]);
    const uint64_t white_pawn_attacks = pawn_attacks(white_pawns, WHITE);
    const uint64_t black_pawn_attacks = pawn_attacks(black_pawns, BLACK);
    const uint64_t white_zone = white_king >= 0 ? GEO.zone[0][white_king] : 0;
    const uint64_t black_zone = black_king >= 0 ? GEO.zone[1][black_king] : 0;

    Sums<Trace> sums{params, trace};
    const SideView white_view_of{white_pawns, black_pawns, white, occupancy, black_pawn_attacks, black_zone,
                                 white_king, black_king};
    const SideView black_view_of{black_pawns, white_pawns, black, occupancy, white_pawn_attacks, white_zone,
                                 black_king, white_king};
    SideAttacks white_attacks, black_attacks;
    side_terms<WHITE>(pos, white_view_of, sums, white_attacks);
    side_terms<BLACK>(pos, black_view_of, sums, black_attacks);
    contest_terms<WHITE>(pos, white_view_of, white_attacks, black_attacks, !white_moves, sums);
    contest_terms<BLACK>(pos, black_view_of, black_attacks, white_attacks, white_moves, sums);
    if (white_moves)
        sums.template add<1>(params.tempo);
    else
        sums.template add<-1>(params.tempo);

    const int pieces = popcount(by_code[WHITE | KNIGHT] | by_code[BLACK | KNIGHT] | by_code[WHITE | BISHOP] |
                                by_code[BLACK | BISHOP]) +
                       2 * popcount(by_code[WHITE | ROOK] | by_code[BLACK | ROOK]) +
                       4 * popcount(by_code[WHITE | QUEEN] | by_code[BLACK | QUEEN]);
    const int phase = pieces < STRONG_PHASE_MAX ? pieces : STRONG_PHASE_MAX;
    int64_t white_view = strong_blend(sums.mg, sums.eg, phase);
    if constexpr (Trace::ON) {
        trace.trace.phase = phase;
        trace.trace.flat = 0;
        trace.trace.mg = sums.mg;
        trace.trace.eg = sums.eg;
    }
    // Symmetric bound, so that the caller can always negate the result.
    constexpr int64_t LIMIT = std::numeric_limits<int32_t>::max();
    if (white_view > LIMIT) white_view = LIMIT;
    if (white_view < -LIMIT) white_view = -LIMIT;
    return white_moves ? int32_t(white_view) : int32_t(-white_view);
}

}  // namespace

uint64_t strong_knight_attacks(int square) { return GEO.knight[square]; }
uint64_t strong_king_attacks(int square) { return GEO.king[square]; }
uint64_t strong_bishop_attacks(int square, uint64_t occupancy) { return bishop_attacks(square, occupancy); }
uint64_t strong_rook_attacks(int square, uint64_t occupancy) { return rook_attacks(square, occupancy); }
uint64_t strong_pawn_attacks(uint64_t pawns, int colour) { return pawn_attacks(pawns, colour); }
uint64_t strong_king_zone(int square, int colour) { return GEO.zone[side_slot(colour)][square]; }

int32_t strong_evaluate(const Position& pos, const StrongEvalParams& params) {
    NoTrace none;
    return evaluate_position(pos, params, none);
}

int32_t strong_evaluate(const Position& pos, const StrongEvalParams& params, StrongEvalTrace& trace) {
    trace.count = 0;
    Recorder recorder{trace};
    return evaluate_position(pos, params, recorder);
}

int64_t strong_replay(const StrongEvalTrace& trace, const StrongEvalParams& params) {
    int64_t flat = 0, mg = 0, eg = 0;
    for (int i = 0; i < trace.count; ++i) {
        const StrongTraceUse& u = trace.uses[i];
        const int64_t value = int64_t(u.sign) * u.count * param_cell_value(params, u.cell);
        if (u.part == STRONG_PART_MG) mg += value;
        else if (u.part == STRONG_PART_EG) eg += value;
        else flat += value;
    }
    int64_t white_view = flat + strong_blend(mg, eg, trace.phase);
    constexpr int64_t LIMIT = std::numeric_limits<int32_t>::max();
    if (white_view > LIMIT) white_view = LIMIT;
    if (white_view < -LIMIT) white_view = -LIMIT;
    return white_view;
}

// ---- The terms by name ----

#define STRONG_TERM(field, rows, columns) \
    StrongTermShape { #field, int(offsetof(StrongEvalParams, field) / sizeof(int32_t)), rows, columns }
const StrongTermShape STRONG_TERMS[] = {
    STRONG_TERM(material, 1, 7),
    STRONG_TERM(psqt, 7, 64),
    STRONG_TERM(knight_mobility, 1, 9),
    STRONG_TERM(bishop_mobility, 1, 14),
    STRONG_TERM(rook_mobility, 1, 15),
    STRONG_TERM(queen_mobility, 1, 28),
    STRONG_TERM(king_zone_attack, 1, 7),
    STRONG_TERM(pawn_shield, 1, 2),
    STRONG_TERM(passed_pawn, 1, 8),
    STRONG_TERM(passed_enemy_king_distance, 1, 8),
    STRONG_TERM(passed_own_king_distance, 1, 8),
    STRONG_TERM(isolated_pawn, 1, 1),
    STRONG_TERM(doubled_pawn, 1, 1),
    STRONG_TERM(backward_pawn, 1, 1),
    STRONG_TERM(bishop_pair, 1, 1),
    STRONG_TERM(rook_open_file, 1, 1),
    STRONG_TERM(rook_half_open_file, 1, 1),
    STRONG_TERM(rook_seventh, 1, 1),
    STRONG_TERM(tempo, 1, 1),
    STRONG_TERM(threat_by_pawn, 1, 7),
    STRONG_TERM(threat_by_minor, 1, 7),
    STRONG_TERM(hanging_piece, 1, 7),
    STRONG_TERM(threat_rook_on_queen, 1, 1),
    STRONG_TERM(pawn_push_threat, 1, 1),
    STRONG_TERM(king_attackers, 1, 8),
    STRONG_TERM(safe_check, 1, 7),
    STRONG_TERM(passed_free_stop, 1, 8),
    STRONG_TERM(passed_free_path, 1, 8),
    STRONG_TERM(passed_safe_path, 1, 8),
    STRONG_TERM(unstoppable_passer, 1, 1),
    STRONG_TERM(space, 1, 1),
};
#undef STRONG_TERM
const int STRONG_TERM_COUNT = int(sizeof STRONG_TERMS / sizeof STRONG_TERMS[0]);

int strong_term_of_cell(int cell) {
    for (int t = STRONG_TERM_COUNT - 1; t >= 0; --t)
        if (cell >= STRONG_TERMS[t].first) return t;
    return -1;
}
