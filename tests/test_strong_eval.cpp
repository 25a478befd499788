// corvane-strong's evaluation: its attacks against a square-by-square walk,
// every term family alone on a hand-built position, colour symmetry, and the
// trace that replays the score for any parameter values.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "strong/eval.h"
#include "tests/support.h"

using namespace strong;

namespace {

// Square numbers run rank * 8 + file with the h-file as file 0, so h1 is bit 0, a1 is bit 7 and e4
// is 3 * 8 + 3 = bit 27.
uint64_t bit(const std::string& square) { return uint64_t(1) << square_of(square); }

// ---- Attacks ----

// The squares reached from s by repeating a (rank, file) step, stopping on
// the first occupied one; once only for a leaper.
uint64_t walk(int s, const std::vector<std::pair<int, int>>& steps, uint64_t occupancy, bool slider) {
    // Serves as the slow, obviously ordered reference for the engine's attack functions. Rank and
    // file are kept apart instead of adding an offset to the square number, because that is what
    // stops a step from leaving one edge and coming back on the other.
    uint64_t reached = 0;
    for (const auto& [dr, df] : steps) {
        // The walk begins one step away from s, so the piece's own square is never reached from
        // itself and its bit in the occupancy makes no difference. From file 7 a step of +1 gives
        // file 8, which ends the loop; plain square arithmetic would have landed on the next rank.
        for (int r = s / 8 + dr, f = s % 8 + df; r >= 0 && r < 8 && f >= 0 && f < 8; r += dr, f += df) {
            reached |= uint64_t(1) << (r * 8 + f);
            // The square is added before this test, so the first occupied one belongs to the
            // result whichever side owns it. Attack sets therefore include own pieces as well; the
            // evaluation's mobility has to leave those out separately.
            if (!slider || (occupancy >> (r * 8 + f) & 1)) break;
        }
    }
    return reached;
}

// Compares the engine's attack sets with the walk for all 64 squares on 400 occupancies. Sliders
// are checked on each board because blockers change them, pawns as a whole set at once, and
// knights and kings only once at the end since nothing on the board affects them.
TEST(StrongAttacks, EqualTheSquareBySquareWalkOnRandomOccupancies) {
    const std::vector<std::pair<int, int>> rook = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const std::vector<std::pair<int, int>> bishop = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    const std::vector<std::pair<int, int>> knight = {{1, 2}, {2, 1}, {2, -1}, {1, -2},
                                                     {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    const std::vector<std::pair<int, int>> king = {{1, 0}, {-1, 0}, {0, 1}, {0, -1},
                                                   {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // The fixed seed gives the same boards on each run, so a failure can be repeated from the
    // square and occupancy it prints.
    std::mt19937_64 rng(0x5A77AC4ULL);
    for (int round = 0; round < 400; ++round) {
        // Sparse and dense boards alike.
        uint64_t occupancy = rng();
        // Each further AND halves the expected number of occupied squares: about 32 from one draw,
        // 16 from two and 8 from three. Long open lines, which dense boards hardly ever have, get
        // tested through the thinner ones.
        if (round % 3 == 1) occupancy &= rng();
        if (round % 3 == 2) occupancy &= rng() & rng();
        for (int s = 0; s < 64; ++s) {
            ASSERT_EQ(strong_rook_attacks(s, occupancy), walk(s, rook, occupancy, true)) << s << " " << occupancy;
            ASSERT_EQ(strong_bishop_attacks(s, occupancy), walk(s, bishop, occupancy, true)) << s << " " << occupancy;
        }
        // Pawns attack one step ahead diagonally, never around the board's edge.
        const uint64_t pawns = occupancy & 0x00FFFFFFFFFFFF00ULL;
        // The expected set is the union over single pawns. Two pawns may attack the same square,
        // which still counts as one bit, just as in the engine's set-wise result.
        uint64_t white = 0, black = 0;
        for (int s = 0; s < 64; ++s) {
            if (!(pawns >> s & 1)) continue;
            // With slider false the walk stops after one step whatever the occupancy, so 0 can be
            // passed for it.
            white |= walk(s, {{1, 1}, {1, -1}}, 0, false);
            black |= walk(s, {{-1, 1}, {-1, -1}}, 0, false);
        }
        ASSERT_EQ(strong_pawn_attacks(pawns, WHITE), white) << pawns;
        ASSERT_EQ(strong_pawn_attacks(pawns, BLACK), black) << pawns;
    }
    for (int s = 0; s < 64; ++s) {
        EXPECT_EQ(strong_knight_attacks(s), walk(s, knight, 0, false)) << s;
        EXPECT_EQ(strong_king_attacks(s), walk(s, king, 0, false)) << s;
    }
}

TEST(StrongAttacks, HandCheckedSquares) {
    // The h-file is file 0: a mistake in the board's mirrored order shows here
    // as an attack wrapping to the other edge.
    EXPECT_EQ(strong_knight_attacks(square_of("a1")), bit("b3") | bit("c2"));
    // The opposite corner to a1: between them the two knights would show a wrap across either side
    // edge and beyond the first or last rank.
    EXPECT_EQ(strong_knight_attacks(square_of("h8")), bit("g6") | bit("f7"));
    // Edge pawns have one attack each. A shift without a file mask would add a square on the far
    // side of the board for one of them.
    EXPECT_EQ(strong_pawn_attacks(bit("a2") | bit("h2"), WHITE), bit("b3") | bit("g3"));
    EXPECT_EQ(strong_pawn_attacks(bit("a7") | bit("h7"), BLACK), bit("b6") | bit("g6"));
    // Both blockers are in the expected set and nothing past them is: a5 and d1 are absent.
    EXPECT_EQ(strong_rook_attacks(square_of("a1"), bit("a4") | bit("c1")),
              bit("a2") | bit("a3") | bit("a4") | bit("b1") | bit("c1"));
    EXPECT_EQ(strong_bishop_attacks(square_of("c1"), bit("e3")), bit("b2") | bit("a3") | bit("d2") | bit("e3"));
    // The zone: the king's square and neighbours, and two ranks in front of it.
    EXPECT_EQ(strong_king_zone(square_of("g1"), WHITE),
              bit("f1") | bit("g1") | bit("h1") | bit("f2") | bit("g2") | bit("h2") | bit("f3") | bit("g3") |
                  bit("h3"));
    // On the edge the zone loses the files that do not exist, leaving two files by three ranks. In
    // front means down the board for Black, hence ranks 7 and 6.
    EXPECT_EQ(strong_king_zone(square_of("a8"), BLACK),
              bit("a8") | bit("b8") | bit("a7") | bit("b7") | bit("a6") | bit("b6"));
    // Black's zone is White's seen across the board (the ranks' bytes reversed).
    EXPECT_EQ(strong_king_zone(square_of("e4"), BLACK), __builtin_bswap64(strong_king_zone(square_of("e5"), WHITE)));
    // Away from the back rank the zone also has the rank behind the king, here the fifth, so it
    // holds twelve squares where g1 has nine.
    EXPECT_EQ(strong_king_zone(square_of("e4"), BLACK),
              bit("d5") | bit("e5") | bit("f5") | bit("d4") | bit("e4") | bit("f4") | bit("d3") | bit("e3") |
                  bit("f3") | bit("d2") | bit("e2") | bit("f2"));
}

// ---- One term at a time ----

// With every cell 0 but one term's, whose middle-game and end-game values are
// equal, the score is that term alone, whatever the phase.
struct TermCase {
    const char* name;
    // Sets the few cells under test in a parameter set that starts as all zeros. The lambdas below
    // capture nothing, which is what lets them convert to a plain function pointer.
    void (*enable)(StrongEvalParams&);
    const char* fen;
    int32_t expected;  // side to move's view
};

// Makes each cell hold its own index, so the score tells which cell was read: a knight with eight
// squares reads cell 8 and scores 8. A wrong count gives a different score rather than the same
// one.
template <size_t N>
void identity(int32_t (&table)[2][N]) {
    for (size_t n = 0; n < N; ++n) table[STRONG_MG][n] = table[STRONG_EG][n] = int32_t(n);
}
// Equal middle-game and end-game values make the blend the same at any phase, so the expected
// score needs no phase arithmetic.
void both(int32_t (&term)[2], int32_t value) { term[STRONG_MG] = term[STRONG_EG] = value; }

TEST(StrongEvaluate, EachTermAloneOnHandBuiltPositions) {
    const std::vector<TermCase> cases = {
        {"material", [](StrongEvalParams& p) { p.material[0][KNIGHT] = p.material[1][KNIGHT] = 300, p.material[0][PAWN] = p.material[1][PAWN] = 100; },
         "4k3/pp6/8/8/8/8/8/1N2K3 w - - 0 1", 300 - 200},
        {"tables: Black reads White's square mirrored",
         [](StrongEvalParams& p) { p.psqt[0][KNIGHT][square_of("e4")] = p.psqt[1][KNIGHT][square_of("e4")] = 7; },
         "4k3/8/8/4n3/4N3/8/8/4K3 w - - 0 1", 0},
        {"tables: the white knight alone on e4",
         [](StrongEvalParams& p) { p.psqt[0][KNIGHT][square_of("e4")] = p.psqt[1][KNIGHT][square_of("e4")] = 7; },
         "4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", 7},
        {"knight in the corner: two squares", [](StrongEvalParams& p) { identity(p.knight_mobility); },
         "4k3/8/8/8/8/8/8/N3K3 w - - 0 1", 2},
        {"knight in the centre: eight squares", [](StrongEvalParams& p) { identity(p.knight_mobility); },
         "4k3/8/8/8/4N3/8/8/4K3 w - - 0 1", 8},
        {"knight: an own pawn and an enemy pawn's attack take a square each",
         [](StrongEvalParams& p) { identity(p.knight_mobility); },
         "4k3/8/8/8/2p5/8/2P5/N3K3 w - - 0 1", 0},
        {"bishop on d4: thirteen squares", [](StrongEvalParams& p) { identity(p.bishop_mobility); },
         "k7/8/8/8/3B4/8/8/7K w - - 0 1", 13},
        {"bishop hemmed in by its own pawns", [](StrongEvalParams& p) { identity(p.bishop_mobility); },
         "4k3/8/8/8/8/8/1P1P4/2B1K3 w - - 0 1", 0},
        {"rook: the enemy piece is a square, what lies behind it is not",
         [](StrongEvalParams& p) { identity(p.rook_mobility); }, "7k/8/8/8/n7/8/8/R6K w - - 0 1", 3 + 6},
        {"queen on a1 of an empty corner", [](StrongEvalParams& p) { identity(p.queen_mobility); },
         "7k/8/8/8/8/8/8/Q6K b - - 0 1", -(7 + 6 + 7)},
        {"rook on an open file", [](StrongEvalParams& p) { both(p.rook_open_file, 1), both(p.rook_half_open_file, 10); },
         "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1},
        {"rook on a half-open file", [](StrongEvalParams& p) { both(p.rook_open_file, 1), both(p.rook_half_open_file, 10); },
         "4k3/8/8/p7/8/8/8/R3K3 w - - 0 1", 10},
        {"rook behind its own pawn", [](StrongEvalParams& p) { both(p.rook_open_file, 1), both(p.rook_half_open_file, 10); },
         "4k3/p7/8/8/8/8/P7/R3K3 w - - 0 1", 0},
        {"rooks on the seventh from each side", [](StrongEvalParams& p) { both(p.rook_seventh, 1); },
         "4k3/R7/8/8/8/8/r6r/4K3 w - - 0 1", 1 - 2},
        {"passed pawn", [](StrongEvalParams& p) { p.passed_pawn[0][3] = p.passed_pawn[1][3] = 1; },
         "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 1},
        {"an enemy pawn ahead on a neighbouring file stops a passer",
         [](StrongEvalParams& p) { p.passed_pawn[0][3] = p.passed_pawn[1][3] = 1; },
         "4k3/8/3p4/8/4P3/8/8/4K3 w - - 0 1", 0},
        {"an enemy pawn behind does not (and is passed itself, on its own fifth rank)",
         [](StrongEvalParams& p) { identity(p.passed_pawn); }, "4k3/8/8/8/4P3/3p4/8/4K3 w - - 0 1", 3 - 5},
        {"passer and the enemy king's distance to its promotion square",
         [](StrongEvalParams& p) { p.passed_enemy_king_distance[0][4] = p.passed_enemy_king_distance[1][4] = 10; },
         "k7/8/8/4P3/8/8/8/4K3 w - - 0 1", 10 * 4},
        {"passer and the own king's distance",
         [](StrongEvalParams& p) { p.passed_own_king_distance[0][4] = p.passed_own_king_distance[1][4] = -1; },
         "k7/8/8/4P3/8/8/8/4K3 w - - 0 1", -7},
        {"Black's passer, its king far from the promotion square",
         [](StrongEvalParams& p) { identity(p.passed_own_king_distance); }, "8/8/8/8/8/1p6/8/K5k1 b - - 0 1",
         5 * 5},
        {"doubled: one penalty for two pawns, two for three", [](StrongEvalParams& p) { both(p.doubled_pawn, -1); },
         "4k3/4p3/4p3/8/4P3/4P3/4P3/4K3 w - - 0 1", -2 + 1},
        {"isolated pawns", [](StrongEvalParams& p) { both(p.isolated_pawn, -1); },
         "4k3/pp6/8/8/8/8/P1P1P3/4K3 w - - 0 1", -3},
        {"backward: no neighbour beside or behind, its stop square held by an enemy pawn",
         [](StrongEvalParams& p) { both(p.backward_pawn, -1); }, "4k3/8/8/5p2/3P4/4P3/8/4K3 w - - 0 1", -1},
        {"not backward when a neighbour stands beside it", [](StrongEvalParams& p) { both(p.backward_pawn, -1); },
         "4k3/8/8/5p2/8/3PP3/8/4K3 w - - 0 1", 0},
        {"pawn shield by distance", [](StrongEvalParams& p) { p.pawn_shield[0][0] = p.pawn_shield[1][0] = 10, p.pawn_shield[0][1] = p.pawn_shield[1][1] = 1; },
         "4k3/8/8/8/8/7P/3P1PP1/6K1 w - - 0 1", 2 * 10 + 1},
        {"Black's shield, read downward", [](StrongEvalParams& p) { p.pawn_shield[0][0] = p.pawn_shield[1][0] = 10, p.pawn_shield[0][1] = p.pawn_shield[1][1] = 1; },
         "1k6/ppp5/8/8/8/8/8/4K3 w - - 0 1", -30},
        {"knight attacking two squares of the king's zone",
         [](StrongEvalParams& p) { p.king_zone_attack[0][KNIGHT] = p.king_zone_attack[1][KNIGHT] = 1; },
         "6k1/8/8/5N2/8/8/8/4K3 w - - 0 1", 2},
        {"rook and pawns on the zone", [](StrongEvalParams& p) { p.king_zone_attack[0][ROOK] = p.king_zone_attack[1][ROOK] = 100, p.king_zone_attack[0][PAWN] = p.king_zone_attack[1][PAWN] = 1; },
         "6k1/8/R7/6P1/8/8/8/4K3 w - - 0 1", 300 + 2},
        {"bishop pair", [](StrongEvalParams& p) { both(p.bishop_pair, 1); }, "2b1k3/8/8/8/8/8/8/2BBK3 w - - 0 1", 1},
        {"two bishops on squares of one colour still a pair", [](StrongEvalParams& p) { both(p.bishop_pair, 1); },
         "4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", 1},
        {"tempo, White to move", [](StrongEvalParams& p) { both(p.tempo, 5); }, "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 5},
        {"tempo, Black to move", [](StrongEvalParams& p) { both(p.tempo, 5); }, "4k3/8/8/8/8/8/8/4K3 b - - 0 1", 5},
        // The phase: 24 with both armies, a rook's 2 with a rook alone.
        {"middle game: the middle-game value", [](StrongEvalParams& p) { p.tempo[STRONG_MG] = 240; },
         START_FEN, 240},
        {"a rook on the board: a twelfth of it", [](StrongEvalParams& p) { p.tempo[STRONG_MG] = 240; },
         "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 20},
        {"and the end-game value the rest", [](StrongEvalParams& p) { p.tempo[STRONG_EG] = 240; },
         "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 220},
        // Threats, in pairs that differ in the threat alone.
        {"a pawn attacks a knight", [](StrongEvalParams& p) { identity(p.threat_by_pawn); },
         "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", KNIGHT},
        {"the knight out of the pawn's reach", [](StrongEvalParams& p) { identity(p.threat_by_pawn); },
         "4k3/8/8/n7/4P3/8/8/4K3 w - - 0 1", 0},
        {"Black's pawn attacks a rook and a queen at once", [](StrongEvalParams& p) { identity(p.threat_by_pawn); },
         "4k3/8/8/8/4p3/3R1Q2/8/4K3 w - - 0 1", -(ROOK + QUEEN)},
        {"a knight attacks a rook and a queen", [](StrongEvalParams& p) { identity(p.threat_by_minor); },
         "4k3/8/8/1r1q4/8/2N5/8/4K3 w - - 0 1", ROOK + QUEEN},
        {"a rook attacking a queen is no minor's threat", [](StrongEvalParams& p) { identity(p.threat_by_minor); },
         "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", 0},
        {"a rook attacks the queen", [](StrongEvalParams& p) { both(p.threat_rook_on_queen, 1); },
         "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", 1},
        {"a pawn between them blocks it", [](StrongEvalParams& p) { both(p.threat_rook_on_queen, 1); },
         "4k3/8/8/3q4/3P4/8/8/3RK3 w - - 0 1", 0},
        {"an attacked knight nothing defends hangs", [](StrongEvalParams& p) { identity(p.hanging_piece); },
         "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", KNIGHT},
        {"a pawn defends it", [](StrongEvalParams& p) { identity(p.hanging_piece); },
         "4k3/8/4p3/3n4/8/8/8/3RK3 w - - 0 1", 0},
        {"the king defends a rook that the queen attacks", [](StrongEvalParams& p) { identity(p.hanging_piece); },
         "4k3/8/8/8/8/3q4/6K1/5R2 b - - 0 1", 0},
        {"and a rook it does not defend hangs", [](StrongEvalParams& p) { identity(p.hanging_piece); },
         "4k3/8/8/8/8/3q4/7K/5R2 b - - 0 1", ROOK},
        {"a pawn push would attack a knight", [](StrongEvalParams& p) { both(p.pawn_push_threat, 1); },
         "4k3/8/8/3n4/8/4P3/8/4K3 w - - 0 1", 1},
        {"not when an enemy pawn holds the square", [](StrongEvalParams& p) { both(p.pawn_push_threat, 1); },
         "4k3/8/8/3n1p2/8/4P3/8/4K3 w - - 0 1", 0},
        {"a double step from the first rank, over a square the knight holds",
         [](StrongEvalParams& p) { both(p.pawn_push_threat, 1); }, "4k3/8/8/3n4/8/8/4P3/4K3 w - - 0 1", 1},
        {"a blocked pawn makes no push threat", [](StrongEvalParams& p) { both(p.pawn_push_threat, 1); },
         "4k3/8/8/3n4/4p3/4P3/8/4K3 w - - 0 1", 0},
        // The attack on the king: the number of pieces that reach its zone.
        {"one knight reaches the king's zone", [](StrongEvalParams& p) { identity(p.king_attackers); },
         "6k1/8/8/5N2/8/8/8/4K3 w - - 0 1", 1},
        {"a rook on the sixth joins it", [](StrongEvalParams& p) { identity(p.king_attackers); },
         "6k1/8/R7/5N2/8/8/8/4K3 w - - 0 1", 2},
        {"a pawn is not counted", [](StrongEvalParams& p) { identity(p.king_attackers); },
         "6k1/8/8/5NP1/8/8/8/4K3 w - - 0 1", 1},
        {"eight knights count as seven", [](StrongEvalParams& p) { identity(p.king_attackers); },
         "6k1/3N4/4N3/4NNNN/4N1N1/8/8/4K3 w - - 0 1", 7},
        {"the king's own pieces do not attack it", [](StrongEvalParams& p) { identity(p.king_attackers); },
         "6k1/8/5n2/8/8/8/8/4K3 w - - 0 1", 0},
        // Safe checks: from a square the enemy does not defend.
        {"a rook can check from a8", [](StrongEvalParams& p) { identity(p.safe_check); },
         "6k1/8/8/8/8/8/8/R3K3 w - - 0 1", ROOK},
        {"not once a knight defends a8", [](StrongEvalParams& p) { identity(p.safe_check); },
         "6k1/8/1n6/8/8/8/8/R3K3 w - - 0 1", 0},
        {"a knight can check from f6 and h6", [](StrongEvalParams& p) { identity(p.safe_check); },
         "6k1/8/8/8/6N1/8/8/4K3 w - - 0 1", 2 * KNIGHT},
        {"a pawn on g7 defends both", [](StrongEvalParams& p) { identity(p.safe_check); },
         "6k1/6p1/8/8/6N1/8/8/4K3 w - - 0 1", 0},
        {"a queen checks on lines and diagonals: d8, d5, b3, g4", [](StrongEvalParams& p) { identity(p.safe_check); },
         "6k1/8/8/8/8/8/8/3QK3 w - - 0 1", 4 * QUEEN},
        {"a bishop's checks for Black", [](StrongEvalParams& p) { identity(p.safe_check); },
         "4k3/8/8/8/8/8/8/b5K1 w - - 0 1", -BISHOP},
        // Passed pawns: the way in front, by rank (3 for e4).
        {"a passer's stop square is free", [](StrongEvalParams& p) { identity(p.passed_free_stop); },
         "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 3},
        {"a knight on it blocks the passer", [](StrongEvalParams& p) { identity(p.passed_free_stop); },
         "4k3/8/8/4n3/4P3/8/8/4K3 w - - 0 1", 0},
        {"a free path to the promotion square", [](StrongEvalParams& p) { identity(p.passed_free_path); },
         "k7/8/8/8/4P3/8/8/4K3 w - - 0 1", 3},
        {"the enemy king on it", [](StrongEvalParams& p) { identity(p.passed_free_path); },
         "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 0},
        {"a path the enemy does not attack", [](StrongEvalParams& p) { identity(p.passed_safe_path); },
         "k7/8/8/8/4P3/8/8/4K3 w - - 0 1", 3},
        {"a rook watches e6", [](StrongEvalParams& p) { identity(p.passed_safe_path); },
         "k7/8/r7/8/4P3/8/8/4K3 w - - 0 1", 0},
        {"Black's passer on its sixth rank, its way down free and safe",
         [](StrongEvalParams& p) { identity(p.passed_safe_path), identity(p.passed_free_path); },
         "4k3/8/8/8/8/3p4/8/K7 b - - 0 1", 5 + 5},
        // The rule of the square, against a lone king.
        {"the king out of the square: unstoppable", [](StrongEvalParams& p) { both(p.unstoppable_passer, 100); },
         "8/8/8/4P3/1k6/8/8/4K3 w - - 0 1", 100},
        {"the same with the king to move: it catches the pawn",
         [](StrongEvalParams& p) { both(p.unstoppable_passer, 100); }, "8/8/8/4P3/1k6/8/8/4K3 b - - 0 1", 0},
        {"a knight can stop it", [](StrongEvalParams& p) { both(p.unstoppable_passer, 100); },
         "8/8/8/4P3/1k6/8/n7/4K3 w - - 0 1", 0},
        {"the first step of two counts", [](StrongEvalParams& p) { both(p.unstoppable_passer, 100); },
         "8/8/8/8/8/8/1k2P3/4K3 w - - 0 1", 100},
        {"its own king in the way", [](StrongEvalParams& p) { both(p.unstoppable_passer, 100); },
         "8/8/4K3/4P3/1k6/8/8/8 w - - 0 1", 0},
        {"Black's, once for two", [](StrongEvalParams& p) { both(p.unstoppable_passer, 100); },
         "8/8/8/8/8/K7/5p1p/8 b - - 0 1", 100},
        // Space: twelve squares a side on an empty board.
        {"no pawns: as much space each", [](StrongEvalParams& p) { both(p.space, 1); },
         "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"a pawn on e4: eleven squares and two behind it, against Black's ten out of its reach",
         [](StrongEvalParams& p) { both(p.space, 1); }, "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 11 + 2 - 10},
        {"Black's pawn on d3 takes c2 and e2, and has d5 and d6 behind it",
         [](StrongEvalParams& p) { both(p.space, 1); }, "4k3/8/8/8/8/3p4/8/4K3 w - - 0 1", 10 - (12 + 2)},
        {"space is a middle-game term (White: eight free squares, two behind e4; Black: eight, less d5 and f5)",
         [](StrongEvalParams& p) { p.space[STRONG_MG] = 24; },
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -24 * ((8 + 2) - (8 - 2))},
    };
    TestBoard board;
    auto trace = std::make_unique<StrongEvalTrace>();
    for (const TermCase& c : cases) {
        StrongEvalParams p{};
        c.enable(p);
        const Position& pos = board.set(c.fen);
        EXPECT_EQ(strong_evaluate(pos, p), c.expected) << c.name << ": " << c.fen;
        // The traced form records the term: its replay gives the same score.
        const int white = pos.side_to_move == BLACK ? -1 : 1;
        EXPECT_EQ(strong_evaluate(pos, p, *trace), c.expected) << c.name << ": " << c.fen;
        EXPECT_EQ(strong_replay(*trace, p), white * int64_t(c.expected)) << c.name << ": " << c.fen;
    }
}

// ---- Symmetry ----

TEST(StrongEvaluate, ColourMirrorScoresTheSameForTheSideToMove) {
    std::vector<std::string> fens = {
        START_FEN,
        KIWIPETE,
        PERFT_POSITION_3,
        PERFT_POSITION_4,
        PERFT_POSITION_5,
        PERFT_POSITION_6,
        "r1bq1rk1/pp3ppp/2n1pn2/2bp4/2P5/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 1",
        "6k1/5ppp/8/3P4/8/8/5PPP/6K1 b - - 0 1",
        "8/8/3k4/8/2P5/1P6/8/6K1 w - - 0 1",
        "r4rk1/1pp2ppp/p7/8/8/P7/1PP2PPP/3R1RK1 w - - 0 1",
        "4k3/8/8/5p2/3P4/4P3/8/4K3 w - - 0 1",
        "2kr3r/ppp2ppp/8/8/8/8/PPP2PPP/2KR3R b - - 0 1",
    };
    const std::vector<std::string> played = random_game_fens(0x5E7A1ULL, 4, 80);
    fens.insert(fens.end(), played.begin(), played.end());
    std::mt19937_64 rng(0x517E55ULL);
    // The random set gives weight to terms whose built-in values may be too small to show a colour
    // mistake.
    const StrongEvalParams sets[] = {strong_defaults(), random_strong_params(rng, 300)};
    TestBoard board;
    int unbalanced = 0;
    for (const StrongEvalParams& p : sets) {
        for (const std::string& fen : fens) {
            // The score is copied out before the same board is set to the mirrored position. It is
            // from the side to move's view, so the mirrored game must give an equal score, not a
            // negated one.
            const int32_t score = strong_evaluate(board.set(fen), p);
            const std::string mirrored = mirror_fen(fen);
            ASSERT_EQ(strong_evaluate(board.set(mirrored), p), score) << fen << "  vs  " << mirrored;
            unbalanced += score != 0;
        }
    }
    // A function that returned 0 everywhere would pass the comparison above. The count runs over
    // both parameter sets, twice the number of positions, so more than half of all scores must
    // differ from 0.
    EXPECT_GT(unbalanced, int(fens.size()));  // not a table of balanced positions only
}

TEST(StrongEvaluate, DefaultsPreferTheBetterSide) {
    // Sanity of the built-in values: an extra pawn or piece shows, as does a
    // pawn about to queen (worth more than the lone pawn on its second rank),
    // and the initial position is near level.
    struct Case {
        const char* fen;
        int32_t at_least, at_most;
    };
    const std::vector<Case> cases = {
        {START_FEN, 0, 40},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKB1R w KQkq - 0 1", -400, -200},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 80, 250},
        {"8/3kP3/8/8/8/8/8/4K3 w - - 0 1", 50, 600},  // a step from queening, the enemy king beside it
        // and out of the enemy king's reach: more again, nearly a queen
        // while the unstoppable passer's value is on
        {"8/1k2P3/8/8/8/8/8/4K3 w - - 0 1", 150, 1200},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 400, 700},
    };
    TestBoard board;
    const StrongEvalParams p = strong_defaults();
    for (const Case& c : cases) {
        const int32_t score = strong_evaluate(board.set(c.fen), p);
        EXPECT_GE(score, c.at_least) << c.fen;
        EXPECT_LE(score, c.at_most) << c.fen;
    }
    EXPECT_GT(strong_evaluate(board.set("8/1k2P3/8/8/8/8/8/4K3 w - - 0 1"), p),
              strong_evaluate(board.set("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"), p));
}

// ---- The trace ----

TEST(StrongTrace, ReplaysTheScoreForAnyParameterValues) {
    // The uses a position records do not depend on the values: a trace taken
    // under one set replays the evaluation under any other, which is what a
    // fit needs. The replay is White's view.
    const std::vector<std::string> fens = random_game_fens(0x7EACEULL, 5, 100);
    std::mt19937_64 rng(0x7E57ULL);
    TestBoard board;
    // One trace serves all positions. A traced evaluation has to start it afresh, since uses left
    // from the position before would spoil the replay.
    auto trace = std::make_unique<StrongEvalTrace>();
    int checked = 0;
    for (const std::string& fen : fens) {
        const Position& pos = board.set(fen);
        // Turns the side to move's score into White's view: -30 with Black to move must replay as
        // +30.
        const int white = pos.side_to_move == BLACK ? -1 : 1;
        // Alternates the set the trace is taken under, built-in values on even turns and random
        // ones on odd, so recording is tried with both.
        const StrongEvalParams taken = checked % 2 ? random_strong_params(rng, 1000) : strong_defaults();
        const int32_t score = strong_evaluate(pos, taken, *trace);
        ASSERT_EQ(score, strong_evaluate(pos, taken)) << fen;  // the traced form is the same evaluation
        ASSERT_EQ(strong_replay(*trace, taken), white * int64_t(score)) << fen;
        // The stored totals must agree with the list of uses: the middle-game and end-game sums
        // blended by phase, plus the flat part, which is added outside the blend.
        ASSERT_EQ(strong_blend(trace->mg, trace->eg, trace->phase) + trace->flat, white * int64_t(score)) << fen;
        for (int round = 0; round < 3; ++round) {
            const StrongEvalParams other = random_strong_params(rng, round == 0 ? 5 : 3000);
            // The trace is not taken again here. Only the right-hand side evaluates the position
            // under the new values, so a use that was skipped because its value happened to be 0
            // would show as a difference.
            ASSERT_EQ(strong_replay(*trace, other), white * int64_t(strong_evaluate(pos, other))) << fen;
        }
        ++checked;
    }
    // Without this, an empty or short list of positions would let the test pass having checked
    // little or nothing.
    EXPECT_GT(checked, 2000);
}

TEST(StrongTrace, HoldsEveryUseOfAFullBoard) {
    // 64 pieces, pawns on every rank included (a FEN may put them there):
    // the most uses a trace can be asked for.
    const char* const fens[] = {
        "KQQQQQQQ/RRRRRRRR/BBBBBBBB/NNNNNNNN/nnnnnnnn/bbbbbbbb/rrrrrrrr/kqqqqqqq w - - 0 1",
        "PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPK/pppppppk/pppppppp/pppppppp/pppppppp b - - 0 1",
        "pPpPpPpP/PpPpPpPp/pPpPpPpP/PpPpPpPk/pPpPpPpK/PpPpPpPp/pPpPpPpP/PpPpPpPp w - - 0 1",
    };
    TestBoard board;
    std::mt19937_64 rng(0xF0117ULL);
    auto trace = std::make_unique<StrongEvalTrace>();
    for (const char* fen : fens) {
        const Position& pos = board.set(fen);
        // Confirms that the board really is full before it is used as the extreme case; a piece
        // lost in reading the FEN would make the capacity check weaker than it looks.
        ASSERT_EQ(__builtin_popcountll(pos.own_occupancy | pos.opponent_occupancy), 64) << fen;
        const StrongEvalParams p = random_strong_params(rng, 100);
        const int32_t score = strong_evaluate(pos, p, *trace);
        EXPECT_LE(trace->count, STRONG_TRACE_CAPACITY) << fen;
        // Staying within the capacity is not enough: a trace that dropped uses once full would
        // also do that, but its replay would miss their share of the score.
        EXPECT_EQ(strong_replay(*trace, p), (pos.side_to_move == BLACK ? -1 : 1) * int64_t(score)) << fen;
    }
}

TEST(StrongTrace, RecordsTheValuesCellsAndSigns) {
    // A rook of each colour and nothing else but the kings: each rook's
    // material is one use of the rook's material cells with its sign.
    TestBoard board;
    const StrongEvalParams p = strong_defaults();
    auto trace = std::make_unique<StrongEvalTrace>();
    // The score is ignored. The two rooks' material cancels out in it, so only the recorded uses
    // can show that both were counted with the right sign.
    strong_evaluate(board.set("r3k3/8/8/8/8/8/8/4K2R w - - 0 1"), p, *trace);
    int white_rook = 0, black_rook = 0;
    for (int i = 0; i < trace->count; ++i) {
        const StrongTraceUse& u = trace->uses[i];
        // Middle-game and end-game values are separate cells, and this keeps only the end-game one
        // for a rook's material. The address must point into the same p that is passed along with
        // it.
        if (u.cell != param_cell(p, &p.material[STRONG_EG][ROOK])) continue;
        EXPECT_EQ(u.part, STRONG_PART_EG);
        // One rook per use: the two are recorded apart with opposite signs, not merged into a
        // single use with a count of 0 or 2.
        EXPECT_EQ(u.count, 1);
        (u.sign > 0 ? white_rook : black_rook) += 1;
    }
    EXPECT_EQ(white_rook, 1);
    EXPECT_EQ(black_rook, 1);
    // Two rooks at 2 each; the kings add nothing to the phase.
    EXPECT_EQ(trace->phase, 4);
}

}  // namespace
