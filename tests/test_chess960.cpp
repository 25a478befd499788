// Chess960 on the shared board and move generator: the castling field in
// X-FEN and Shredder-FEN, perft counts refereed by Stockfish, castling moves
// and their text, the rights a move ends, and the key that holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// A board with Chess960's move lists and keys (or the standard ones), as
// corvane-strong holds them once UCI_Chess960 is on.
struct Board960 {
    Position pos;
    MoveStorage storage;
    MoveTable table;
    ZobristKeys keys;
};

std::unique_ptr<Board960> make_board(CastlingRules rules = CASTLING_960) {
    std::unique_ptr<Board960> b(new Board960());
    init_position(b->pos);
    init_storage(b->storage);
    build_move_lists(b->table, rules);
    init_keys(b->keys);
    key_castling_rights(b->keys, rules == CASTLING_960);
    return b;
}

// The FEN reader's lines.
std::string set(Board960& b, const std::string& fen) {
    std::ostringstream out;
    set_position(b.pos, b.storage, b.keys, fen, out, CastlingRules(b.table.rules));
    return out.str();
}

std::vector<const Move*> legal(Board960& b) { return legal_moves(b.pos, b.storage, b.table, b.keys); }

std::vector<std::string> legal_words(Board960& b) {
    std::vector<std::string> words;
    for (const Move* m : legal(b)) words.push_back(move_text(*m, PROMOTION_LOWER));
    return words;
}

bool has(const std::vector<std::string>& words, const std::string& w) {
    return std::find(words.begin(), words.end(), w) != words.end();
}

// Plays a move word as "position ... moves" does; false when refused.
bool play(Board960& b, const std::string& word) {
    MoveWord w;
    std::ostringstream out;
    return parse_move_word(word, w) && play_move(b.pos, b.storage, b.table, b.keys, w, out);
}

// The squares of the castling rooks of both colours, as text, a1 side first.
std::string rights_text(const Position& pos) {
    std::string text;
    const uint64_t rooks = castling_rooks(pos, WHITE) | castling_rooks(pos, BLACK);
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 7; file >= 0; --file)
            if (rooks & SQUARES.sq[square_index(rank, file)].mask)
                text += (text.empty() ? "" : " ") + square_text(SQUARES.sq[square_index(rank, file)]);
    return text;
}

const char* const CASTLING_ERROR = "error: enabling castling rights on this position !\n";

// ---- The castling field ----

struct FenCase {
    const char* fen;
    const char* rooks;    // the castling rooks read, as rights_text writes them
    bool error;           // the castling error line was printed
    const char* written;  // write_fen_960's castling field
};

const FenCase FEN_CASES[] = {
    // The standard start in either notation.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "a1 h1 a8 h8", false, "KQkq"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", "a1 h1 a8 h8", false, "KQkq"},
    // A start position whose rooks stand on inner files: K/Q find them.
    {"nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w KQkq - 0 1", "b1 g1 b8 g8", false, "KQkq"},
    {"nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w GBgb - 0 1", "b1 g1 b8 g8", false, "KQkq"},
    // Two rooks on a side: K is the outermost, a letter names the inner one,
    // which is written back as its letter.
    {"rr2k1rr/8/8/8/8/8/8/RR2K1RR w Kq - 0 1", "h1 a8", false, "Kq"},
    {"rr2k1rr/8/8/8/8/8/8/RR2K1RR w GBgb - 0 1", "b1 g1 b8 g8", false, "GBgb"},
    {"rr2k1rr/8/8/8/8/8/8/RR2K1RR w KBgq - 0 1", "b1 h1 a8 g8", false, "KBgq"},
    // Only some rights; '-' gives none.
    {"1rkr4/8/8/8/8/8/8/1RKR4 w Db - 0 1", "d1 b8", false, "Kq"},
    {"1rkr4/8/8/8/8/8/8/1RKR4 w - - 0 1", "", false, ""},
    // Letters that name nothing: no rook on that file, no rook on that side,
    // the king's own file, a king off its home rank, a character that is no
    // castling letter. The right is refused, the others are kept.
    {"1rkr4/8/8/8/8/8/8/1RKR4 w HD - 0 1", "d1", true, "K"},
    {"3k3r/8/8/8/8/8/8/4K3 w Kk - 0 1", "h8", true, "k"},
    {"r3k3/8/8/8/8/8/8/R3K3 w Cc - 0 1", "", true, ""},
    {"r3k2r/8/8/8/8/8/4K3/R6R w KQkq - 0 1", "a8 h8", true, "kq"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQx - 0 1", "a1 h1", true, "KQ"},
    // A piece that is no rook of that colour cannot castle.
    {"n3k2r/8/8/8/8/8/8/R3K2r w Aa - 0 1", "a1", true, "Q"},
};

TEST(Chess960Fen, CastlingFieldInXFenAndShredderFen) {
    auto b = make_board();
    for (const FenCase& c : FEN_CASES) {
        const std::string out = set(*b, c.fen);
        EXPECT_EQ(rights_text(b->pos), c.rooks) << c.fen;
        EXPECT_EQ(out.find(CASTLING_ERROR) != std::string::npos, c.error) << c.fen << "\n" << out;
        const std::string written = write_fen_960(b->pos);
        EXPECT_EQ(written.substr(written.rfind(' ') + 1), c.written) << c.fen;
        // What is written reads back as the same rights.
        const std::string again = set(*b, written);
        EXPECT_EQ(again, "") << written;
        EXPECT_EQ(rights_text(b->pos), c.rooks) << written;
    }
}

TEST(Chess960Fen, StandardReaderAndWriterAreUnchanged) {
    // Read the standard way, the letters of inner rooks mean nothing, and the
    // start position writes as it always did.
    TestEngine engine;
    set_position(*engine, "nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w GBgb - 0 1");
    EXPECT_EQ(write_fen(engine->position), "nrkbbnrq/pppppppp/8/8/8/8/PPPPPPPP/NRKBBNRQ w ");
    set_position(*engine, START_FEN);
    EXPECT_EQ(write_fen(engine->position), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
}

// ---- Perft, refereed by Stockfish (tools/chess960_referee.py) ----

struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    uint64_t nodes;
};

std::ostream& operator<<(std::ostream& out, const PerftCase& c) { return out << c.name << " depth " << c.depth; }

const PerftCase PERFT_CASES[] = {
#include "tests/chess960_perft_cases.inc"
};

class Chess960Perft : public ::testing::TestWithParam<PerftCase> {};

TEST_P(Chess960Perft, MatchesStockfish) {
    const PerftCase& c = GetParam();
    auto b = make_board();
    EXPECT_EQ(set(*b, c.fen), "") << c.fen;
    const uint64_t key = current_record(b->storage).key;
    EXPECT_EQ(perft(b->pos, b->storage, b->table, b->keys, c.depth), c.nodes) << c.fen;
    EXPECT_EQ(b->storage.ply, 0u);
    EXPECT_EQ(current_record(b->storage).key, key);
}

std::string perft_name(const ::testing::TestParamInfo<PerftCase>& info) { return info.param.name; }

// The checked build (CORVANE_CHECKS) keeps to counts below a million paths,
// as tests/test_perft.cpp explains; the larger ones show as not run there.
#ifdef CORVANE_CHECKS
std::vector<PerftCase> perft_cases(bool large) {
    std::vector<PerftCase> cases;
    for (const PerftCase& c : PERFT_CASES)
        if ((c.nodes > 1000000) == large) cases.push_back(c);
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Refereed, Chess960Perft, ::testing::ValuesIn(perft_cases(false)), perft_name);
INSTANTIATE_TEST_SUITE_P(DISABLED_Refereed, Chess960Perft, ::testing::ValuesIn(perft_cases(true)), perft_name);
#else
INSTANTIATE_TEST_SUITE_P(Refereed, Chess960Perft, ::testing::ValuesIn(PERFT_CASES), perft_name);
#endif

// ---- Castling moves ----

struct CastleCase {
    const char* what;
    const char* fen;
    const char* castle;     // the move word
    const char* after;      // write_fen_960 after it ("" when it must be refused)
};

const CastleCase CASTLE_CASES[] = {
    {"white kingside, the standard squares", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1",
     "r3k2r/8/8/8/8/8/8/R4RK1 b kq"},
    {"white queenside, the standard squares", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1",
     "r3k2r/8/8/8/8/8/8/2KR3R b kq"},
    {"black kingside", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8h8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ"},
    {"black queenside", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ"},
    {"inner rooks, kingside", "r1k1r3/4p3/8/8/8/8/4P3/R1K1R3 w EAea - 0 1", "c1e1",
     "r1k1r3/4p3/8/8/8/8/4P3/R4RK1 b kq"},
    {"a rook attacking the king's path", "r1k1r3/8/8/8/8/8/8/R1K1R3 w EAea - 0 1", "c1e1", ""},
    {"the king does not move", "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1h1", "1r4kr/8/8/8/8/8/8/1R3RK1 b kq"},
    {"the rook does not move", "3rk2r/3p4/8/8/8/8/3P4/3RK2R w KQkq - 0 1", "e1d1",
     "3rk2r/3p4/8/8/8/8/3P4/2KR3R b kq"},
    {"the king lands on the rook's square", "r3k1r1/6p1/8/8/8/8/6P1/R3K1R1 w GAga - 0 1", "e1g1",
     "r3k1r1/6p1/8/8/8/8/6P1/R4RK1 b kq"},
    {"the rook lands on the king's square", "r2k3r/8/8/8/8/8/8/R2K3R w HAha - 0 1", "d1a1",
     "r2k3r/8/8/8/8/8/8/2KR3R b kq"},
    {"king and rook exchange their squares", "1k6/8/8/8/8/8/8/2RK4 w Q - 0 1", "d1c1", "1k6/8/8/8/8/8/8/2KR4 b "},
    {"black, inner rooks", "1rkr4/3p4/8/8/8/8/3P4/1RKR4 b DBdb - 0 1", "c8d8",
     "1r3rk1/3p4/8/8/8/8/3P4/1RKR4 w KQ"},
    {"the rook's own path attacked is no matter", "1r6/8/8/8/8/k7/8/R3K3 w Q - 0 1", "e1a1",
     "1r6/8/8/8/8/k7/8/2KR4 b "},
    {"through check", "5r2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1", ""},
    {"out of check", "4r3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1a1", ""},
    {"into check", "6r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1", ""},
    {"through an occupied square on the king's path", "4k3/8/8/8/8/8/8/1R2KB1R w KQ - 0 1", "e1h1", ""},
    {"through an occupied square on the rook's path", "4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", "e1a1", ""},
    {"the king's target occupied", "4k3/8/8/8/8/8/8/1RN1K3 w Q - 0 1", "e1b1", ""},
    {"the rook's target occupied", "4k3/8/8/8/8/8/8/RK1N4 w Q - 0 1", "b1a1", ""},
    {"the rook's target holds the other rook", "1rkr4/8/8/8/8/8/8/1RKR4 b DBdb - 0 1", "c8b8", ""},
    {"a right that was never given", "r3k2r/8/8/8/8/8/8/R3K2R w Q - 0 1", "e1h1", ""},
    {"the standard king step is no castling here", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", ""},
};

TEST(Chess960Castling, MovesAndTheirRefusals) {
    auto b = make_board();
    for (const CastleCase& c : CASTLE_CASES) {
        EXPECT_EQ(set(*b, c.fen), "") << c.what;
        const bool listed = has(legal_words(*b), c.castle);
        const bool played = play(*b, c.castle);
        EXPECT_EQ(listed, played) << c.what;
        if (*c.after) {
            ASSERT_TRUE(played) << c.what;
            EXPECT_EQ(write_fen_960(b->pos), c.after) << c.what;
            EXPECT_EQ(current_record(b->storage).key, compute_key(b->keys, b->pos)) << c.what;
        } else {
            EXPECT_FALSE(played) << c.what;
        }
    }
}

TEST(Chess960Castling, ARookThatWouldShieldTheKingFromACheckGivesNoCastling) {
    // After the white rook takes on e8, the black king stands in check from
    // it; castling with the a8 rook would put that rook on d8, between them.
    auto b = make_board();
    set(*b, "rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1");
    ASSERT_TRUE(play(*b, "e1e8"));
    const std::vector<std::string> replies = legal_words(*b);
    EXPECT_FALSE(has(replies, "b8a8"));
    EXPECT_TRUE(has(replies, "b8b7"));
}

TEST(Chess960Castling, UnmakingRestoresTheBoardTheFlagsAndTheKey) {
    auto b = make_board();
    set(*b, "r1k1r3/8/8/8/8/8/8/R1K1R3 w EAea - 0 1");
    const std::string before = write_fen_960(b->pos);
    generate_moves(b->pos, b->table, b->storage);
    std::vector<const Move*> castles;
    for (const MoveEntry& e : current_list(b->storage))
        if (e.move->castle) castles.push_back(e.move);
    ASSERT_EQ(castles.size(), 2u);
    for (const Move* m : castles) {
        make_move(b->pos, b->storage, b->keys, m);
        EXPECT_EQ(position_problem(b->pos), "");
        EXPECT_EQ(castling_rooks(b->pos, WHITE), 0u) << move_text(*m);
        unmake_move(b->pos, b->storage, m);
        EXPECT_EQ(position_problem(b->pos), "");
        EXPECT_EQ(write_fen_960(b->pos), before) << move_text(*m);
    }
}

TEST(Chess960Castling, TheStandardTableStillCastlesTheStandardWay) {
    auto standard = make_board(CASTLING_STANDARD);
    set(*standard, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const std::vector<std::string> words = legal_words(*standard);
    EXPECT_TRUE(has(words, "e1g1"));
    EXPECT_TRUE(has(words, "e1c1"));
    EXPECT_FALSE(has(words, "e1h1"));
    EXPECT_EQ(standard->table.moves.size(), size_t(TOTAL_MOVES));
    auto chess960 = make_board();
    EXPECT_EQ(chess960->table.moves.size(), size_t(TOTAL_MOVES_960));
}

// ---- Rights and the key ----

struct RightsCase {
    const char* what;
    const char* fen;
    const char* moves;
    const char* rooks;  // the castling rooks after the moves
};

const RightsCase RIGHTS_CASES[] = {
    {"a rook leaving its square ends its right alone", "1rk2r2/pppppppp/8/8/8/8/8/1RK2R2 w FBfb - 0 1", "f1f5",
     "b1 b8 f8"},
    {"a rook coming back does not bring it back", "1rk2r2/pppppppp/8/8/8/8/8/1RK2R2 w FBfb - 0 1",
     "f1f5 a7a6 f5f1", "b1 b8 f8"},
    {"a rook taken on its square ends its right", "1rk2r2/ppppp1pp/8/8/8/8/8/1RK2R2 w FBfb - 0 1", "f1f8",
     "b1 b8"},
    {"the king moving ends both", "1rk2r2/pppppppp/8/8/8/8/8/1RK2R2 w FBfb - 0 1", "c1d1", "b8 f8"},
    {"castling ends both", "1rk2r2/pppppppp/8/8/8/8/8/1RK2R2 w FBfb - 0 1", "c1f1", "b8 f8"},
};

TEST(Chess960Keys, RightsEndPerRookSquareAndTheKeyFollows) {
    auto b = make_board();
    for (const RightsCase& c : RIGHTS_CASES) {
        set(*b, c.fen);
        std::istringstream words(c.moves);
        for (std::string w; words >> w;) ASSERT_TRUE(play(*b, w)) << c.what << " " << w;
        EXPECT_EQ(rights_text(b->pos), c.rooks) << c.what;
        EXPECT_EQ(current_record(b->storage).key, compute_key(b->keys, b->pos)) << c.what;
    }
}

TEST(Chess960Keys, EqualPositionsHaveEqualKeysAndRightsTellPositionsApart) {
    auto b = make_board();
    const char* start = "1rk2r2/pppppppp/8/8/8/8/PPPPPPPP/1RK2R2 w FBfb - 0 1";
    set(*b, start);
    for (const char* w : {"g2g3", "g7g6", "h2h3", "h7h6"}) ASSERT_TRUE(play(*b, w));
    const uint64_t one_order = current_record(b->storage).key;
    set(*b, start);
    for (const char* w : {"h2h3", "h7h6", "g2g3", "g7g6"}) ASSERT_TRUE(play(*b, w));
    EXPECT_EQ(current_record(b->storage).key, one_order);
    // The rook that went away and came back: the board of the FEN below, and
    // its key, with one right less; the key with that right differs.
    set(*b, start);
    for (const char* w : {"f1g1", "a7a6", "g1f1", "a6a5"}) ASSERT_TRUE(play(*b, w));
    const uint64_t played = current_record(b->storage).key;
    set(*b, "1rk2r2/1ppppppp/8/p7/8/8/PPPPPPPP/1RK2R2 w Bfb - 0 3");
    EXPECT_EQ(current_record(b->storage).key, played);
    set(*b, "1rk2r2/1ppppppp/8/p7/8/8/PPPPPPPP/1RK2R2 w FBfb - 0 3");
    EXPECT_NE(current_record(b->storage).key, played);
}

TEST(Chess960Keys, RandomGamesKeepTheKeyAsComputedFromScratch) {
    std::mt19937_64 rng(960);
    auto b = make_board();
    int castles = 0;
    for (const PerftCase& c : PERFT_CASES) {
        for (int game = 0; game < 4; ++game) {
            set(*b, c.fen);
            std::vector<const Move*> line;
            for (int ply = 0; ply < 40; ++ply) {
                const std::vector<const Move*> moves = legal(*b);
                if (moves.empty()) break;
                const Move* m = moves[rng() % moves.size()];
                castles += m->castle != nullptr;
                make_move(b->pos, b->storage, b->keys, m);
                line.push_back(m);
                ASSERT_EQ(current_record(b->storage).key, compute_key(b->keys, b->pos)) << c.fen << " " << move_text(*m);
                ASSERT_EQ(position_problem(b->pos), "");
            }
            // Unmade in turn, every position comes back with its key.
            while (!line.empty()) {
                unmake_move(b->pos, b->storage, line.back());
                line.pop_back();
                ASSERT_EQ(current_record(b->storage).key, compute_key(b->keys, b->pos)) << c.fen;
            }
            EXPECT_EQ(write_fen_960(b->pos), [&] {
                auto fresh = make_board();
                set(*fresh, c.fen);
                return write_fen_960(fresh->pos);
            }());
        }
    }
    // The games castled, so the castling path was walked too.
    EXPECT_GT(castles, 10);
}

// ---- One move asked about alone ----

// generates_move answers for every record of the table exactly what the
// generation says, through random games of both castling rules: a record of
// another piece's list, a blocked ray, a push onto a piece, a capture of an
// empty square, an en passant square of long ago and castling across a piece
// or with a moved rook are all refused.
TEST(GeneratesMove, AgreesWithTheGenerationOnEveryRecord) {
    struct Start {
        CastlingRules rules;
        const char* fen;
    };
    const Start starts[] = {
        {CASTLING_STANDARD, START_FEN},
        {CASTLING_STANDARD, KIWIPETE},
        {CASTLING_STANDARD, PERFT_POSITION_4},
        {CASTLING_STANDARD, "rnbqkbnr/1p1p1p1p/8/P1P1P1P1/1p1p1p1p/8/P1P1P1P1/RNBQKBNR w KQkq - 0 1"},
        {CASTLING_960, "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1"},
        {CASTLING_960, "1rkr4/pppppppp/8/8/8/8/PPPPPPPP/1RKR4 w DBdb - 0 1"},
        {CASTLING_960, "rr2k1rr/pppppppp/8/8/8/8/PPPPPPPP/RR2K1RR w GBgb - 0 1"},
    };
    std::mt19937 random(20270104);
    int positions = 0, listed = 0, castles = 0, en_passant = 0;
    for (const Start& start : starts) {
        auto b = make_board(start.rules);
        for (int game = 0; game < 6; ++game) {
            ASSERT_EQ(set(*b, start.fen), "") << start.fen;
            for (int ply = 0; ply < 120; ++ply) {
                generate_moves(b->pos, b->table, b->storage);
                ASSERT_EQ(b->storage.king_capture_flag, 0);
                std::vector<const Move*> generated;
                for (const MoveEntry& e : current_list(b->storage)) generated.push_back(e.move);
                for (const Move& record : b->table.moves) {
                    const bool in_list = std::find(generated.begin(), generated.end(), &record) != generated.end();
                    ASSERT_EQ(generates_move(b->pos, b->table, b->storage, &record), in_list)
                        << start.fen << " game " << game << " ply " << ply << " " << move_text(record)
                        << " promotion " << record.promotion;
                    listed += in_list;
                    castles += in_list && record.castle;
                    en_passant += in_list && record.en_passant_victim;
                }
                ++positions;
                const std::vector<const Move*> moves = legal(*b);
                if (moves.empty()) break;
                make_move(b->pos, b->storage, b->keys, moves[random() % moves.size()]);
            }
        }
    }
    auto b = make_board();
    ASSERT_EQ(set(*b, START_FEN), "");
    EXPECT_FALSE(generates_move(b->pos, b->table, b->storage, nullptr));
    // Every kind of move was listed often enough for the agreement to count.
    EXPECT_GT(positions, 3000);
    EXPECT_GT(listed, 100000);
    EXPECT_GT(castles, 200);
    EXPECT_GT(en_passant, 20);
}

TEST(Chess960Keys, StandardKeysLeaveTheRightsOut) {
    auto b = make_board(CASTLING_STANDARD);
    set(*b, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const uint64_t with_rights = current_record(b->storage).key;
    set(*b, "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
    EXPECT_EQ(current_record(b->storage).key, with_rights);
}

}  // namespace
