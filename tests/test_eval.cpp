// Static evaluation and its default parameters.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "tests/support.h"

namespace {

EvalParams defaults() {
    EvalParams p{};
    set_defaults(p);
    return p;
}

// Keeps the default material and zeroes every positional term, so that one
// term can be switched on and read off alone.
void material_only(EvalParams& p) {
    for (auto* table : {&p.bonuses_MG, &p.bonuses_EG})
        for (auto& row : *table)
            for (int32_t& cell : row) cell = 0;
    for (int32_t& penalty : p.pawn_islands_penalty) penalty = 0;
    p.double_pawn_penalty = p.passed_pawn_bonus = p.unstopable_pawn_bonus = 0;
    p.close_to_enemy_king_bonus = p.knight_outpost_bonus = 0;
    p.rook_on_semi_opened_file = p.rook_on_opened_file = p.bishop_pair_bonus = 0;
    build_derived_tables(p);
}

}  // namespace

// The evaluation reads a position and its parameters and nothing else, so
// these tests need no engine around them.
class Evaluate : public ::testing::Test {
protected:
    Position pos;
    EvalParams params = defaults();
    std::ostringstream fen_errors;

    void SetUp() override { init_position(pos); }

    int32_t eval_fen(const std::string& fen) {
        read_fen(pos, fen, fen_errors);
        return evaluate(pos, params);
    }
};

// ---- Default parameters ----

TEST(EvalParams, DefaultMaterialAndScalars) {
    const EvalParams p = defaults();
    const std::vector<std::pair<int, int>> material = {
        {9, 100}, {17, 100}, {10, 300}, {18, 300}, {11, 300}, {19, 300}, {12, 500}, {20, 500},
        {13, 900}, {21, 900}, {14, 0}, {22, 0}, {0, 0}, {8, 0}, {15, 0}, {31, 0}};
    for (const auto& [code, value] : material) EXPECT_EQ(p.material[code], value) << "code " << code;
    EXPECT_EQ(p.total_material, 7800);
    EXPECT_EQ(p.double_pawn_penalty, -20);
    const int32_t islands[5] = {0, 0, -5, -10, -15};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p.pawn_islands_penalty[i], islands[i]);
    EXPECT_EQ(p.passed_pawn_bonus, 10);
    EXPECT_EQ(p.unstopable_pawn_bonus, 50);
    EXPECT_EQ(p.close_to_enemy_king_bonus, 20);
    EXPECT_EQ(p.knight_outpost_bonus, 10);
    EXPECT_EQ(p.rook_on_semi_opened_file, 10);
    EXPECT_EQ(p.rook_on_opened_file, 20);
    EXPECT_EQ(p.bishop_pair_bonus, 20);
}

TEST(EvalParams, PieceSquareTablesUseSquareIndexNumbering) {
    const EvalParams p = defaults();
    for (int sq = 0; sq < 64; ++sq) {
        EXPECT_EQ(p.bonuses_MG[0][sq], 0);
        EXPECT_EQ(p.bonuses_EG[0][sq], 0);
    }
    EXPECT_EQ(p.bonuses_MG[PAWN][51], 50);   // e7
    EXPECT_EQ(p.bonuses_MG[PAWN][11], -20);  // e2
    EXPECT_EQ(p.bonuses_EG[KING][27], 40);   // e4
    EXPECT_EQ(p.bonuses_MG[KNIGHT][63], -50);  // a8
    EXPECT_EQ(p.bonuses_MG[KING][6], 30);    // b1
    EXPECT_EQ(p.bonuses_MG[KING][1], 30);    // g1
    EXPECT_EQ(p.bonuses_MG[PAWN][22], -5);   // b3
    EXPECT_EQ(p.bonuses_MG[PAWN][21], 10);   // c3
    EXPECT_EQ(p.bonuses_MG[ROOK][4], 5);     // d1
    EXPECT_EQ(p.bonuses_EG[PAWN][48], 150);  // h7
    EXPECT_EQ(p.bonuses_EG[KING][7], -50);   // a1
    // The end game shares the middle-game tables of the pieces.
    for (int type = KNIGHT; type <= QUEEN; ++type)
        for (int sq = 0; sq < 64; ++sq) EXPECT_EQ(p.bonuses_EG[type][sq], p.bonuses_MG[type][sq]);
}

TEST(EvalParams, KingProximityByDistance) {
    const EvalParams p = defaults();
    // By |rank difference| (rows) and |file difference| (columns), scale 20.
    const int expected[8][8] = {
        {20, 17, 14, 11, 8, 5, 2, 0},   {17, 15, 13, 10, 8, 5, 2, 0}, {14, 13, 11, 9, 7, 4, 1, 0},
        {11, 10, 9, 7, 5, 3, 0, -1},    {8, 8, 7, 5, 3, 1, 0, -3},    {5, 5, 4, 3, 1, 0, -2, -4},
        {2, 2, 1, 0, 0, -2, -4, -6},    {0, 0, 0, -1, -3, -4, -6, -8}};
    for (int dr = 0; dr < 8; ++dr)
        for (int df = 0; df < 8; ++df) {
            // From h1 and, reflected, from a8: the table depends on distance only.
            EXPECT_EQ(p.king_proximity[0][dr * 8 + df], expected[dr][df]) << dr << "," << df;
            EXPECT_EQ(p.king_proximity[63][63 - (dr * 8 + df)], expected[dr][df]) << dr << "," << df;
        }
    EXPECT_EQ(p.king_proximity[SQ_A1][SQ_H8], -8);
}

TEST(EvalParams, DerivedTablesFollowTheTunableFields) {
    EvalParams p = defaults();
    p.close_to_enemy_king_bonus = 40;
    p.material[WHITE | KING] = p.material[BLACK | KING] = 5000;  // kings never count
    build_derived_tables(p);
    EXPECT_EQ(p.king_proximity[SQ_A1][SQ_H8], -16);  // -16.57 truncated
    EXPECT_EQ(p.king_proximity[0][0], 40);
    EXPECT_EQ(p.total_material, 7800);
    p.material[BLACK | KNIGHT] = 350;
    p.material[WHITE | PAWN] = 90;
    build_derived_tables(p);
    EXPECT_EQ(p.total_material, 7800 + 2 * 50 - 8 * 10);
}

// ---- Worked positions ----

struct EvalCase {
    const char* name;
    const char* fen;
    int32_t expected;
};

TEST_F(Evaluate, WorkedPositions) {
    const std::vector<EvalCase> cases = {
        {"initial, White", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"initial, Black", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0},
        {"after e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", -46},
        {"K+P e5, White", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", 180},
        {"K+P e5, Black", "4k3/8/8/4P3/8/8/8/4K3 b - - 0 1", -180},
        {"doubled, passed, outpost, open file", "4k3/8/3p4/8/4P3/4P3/8/R3K2N w - - 0 1", 881},
        {"bishop pair, semi-open file", "r3k3/1p6/8/8/8/8/P7/R1B1KB2 b - - 0 1", -589},
        {"four queens", "1k6/8/8/8/8/8/8/QQQQK3 w - - 0 1", 3542},
        // Only kings: phase 0, so only the end-game king tables count
        // (d4 earns 40, the black king on a8 reads a1's -50).
        {"bare kings", "k7/8/8/8/3K4/8/8/8 w - - 0 1", 90},
    };
    for (const auto& c : cases) EXPECT_EQ(eval_fen(c.fen), c.expected) << c.name;
}

TEST_F(Evaluate, TraceHoldsTheSumsAndEveryUse) {
    const std::string fen = "4k3/8/3p4/8/4P3/4P3/8/R3K2N w - - 0 1";
    const int32_t score = eval_fen(fen);
    EvalTrace trace;
    EXPECT_EQ(evaluate(pos, params, trace), score);
    EXPECT_EQ(trace.white_material, 1000);
    EXPECT_EQ(trace.black_material, 100);
    const auto uses = [&](const int32_t* cell, TracePart part) {
        int sum = 0;
        for (int i = 0; i < trace.count; ++i)
            if (trace.uses[i].cell == param_cell(params, cell) && trace.uses[i].part == part)
                sum += trace.uses[i].sign;
        return sum;
    };
    const auto occurrences = [&](const int32_t* cell) {
        int n = 0;
        for (int i = 0; i < trace.count; ++i)
            n += trace.uses[i].part != PART_PROXIMITY && trace.uses[i].cell == param_cell(params, cell);
        return n;
    };
    int phase_pieces = 0;
    for (int i = 0; i < trace.count; ++i) phase_pieces += trace.uses[i].part == PART_PHASE;
    EXPECT_EQ(phase_pieces, 7);  // every piece, kings included
    EXPECT_EQ(uses(&params.material[WHITE | PAWN], PART_FLAT), 2);
    EXPECT_EQ(uses(&params.material[BLACK | PAWN], PART_FLAT), -1);
    EXPECT_EQ(uses(&params.double_pawn_penalty, PART_FLAT), 1);     // e3 behind e4
    // e4 and d6 each have an enemy pawn ahead on a neighbouring file.
    EXPECT_EQ(occurrences(&params.passed_pawn_bonus), 2);
    EXPECT_EQ(uses(&params.passed_pawn_bonus, PART_FLAT), 0);
    EXPECT_EQ(occurrences(&params.unstopable_pawn_bonus), 0);
    EXPECT_EQ(uses(&params.rook_on_opened_file, PART_FLAT), 1);
    EXPECT_EQ(uses(&params.bonuses_MG[ROOK][SQ_A1], PART_MG), 1);
    EXPECT_EQ(uses(&params.bonuses_EG[PAWN][44 ^ 56], PART_EG), -1);  // d6 seen from Black's side
    EXPECT_EQ(uses(&params.knight_outpost_bonus, PART_FLAT), 1);    // h1: no black pawn on g
    // The sums give the score back.
    const int64_t white_view = trace.flat + blend_phases(trace.mg, trace.eg, trace.phase);
    EXPECT_EQ(white_view, score);
}

TEST_F(Evaluate, PhaseIsCappedAfterPromotions) {
    // Nine queens and a full army: more material than both initial armies.
    // With the phase capped at 1 the end-game tables have no weight at all.
    const std::string fen = "QQQQQQQQ/Q7/8/3k4/8/8/PPPPPPPP/RNB1KBNR w - - 0 1";
    const int32_t before = eval_fen(fen);
    EvalTrace trace;
    evaluate(pos, params, trace);
    EXPECT_GT(trace.white_material, params.total_material);
    EXPECT_EQ(trace.phase, 1.0f);
    for (int type = PAWN; type <= KING; ++type)
        for (int sq = 0; sq < 64; ++sq) params.bonuses_EG[type][sq] += 1000;
    EXPECT_EQ(evaluate(pos, params), before);
}

TEST_F(Evaluate, CapturedPiecesAreSkipped) {
    // The captured pawn stays in the piece list without a square until the
    // list is compacted; it must count for nothing. Moves need the engine's
    // move generator; its parameters are the defaults, like the fixture's.
    TestEngine engine;
    ASSERT_TRUE(play_words(*engine, "e2e4 d7d5 e4d5"));
    ASSERT_EQ(engine->position.piece_count, 32);  // the captured pawn is still listed
    EvalTrace trace;
    const int32_t after_capture = evaluate(engine->position, engine->eval_params, trace);
    EXPECT_EQ(trace.black_material, 3800);
    EXPECT_EQ(after_capture, eval_fen("rnbqkbnr/ppp1pppp/8/3P4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"));
}

TEST_F(Evaluate, MirrorAndSideSymmetry) {
    const std::vector<std::string> fens = {
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "4k3/8/3p4/8/4P3/4P3/8/R3K2N w - - 0 1",
        "r3k3/1p6/8/8/8/8/P7/R1B1KB2 b - - 0 1",
        "1k6/8/8/8/8/8/8/QQQQK3 w - - 0 1",
        // Doubled and tripled pawns, several islands, knights on and off outposts.
        "2r3k1/1pp2pp1/p1p4p/2N5/4n3/P1P1P1P1/1P2P2P/3R2K1 w - - 0 1",
        "6k1/5ppp/8/1N6/8/8/PPP5/1K6 b - - 0 1",
        // Promoted material above both initial armies.
        "QQQQQQQQ/Q7/8/3k4/8/8/PPPPPPPP/RNB1KBNR b - - 0 1",
        "k7/8/8/8/3K4/8/8/8 w - - 0 1",
    };
    int nonzero = 0;
    for (const auto& fen : fens) {
        const int32_t score = eval_fen(fen);
        if (score != 0) ++nonzero;
        const std::string mirrored = mirror_fen(fen);
        EXPECT_EQ(eval_fen(mirrored), score) << fen << "  vs  " << mirrored;
        // The same board with the other side to move is seen from the other side.
        std::string other = fen;
        const size_t side = other.find(' ') + 1;
        other[side] = other[side] == 'w' ? 'b' : 'w';
        EXPECT_EQ(eval_fen(other), -score) << other;
    }
    EXPECT_GE(nonzero, 10);  // the table holds unbalanced positions, not only equal ones
}

TEST(MirrorFen, ColoursRanksSideCastlingAndEnPassant) {
    EXPECT_EQ(mirror_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"),
              "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1");
    EXPECT_EQ(mirror_fen("r3k2r/8/8/8/8/8/8/4K2R w Kq - 0 1"), "4k2r/8/8/8/8/8/8/R3K2R b Qk - 0 1");
}

// ---- One term at a time ----

TEST_F(Evaluate, TermsInIsolation) {
    struct TermCase {
        const char* name;
        void (*enable)(EvalParams&);
        const char* fen;
        int32_t expected;
    };
    const std::vector<TermCase> cases = {
        {"four islands against one", [](EvalParams& p) { p.pawn_islands_penalty[1] = -1, p.pawn_islands_penalty[4] = -1000; },
         "4k3/pppp4/8/8/8/8/P1P1P1P1/4K3 w - - 0 1", -999},
        {"three islands", [](EvalParams& p) { p.pawn_islands_penalty[3] = -100; },
         "4k3/8/8/8/8/8/PP1PP1PP/4K3 w - - 0 1", 600 - 100},
        {"tripled pawn: two penalties, the front one unstoppable",
         [](EvalParams& p) { p.double_pawn_penalty = -1, p.passed_pawn_bonus = 10, p.unstopable_pawn_bonus = 100; },
         "4k3/8/8/8/4P3/4P3/4P3/4K3 w - - 0 1", 300 - 2 + 100},
        {"blocked pawns earn nothing, a neighbour's pawn ahead makes it passed",
         [](EvalParams& p) { p.passed_pawn_bonus = 10, p.unstopable_pawn_bonus = 100; },
         // e4 and e5 block each other, as do a3 and a7; White's b2 has Black's a7
         // ahead on a neighbouring file.
         "4k3/p7/8/4p3/4P3/P7/1P6/4K3 w - - 0 1", 100 + 10},
        {"outposts", [](EvalParams& p) { p.knight_outpost_bonus = 7; },
         // d4 has Black's c7 ahead on a neighbouring file; a5 has no white pawn below on the b-file.
         "4k3/2p5/8/n7/3N4/8/5P2/4K3 w - - 0 1", -7},
        {"rook files", [](EvalParams& p) { p.rook_on_semi_opened_file = 3, p.rook_on_opened_file = 5; },
         // a1 semi-open (only Black's a7), h1 behind its own pawn, Black's d8 on an open file.
         "3rk3/p7/8/8/8/8/7P/R3K2R w - - 0 1", 500 + 3 - 5},
        {"bishop pair on one colour", [](EvalParams& p) { p.bishop_pair_bonus = 33; },
         "4k3/8/8/8/8/8/8/2B1KB1B b - - 0 1", -(900 + 33)},
    };
    for (const auto& c : cases) {
        material_only(params);
        c.enable(params);
        EXPECT_EQ(eval_fen(c.fen), c.expected) << c.name;
    }
}

// ---- Positions without both kings ----

TEST_F(Evaluate, MissingKingEarnsNoProximity) {
    // No white king: Black's pieces get no proximity term. Material -100,
    // mg_sum 20 and eg_sum 30 blended at phase 100/7800 give 29, and the
    // black pawn's unstoppable bonus costs White 50.
    EXPECT_EQ(eval_fen("4k3/4p3/8/8/8/8/8/8 w - - 0 1"), -121);
    // Its mirror image, with no black king.
    EXPECT_EQ(eval_fen("8/8/8/8/8/8/4P3/4K3 b - - 0 1"), -121);
    // Nothing at all on the board, and no side to move.
    EXPECT_EQ(eval_fen("8/8/8/8/8/8/8/8 w - - 0 1"), 0);
    EXPECT_EQ(eval_fen(""), 0);
    // A lone rook: material 500 and the open file's 20; its tables read 0 on a1.
    EXPECT_EQ(eval_fen("8/8/8/8/8/8/8/R7 w - - 0 1"), 520);
}

namespace {

// The evaluation computed the plain way, square by square from the board
// slots, as an independent oracle for the engine's bit-set walk.
int32_t reference_evaluation(const Position& pos, const EvalParams& p) {
    int64_t material[2] = {0, 0}, mg = 0, eg = 0, proximity = 0, structure = 0;
    uint64_t pawns[2] = {0, 0};
    int bishops[2] = {0, 0};
    const auto king_square = [](const Piece* k) { return k && k->square ? square_index(*k->square) : -1; };
    const int kings[2] = {king_square(pos.white_king), king_square(pos.black_king)};
    for (int s = 0; s < 64; ++s) {
        const Piece* piece = pos.board[s].piece;
        if (!piece) continue;
        const int c = (piece->code & COLOUR_MASK) == WHITE ? 0 : 1, type = piece->code & TYPE_MASK;
        const int seen = c == 0 ? s : s ^ 56, sign = c == 0 ? 1 : -1;
        material[c] += p.material[piece->code];
        mg += sign * p.bonuses_MG[type][seen];
        eg += sign * p.bonuses_EG[type][seen];
        if (kings[1 - c] >= 0) proximity += sign * p.king_proximity[kings[1 - c]][s];
        if (type == PAWN) pawns[c] |= SQUARES.sq[s].mask;
        if (type == BISHOP) ++bishops[c];
    }
    for (int s = 0; s < 64; ++s) {
        const Piece* piece = pos.board[s].piece;
        if (!piece) continue;
        const int c = (piece->code & COLOUR_MASK) == WHITE ? 0 : 1, type = piece->code & TYPE_MASK;
        const int sign = c == 0 ? 1 : -1;
        const uint64_t own = pawns[c], enemy = pawns[1 - c];
        if (type == PAWN) {
            const uint64_t ahead = PAWN_MASKS.front_file[s][c];
            structure += sign * ((ahead & own) ? p.double_pawn_penalty
                                 : (ahead & enemy) ? 0
                                 : (PAWN_MASKS.front_adjacent[s][c] & enemy) ? p.passed_pawn_bonus
                                                                           : p.unstopable_pawn_bonus);
        } else if (type == KNIGHT && !(PAWN_MASKS.front_adjacent[s][c] & enemy)) {
            structure += sign * p.knight_outpost_bonus;
        } else if (type == ROOK && !(FILE_MASKS[s % 8] & own)) {
            structure += sign * ((FILE_MASKS[s % 8] & enemy) ? p.rook_on_semi_opened_file : p.rook_on_opened_file);
        }
    }
    for (int c = 0; c < 2; ++c) {
        int islands = 0;
        for (int f = 0; f < 8; ++f)
            if ((FILE_MASKS[f] & pawns[c]) && (f == 0 || !(FILE_MASKS[f - 1] & pawns[c]))) ++islands;
        structure += (c == 0 ? 1 : -1) * p.pawn_islands_penalty[islands];
        if (bishops[c] >= 2) structure += (c == 0 ? 1 : -1) * p.bishop_pair_bonus;
    }
    float phase = float(double(material[0] + material[1]) / double(p.total_material));
    if (phase > 1.0f) phase = 1.0f;
    const double blended = double(mg + proximity) * double(phase) + (1.0 - double(phase)) * double(eg);
    const int64_t white_view = material[0] - material[1] + int64_t(blended) + structure;
    return pos.side_to_move == BLACK ? int32_t(-white_view) : int32_t(white_view);
}

}  // namespace

namespace {

// Random games from varied starts, with promotions, castling and captures:
// check runs after every legal move, and again after every unmake on the way
// back. Returns the number of positions checked (0 after a failed check).
template <typename Check>
int walk_random_games(TestEngine& e, uint64_t seed, int games_per_start, Check check) {
    std::mt19937_64 rng(seed);
    const char* const starts[] = {START_FEN, KIWIPETE, PERFT_POSITION_3, PERFT_POSITION_4, PERFT_POSITION_5,
                                  "8/PPPk4/8/8/8/8/4Kppp/8 w - - 0 1"};
    int checked = 0;
    for (const char* start : starts) {
        for (int game = 0; game < games_per_start; ++game) {
            set_position(*e, start);
            std::vector<const Move*> made;
            for (int ply = 0; ply < 120; ++ply) {
                generate(*e);
                std::vector<const Move*> moves;
                for (const MoveEntry& entry : current_list(e->storage)) moves.push_back(entry.move);
                if (moves.empty()) break;
                const Move* move = moves[rng() % moves.size()];
                make(*e, move);
                if (reply_captures_king(e->position, e->move_lists, e->storage)) {
                    unmake(*e, move);
                    continue;
                }
                made.push_back(move);
                check();
                if (::testing::Test::HasFatalFailure()) {
                    ADD_FAILURE() << start << " game " << game << " ply " << ply << " after " << move_text(*move);
                    return 0;
                }
                ++checked;
            }
            while (!made.empty()) {
                unmake(*e, made.back());
                made.pop_back();
                check();
                if (::testing::Test::HasFatalFailure()) return 0;
            }
        }
    }
    return checked;
}

}  // namespace

TEST(EvaluateOracle, EqualsThePlainComputationThroughRandomGames) {
    // The engine's evaluation reads the sets that make and unmake keep up to
    // date; it must equal the square-by-square computation everywhere.
    TestEngine e;
    const int compared = walk_random_games(e, 77, 20, [&] {
        ASSERT_EQ(evaluate(e->position, e->eval_params), reference_evaluation(e->position, e->eval_params));
    });
    EXPECT_GT(compared, 5000);
}

TEST(PawnCache, AnswersExactlyWhatTheFullEvaluationDoes) {
    // The search's cached evaluation against the uncached one, for two
    // parameter sets. Each set has a cache of one slot of its own, so that
    // consecutive positions meet in it (a key that misses a king move or a
    // pawn set answers wrongly there); a four-slot cache serves both sets in
    // turn (a slot filled under one set must not answer for the other); the
    // engine's own cache keeps structures across games.
    TestEngine e;
    PawnCache single[2], shared;
    pawn_cache_init(single[0], 1);
    pawn_cache_init(single[1], 1);
    pawn_cache_init(shared, 4);
    ASSERT_EQ(shared.entries.size(), 4u);
    EvalParams other = e->eval_params;
    other.material[WHITE | PAWN] = other.material[BLACK | PAWN] = 93;
    other.bonuses_MG[PAWN][27] += 40;
    other.bonuses_EG[KING][2] -= 25;
    other.double_pawn_penalty -= 7;
    other.passed_pawn_bonus += 11;
    other.unstopable_pawn_bonus += 13;
    other.pawn_islands_penalty[2] -= 9;
    other.close_to_enemy_king_bonus += 6;
    build_derived_tables(other);
    EvalParams& mine = e->eval_params;
    ASSERT_NE(other.revision, mine.revision);

    const int compared = walk_random_games(e, 91, 12, [&] {
        const Position& pos = e->position;
        for (int set = 0; set < 2; ++set) {
            EvalParams& params = set == 0 ? mine : other;
            const int32_t full = evaluate(pos, params);
            ASSERT_EQ(evaluate(pos, params, single[set]), full);
            ASSERT_EQ(evaluate(pos, params, shared), full);
            ASSERT_EQ(evaluate(pos, params, e->pawn_cache), full);
            ASSERT_EQ(evaluate(pos, params, e->pawn_cache), full);  // now from the slot
        }
    });
    EXPECT_GT(compared, 3000);

    // A change in place followed by a rebuild is a new revision too.
    set_position(*e, "4k3/pp3ppp/8/3P4/8/8/PP3PPP/4K3 w - - 0 1");
    const int32_t before = evaluate(e->position, mine, e->pawn_cache);
    mine.unstopable_pawn_bonus += 50;  // d5 has no pawn ahead on c, d or e
    build_derived_tables(mine);
    EXPECT_EQ(evaluate(e->position, mine, e->pawn_cache), evaluate(e->position, mine));
    EXPECT_NE(evaluate(e->position, mine, e->pawn_cache), before);
}

#ifdef CORVANE_CHECKS
// In the checked build every cached evaluation is compared with a fresh one:
// parameters changed without build_derived_tables keep their revision, so the
// cache would answer for the old values; the check stops the program instead.
TEST(PawnCacheDeathTest, AChangeWithoutARebuildIsCaught) {
    TestEngine e;
    set_position(*e, "4k3/pp3ppp/8/3P4/8/8/PP3PPP/4K3 w - - 0 1");
    evaluate(e->position, e->eval_params, e->pawn_cache);
    e->eval_params.unstopable_pawn_bonus += 50;  // no rebuild
    EXPECT_DEATH(evaluate(e->position, e->eval_params, e->pawn_cache), "differs from the full one");
}
#endif
