// Default evaluation parameters and the tables derived from them.
#include <atomic>
#include <cmath>
#include <cstring>

#include "eval/eval.h"

namespace {

// Piece-square tables in reading order from White's side: row 0 is the eighth
// rank, column 0 the a-file. Row i, column j lands on square index 63 - (8i + j)
// because square index 0 is h1 and 63 is a8.
using DisplayTable = int32_t[8][8];

const DisplayTable PAWN_MG = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {50, 50, 50, 50, 50, 50, 50, 50},
    {10, 10, 10, 10, 10, 10, 10, 10},
    {5, 5, 10, 25, 25, 10, 5, 5},
    {0, 0, 0, 20, 20, 0, 0, 0},
    {5, -5, 10, 0, 0, -10, -5, 5},
    {5, 10, 10, -20, -20, 10, 10, 5},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

const DisplayTable KNIGHT_MG = {
    {-50, -40, -30, -30, -30, -30, -40, -50},
    {-40, -20, 0, 0, 0, 0, -20, -40},
    {-30, 0, 10, 15, 15, 10, 0, -30},
    {-30, 5, 15, 20, 20, 15, 5, -30},
    {-30, 0, 15, 20, 20, 15, 0, -30},
    {-30, 5, 10, 15, 15, 10, 5, -30},
    {-40, -20, 0, 5, 5, 0, -20, -40},
    {-50, -40, -30, -30, -30, -30, -40, -50},
};

const DisplayTable BISHOP_MG = {
    {-20, -10, -10, -10, -10, -10, -10, -20},
    {-10, 0, 0, 0, 0, 0, 0, -10},
    {-10, 0, 5, 10, 10, 5, 0, -10},
    {-10, 5, 5, 10, 10, 5, 5, -10},
    {-10, 0, 10, 10, 10, 10, 0, -10},
    {-10, 10, 10, 10, 10, 10, 10, -10},
    {-10, 5, 0, 0, 0, 0, 5, -10},
    {-20, -10, -10, -10, -10, -10, -10, -20},
};

const DisplayTable ROOK_MG = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {5, 10, 10, 10, 10, 10, 10, 5},
    {-5, 0, 0, 0, 0, 0, 0, -5},
    {-5, 0, 0, 0, 0, 0, 0, -5},
    {-5, 0, 0, 0, 0, 0, 0, -5},
    {-5, 0, 0, 0, 0, 0, 0, -5},
    {-5, 0, 0, 0, 0, 0, 0, -5},
    {0, 0, 0, 5, 5, 0, 0, 0},
};

const DisplayTable QUEEN_MG = {
    {-20, -10, -10, -5, -5, -10, -10, -20},
    {-10, 0, 0, 0, 0, 0, 0, -10},
    {-10, 0, 5, 5, 5, 5, 0, -10},
    {-5, 0, 5, 5, 5, 5, 0, -5},
    {0, 0, 5, 5, 5, 5, 0, 0},
    {-10, 5, 5, 5, 5, 5, 0, -10},
    {-10, 0, 5, 0, 0, 0, 0, -10},
    {-20, -10, -10, -5, -5, -10, -10, -20},
};

const DisplayTable KING_MG = {
    {-30, -40, -40, -50, -50, -40, -40, -30},
    {-30, -40, -40, -50, -50, -40, -40, -30},
    {-30, -40, -40, -50, -50, -40, -40, -30},
    {-30, -40, -40, -50, -50, -40, -40, -30},
    {-20, -30, -30, -40, -40, -30, -30, -20},
    {-10, -20, -20, -20, -20, -20, -20, -10},
    {20, 20, 0, 0, 0, 0, 20, 20},
    {20, 30, 10, 0, 0, 10, 30, 20},
};

// The end game uses the middle-game knight, bishop, rook and queen tables.
const DisplayTable PAWN_EG = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {150, 150, 150, 150, 150, 150, 150, 150},
    {75, 75, 75, 75, 75, 75, 75, 75},
    {30, 30, 30, 30, 30, 30, 30, 30},
    {0, 0, 0, 20, 20, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

const DisplayTable KING_EG = {
    {-50, -40, -30, -20, -20, -30, -40, -50},
    {-30, -20, -10, 0, 0, -10, -20, -30},
    {-30, -10, 20, 30, 30, 20, -10, -30},
    {-30, -10, 30, 40, 40, 30, -10, -30},
    {-30, -10, 30, 40, 40, 30, -10, -30},
    {-30, -10, 20, 30, 30, 20, -10, -30},
    {-30, -30, 0, 0, 0, 0, -30, -30},
    {-50, -30, -30, -30, -30, -30, -30, -50},
};

// Indexed by piece type 1..6.
const DisplayTable* const DEFAULT_BONUSES_MG[7] = {nullptr,    &PAWN_MG,  &KNIGHT_MG, &BISHOP_MG,
                                                   &ROOK_MG,   &QUEEN_MG, &KING_MG};
const DisplayTable* const DEFAULT_BONUSES_EG[7] = {nullptr,    &PAWN_EG,  &KNIGHT_MG, &BISHOP_MG,
                                                   &ROOK_MG,   &QUEEN_MG, &KING_EG};

void copy_display_table(const DisplayTable& display, int32_t* cells) {
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) cells[63 - (8 * i + j)] = display[i][j];
}

}  // namespace

void set_defaults(EvalParams& params) {
    for (int32_t& value : params.material) value = 0;
    params.material[WHITE | PAWN] = params.material[BLACK | PAWN] = 100;
    params.material[WHITE | KNIGHT] = params.material[BLACK | KNIGHT] = 300;
    params.material[WHITE | BISHOP] = params.material[BLACK | BISHOP] = 300;
    params.material[WHITE | ROOK] = params.material[BLACK | ROOK] = 500;
    params.material[WHITE | QUEEN] = params.material[BLACK | QUEEN] = 900;

    params.double_pawn_penalty = -20;
    const int32_t islands[5] = {0, 0, -5, -10, -15};
    std::memcpy(params.pawn_islands_penalty, islands, sizeof islands);
    params.passed_pawn_bonus = 10;
    params.unstopable_pawn_bonus = 50;
    params.close_to_enemy_king_bonus = 20;
    params.knight_outpost_bonus = 10;
    params.rook_on_semi_opened_file = 10;
    params.rook_on_opened_file = 20;
    params.bishop_pair_bonus = 20;

    // Type 0 belongs to no piece and stays zero.
    for (int sq = 0; sq < 64; ++sq) params.bonuses_MG[0][sq] = params.bonuses_EG[0][sq] = 0;
    for (int type = PAWN; type <= KING; ++type) {
        copy_display_table(*DEFAULT_BONUSES_MG[type], params.bonuses_MG[type]);
        copy_display_table(*DEFAULT_BONUSES_EG[type], params.bonuses_EG[type]);
    }

    build_derived_tables(params);
}

namespace {
std::atomic<uint32_t> last_revision{0};
}

int32_t king_proximity_value(int squared_distance, int32_t bonus) {
    const double value = (1.0 - std::sqrt(double(squared_distance) / 49.0)) * double(bonus);
    // Truncation toward zero: a product of -0.2 is stored as 0, not -1.
    // |1 - distance / 7| never exceeds 1 on the board, so any int32 scale fits.
    return int32_t(value);
}

void build_derived_tables(EvalParams& params) {
    // A fresh number for every build; 0 stays "never built" (and empty cache slots).
    uint32_t next = ++last_revision;
    if (next == 0) next = ++last_revision;
    params.revision = next;

    // The square root is paid here once; the evaluation only looks the value up.
    for (int k = 0; k < 64; ++k) {
        for (int p = 0; p < 64; ++p) {
            const int dr = p / 8 - k / 8;
            const int df = p % 8 - k % 8;
            params.king_proximity[k][p] = king_proximity_value(dr * dr + df * df, params.close_to_enemy_king_bonus);
        }
    }

    // Both complete initial armies, kings excluded (they never carry material).
    // Summed in unsigned arithmetic so that absurd values from a parameter file
    // wrap instead of overflowing; with sane values this is the plain sum.
    const auto m = [&params](int code) { return uint32_t(params.material[code]); };
    params.total_material = int32_t(m(WHITE | QUEEN) + m(BLACK | QUEEN) +
                                    2u * (m(WHITE | ROOK) + m(BLACK | ROOK) + m(WHITE | BISHOP) +
                                          m(BLACK | BISHOP) + m(WHITE | KNIGHT) + m(BLACK | KNIGHT)) +
                                    8u * (m(WHITE | PAWN) + m(BLACK | PAWN)));
}
