// Static exchange evaluation: the attackers of a square under an imagined
// occupancy, hand-checked exchanges, and through random games the agreement
// of the threshold test with the full exchange and of the attackers with the
// move generator and with a plain walk over the board.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

constexpr int32_t P = 100, N = 300, B = 300, R = 500, Q = 900;

// By piece code, as EvalParams::material: kings 0, which the exchange must not read.
struct Values {
    int32_t v[32] = {};
    Values() {
        for (int colour : {WHITE, BLACK}) {
            v[colour | PAWN] = P;
            v[colour | KNIGHT] = N;
            v[colour | BISHOP] = B;
            v[colour | ROOK] = R;
            v[colour | QUEEN] = Q;
        }
    }
};
const Values VALUES;

uint64_t squares_of(const std::vector<std::string>& names) {
    uint64_t set = 0;
    for (const std::string& name : names) set |= uint64_t(1) << square_of(name);
    return set;
}

uint64_t occupied(const Position& pos) { return pos.own_occupancy | pos.opponent_occupancy; }

// ---------------------------------------------------------------------------
// Attackers

struct AttackCase {
    const char* what;
    const char* fen;
    const char* square;
    std::vector<std::string> removed;   // taken out of the occupancy before asking
    std::vector<std::string> expected;  // attackers of either colour
};

const AttackCase ATTACK_CASES[] = {
    {"the front rook hides the one behind it", "4k3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d5", {}, {"d2"}},
    {"taking the front rook away uncovers the one behind", "4k3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d5",
     {"d2"}, {"d1"}},
    {"a queen behind a bishop on the diagonal", "4k3/8/8/3n4/8/5B2/6Q1/4K3 w - - 0 1", "d5", {"f3"},
     {"g2"}},
    {"pawns take forwards: White's from below, Black's from above",
     "4k3/8/2p1p3/3n4/2P1P3/8/8/4K3 w - - 0 1", "d5", {}, {"c4", "e4", "c6", "e6"}},
    {"pawns past a square or pushing onto it do not attack it", "4k3/8/2PpP3/3n4/2p1p3/8/8/4K3 w - - 0 1",
     "d5", {}, {}},
    {"knights and kings of both colours by their steps", "8/8/8/1n1k4/3Q4/4K3/2N5/8 w - - 0 1", "d4",
     {}, {"d5", "b5", "e3", "c2"}},
    {"a king on its home square does not attack where it castles to", "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
     "g1", {}, {"h1"}},
    {"sliders blocked by a piece of either colour", "3rk3/8/3N4/8/8/5N2/3P4/3RK3 w - - 0 1", "d4", {},
     {"f3"}},
    {"a piece outside the occupancy neither attacks nor blocks", "3rk3/8/3N4/8/8/5N2/3P4/3RK3 w - - 0 1",
     "d4", {"d2", "d6", "f3"}, {"d1", "d8"}},
};

TEST(AttackersTo, HandCheckedSquares) {
    TestEngine engine;
    EngineContext& ctx = *engine;
    for (const AttackCase& c : ATTACK_CASES) {
        set_position(ctx, c.fen);
        const uint64_t occupancy = occupied(ctx.position) & ~squares_of(c.removed);
        EXPECT_EQ(attackers_to(ctx.position, ctx.move_lists, square_of(c.square), occupancy),
                  squares_of(c.expected))
            << c.what;
    }
}

// ---------------------------------------------------------------------------
// Hand-checked exchanges

struct SeeCase {
    const char* what;
    const char* fen;
    const char* move;  // as move_text writes it
    int32_t expected;
};

const SeeCase SEE_CASES[] = {
    {"free capture", "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", N},
    {"queen takes a pawn defended by a pawn", "4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", P - Q},
    {"knight for knight, pawn recaptures", "4k3/8/2p5/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", 0},
    {"pawn for pawn", "4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0},
    {"knight takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", P - N},
    {"pawn takes a defended knight", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", N - P},
    {"a pawn beside and behind does not defend", "4k3/8/8/3n4/2p5/8/8/3RK3 w - - 0 1", "d1d5", N},
    {"a pawn pushing onto the square does not defend", "4k3/8/3p4/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", N},
    {"rook for rook, the same on both sides", "3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1d8", R - R},
    // Without the rook behind, Black's recapture would leave White a rook down.
    {"doubled rooks against one defender", "4k3/3r4/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", P},
    // Without Black's rook behind, White would come out a pawn up.
    {"doubled rooks against doubled rooks", "3rk3/3r4/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", P - R},
    // Rook takes bishop, queen takes rook: Black does better not to recapture.
    {"queen behind the capturing bishop", "3rk3/8/8/3n4/8/5B2/6Q1/4K3 w - - 0 1", "f3d5", N},
    {"king takes an undefended pawn", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", P},
    {"king takes a defended pawn", "4k3/8/8/8/8/1n6/3p4/4K3 w - - 0 1", "e1d2", P - SEE_KING_VALUE},
    // The rook behind the queen still attacks e4, so the king may not take.
    {"a king may not recapture into an attack", "4r1k1/8/4q3/8/4P3/5K2/8/8 b - - 0 1", "e6e4", P},
    {"a king recaptures when nothing attacks any more", "6k1/8/4q3/8/4P3/5K2/8/8 b - - 0 1", "e6e4", P - Q},
    {"en passant takes the pawn beside", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", P},
    {"en passant, pawn recaptures", "4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
    // The victim leaves d5, which opens the file for the rook's recapture.
    {"en passant opens the file behind the victim", "4k3/2p5/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", P},
    {"promotion onto a free square", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8Q", Q - P},
    {"under-promotion onto a free square", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8N", N - P},
    {"promotion onto a defended square", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8Q", -P},
    {"promotion capturing an undefended rook", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8Q", R + Q - P},
    {"promotion capturing a defended rook", "1rk5/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8Q", R - P},
    // Black's rook may take the queen only to meet a pawn that becomes a queen.
    {"a pawn recaptures onto the last rank as a queen", "rn2k3/P7/8/8/8/8/8/1Q2K3 w - - 0 1", "b1b8", N},
    {"quiet move onto a square a pawn attacks", "4k3/8/8/2p5/8/8/8/3RK3 w - - 0 1", "d1d4", -R},
    {"quiet move onto a defended square a pawn attacks", "4k3/8/8/2p5/8/8/2N5/3RK3 w - - 0 1", "c2d4",
     P - N},
    {"quiet move onto a safe square", "4k3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1d4", 0},
    // Black's knight on e6 is pinned to its king and could not really recapture:
    // the exchange ignores pins, as is usual, and counts the recapture.
    {"a pinned defender still recaptures", "4k3/8/4n3/8/3p4/8/2N5/4R1K1 w - - 0 1", "c2d4", P - N},
};

TEST(See, HandCheckedExchanges) {
    TestEngine engine;
    EngineContext& ctx = *engine;
    for (const SeeCase& c : SEE_CASES) {
        set_position(ctx, c.fen);
        const Move* move = find_move(ctx, c.move);
        ASSERT_NE(move, nullptr) << c.what;
        const std::string before = write_fen(ctx.position);
        EXPECT_EQ(see(ctx.position, ctx.move_lists, move, VALUES.v), c.expected) << c.what;
        EXPECT_TRUE(see_at_least(ctx.position, ctx.move_lists, move, VALUES.v, c.expected)) << c.what;
        EXPECT_FALSE(see_at_least(ctx.position, ctx.move_lists, move, VALUES.v, c.expected + 1)) << c.what;
        EXPECT_EQ(write_fen(ctx.position), before) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Random games

// Whether the piece on from attacks to when only the squares of occupancy
// hold pieces: plain rank and file arithmetic, nothing from the move tables.
bool walks_onto(const Position& pos, int from, int to, uint64_t occupancy) {
    const Piece* piece = pos.board[from].piece;
    const int type = piece->code & TYPE_MASK;
    const int dr = to / 8 - from / 8, df = to % 8 - from % 8;
    const int adr = std::abs(dr), adf = std::abs(df);
    switch (type) {
        case PAWN: return adf == 1 && dr == ((piece->code & COLOUR_MASK) == WHITE ? 1 : -1);
        case KNIGHT: return (adr == 1 && adf == 2) || (adr == 2 && adf == 1);
        case KING: return adr <= 1 && adf <= 1 && (adr | adf) != 0;
        default: break;
    }
    const bool straight = dr == 0 || df == 0;
    const bool diagonal = adr == adf;
    if ((adr | adf) == 0) return false;
    if (type == BISHOP && !diagonal) return false;
    if (type == ROOK && !straight) return false;
    if (type == QUEEN && !straight && !diagonal) return false;
    const int sr = (dr > 0) - (dr < 0), sf = (df > 0) - (df < 0);
    for (int r = from / 8 + sr, f = from % 8 + sf; r * 8 + f != to; r += sr, f += sf)
        if (occupancy & (uint64_t(1) << (r * 8 + f))) return false;
    return true;
}

uint64_t walked_attackers(const Position& pos, int square, uint64_t occupancy) {
    uint64_t attackers = 0;
    for (int from = 0; from < 64; ++from)
        if ((occupancy & (uint64_t(1) << from)) && pos.board[from].piece && walks_onto(pos, from, square, occupancy))
            attackers |= uint64_t(1) << from;
    return attackers;
}

// For every square the other side occupies, the origins of the side to move's
// generated moves onto it: its attackers there, as the generator sees them.
void expect_generated_captures_match(EngineContext& ctx, const std::string& where) {
    generate(ctx);
    ASSERT_EQ(ctx.storage.king_capture_flag, 0) << where;
    const Position& pos = ctx.position;
    for (uint64_t targets = pos.opponent_occupancy; targets; targets &= targets - 1) {
        const int target = __builtin_ctzll(targets);
        uint64_t origins = 0;
        for (const MoveEntry& e : current_list(ctx.storage))
            if (square_index(*e.move->to) == target) origins |= e.move->from->mask;
        EXPECT_EQ(attackers_to(pos, ctx.move_lists, target, occupied(pos)) & pos.own_occupancy, origins)
            << where << " target " << square_text(SQUARES.sq[target]);
    }
}

const char* const RANDOM_STARTS[] = {
    START_FEN, KIWIPETE, PERFT_POSITION_3, PERFT_POSITION_4, PERFT_POSITION_5, PERFT_POSITION_6,
    // Pawns face to face: en passant and promotions come early.
    "rnbqkbnr/1p1p1p1p/8/P1P1P1P1/1p1p1p1p/8/P1P1P1P1/RNBQKBNR w KQkq - 0 1",
};

// The attackers of every square, under the whole board and under random parts
// of it, against the walk; and of the other side's pieces against the
// generator, for both sides (the second after a null move).
TEST(SeeProperty, AttackersAgreeWithTheGeneratorAndTheWalk) {
    TestEngine engine;
    EngineContext& ctx = *engine;
    std::mt19937_64 random(0xA77AC4E5ULL);
    int positions = 0, thinned = 0;
    for (const char* start : RANDOM_STARTS) {
        for (int game = 0; game < 4; ++game) {
            set_position(ctx, start);
            for (int ply = 0; ply < 100; ++ply) {
                const std::string where =
                    std::string(start) + " game " + std::to_string(game) + " ply " + std::to_string(ply);
                const Position& pos = ctx.position;
                const uint64_t board = occupied(pos);
                for (int square = 0; square < 64; ++square) {
                    EXPECT_EQ(attackers_to(pos, ctx.move_lists, square, board), walked_attackers(pos, square, board))
                        << where << " square " << square_text(SQUARES.sq[square]);
                    const uint64_t part = board & random();
                    EXPECT_EQ(attackers_to(pos, ctx.move_lists, square, part), walked_attackers(pos, square, part))
                        << where << " square " << square_text(SQUARES.sq[square]) << " part " << part;
                    thinned += part != board;
                }
                expect_generated_captures_match(ctx, where);
                if (!in_check(pos, ctx.move_lists)) {
                    make_null_move(ctx.position, ctx.storage, ctx.keys);
                    expect_generated_captures_match(ctx, where + " after a null move");
                    unmake_null_move(ctx.position, ctx.storage);
                }
                ++positions;
                if (HasFailure()) return;
                const std::vector<const Move*> legal = legal_moves(ctx);
                if (legal.empty()) break;
                make(ctx, legal[random() % legal.size()]);
            }
        }
    }
    EXPECT_GT(positions, 1000);
    EXPECT_GT(thinned, 50000);
}

// For every generated move of random positions, the threshold test against
// the full exchange at the exchange's own value, on either side of it, and at
// thresholds far and near.
TEST(SeeProperty, ThresholdTestAgreesWithTheExchange) {
    TestEngine engine;
    EngineContext& ctx = *engine;
    std::mt19937_64 random(0x5EE5EE5EULL);
    int moves = 0, losing = 0, winning_less_than_taken = 0, en_passant = 0, promotions = 0;
    int answers[2] = {0, 0};
    for (const char* start : RANDOM_STARTS) {
        for (int game = 0; game < 6; ++game) {
            set_position(ctx, start);
            for (int ply = 0; ply < 120; ++ply) {
                const std::string where =
                    std::string(start) + " game " + std::to_string(game) + " ply " + std::to_string(ply);
                generate(ctx);
                const std::vector<MoveEntry> list = current_list(ctx.storage);
                const Position& pos = ctx.position;
                for (const MoveEntry& e : list) {
                    const Move* move = e.move;
                    const int32_t value = see(pos, ctx.move_lists, move, VALUES.v);
                    const int32_t uniform = int32_t(random() % 4001) - 2000;
                    const int32_t thresholds[] = {value - 1,
                                                  value,
                                                  value + 1,
                                                  0,
                                                  uniform,
                                                  value + uniform / 20,
                                                  -SEE_KING_VALUE,
                                                  SEE_KING_VALUE,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()};
                    for (int32_t t : thresholds) {
                        const bool verdict = see_at_least(pos, ctx.move_lists, move, VALUES.v, t);
                        EXPECT_EQ(verdict, value >= t) << where << " " << move_text(*move) << " threshold " << t
                                                       << " exchange " << value;
                        ++answers[verdict];
                    }
                    const Piece* victim = pos.board[square_index(*move->to)].piece;
                    losing += value < 0;
                    winning_less_than_taken += victim && value >= 0 && value < VALUES.v[victim->code];
                    en_passant += move->en_passant_victim != nullptr;
                    promotions += move->promotion != 0;
                    ++moves;
                }
                if (HasFailure()) return;
                const std::vector<const Move*> legal = legal_moves(ctx);
                if (legal.empty()) break;
                make(ctx, legal[random() % legal.size()]);
            }
        }
    }
    // Exchanges of every kind were met, so the agreement covers them.
    EXPECT_GT(moves, 50000);
    EXPECT_GT(losing, 5000);
    EXPECT_GT(winning_less_than_taken, 100);
    EXPECT_GT(en_passant, 10);
    EXPECT_GT(promotions, 100);
    EXPECT_GT(answers[0], 100000);
    EXPECT_GT(answers[1], 100000);
}

}  // namespace
