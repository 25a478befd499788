// The training data's record and games in process: the 32-byte record gives
// back the position it was made from (en passant, castling of both rule sets,
// boards full of promoted pieces) and refuses bytes no position makes; the
// generator keeps only the positions it should, adjudicates as the field
// does, and scores from White's side.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tools/datagen/datagen.h"
#include "tools/datagen/record.h"

using namespace strong;

namespace {

// The FEN's two counters (fields 5 and 6), or 0 and 1.
void counters(const std::string& fen, int& halfmove, int& fullmove) {
    std::istringstream in(fen);
    std::string field;
    for (int i = 0; i < 4; ++i) in >> field;
    halfmove = 0;
    fullmove = 1;
    in >> halfmove >> fullmove;
}

struct Board {
    TestStrong engine;
    CastlingRules rules = CASTLING_STANDARD;
    explicit Board(CastlingRules r = CASTLING_STANDARD) : rules(r) { set_chess960(*engine, r == CASTLING_960); }
    void set(const std::string& fen) {
        set_position(engine->game.position, engine->game.storage, engine->shared.keys, fen, engine.out, rules);
    }
    std::vector<const Move*> legal() {
        return legal_moves(engine->game.position, engine->game.storage, engine->shared.move_lists, engine->shared.keys);
    }
    // The board as a record, with the FEN's counters.
    DataRecord record(const std::string& fen) {
        set(fen);
        int halfmove = 0, fullmove = 1;
        counters(fen, halfmove, fullmove);
        DataRecord r;
        EXPECT_TRUE(record_of(engine->game.position, legal(), rules == CASTLING_960, halfmove, fullmove, r)) << fen;
        return r;
    }
    const Move* move(const std::string& text) {
        for (const Move* m : legal())
            if (move_text(*m, PROMOTION_LOWER) == text) return m;
        return nullptr;
    }
};

std::vector<uint8_t> packed(const DataRecord& r) {
    std::vector<uint8_t> bytes(RECORD_BYTES);
    pack_record(r, bytes.data());
    return bytes;
}

// FENs as the record writes them back: every field canonical (an en passant
// square only where a pawn can take, castling KQkq or the rooks' files).
const char* const STANDARD_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",    // exf6 or exd6? only f6 just passed
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",     // Black takes en passant
    "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 5 40",
    "r3k2r/8/8/8/8/8/8/R3K2R b Qk - 17 41",
    "r3k2r/8/8/8/8/8/8/R3K2R b - - 99 120",
    "QQ6/8/7k/8/8/8/6qq/3K4 b - - 3 70",                                 // promoted queens
    "NN2k3/8/8/8/8/8/8/2bbK3 w - - 0 61",                                // under-promotions
    "8/P1P3k1/8/8/8/8/1p3p1K/8 w - - 0 50",                              // pawns about to promote
    "4k3/8/8/8/8/8/8/4K3 w - - 0 65535",
};
// Chess960: the rooks' files name the rights, inner ones and single ones too.
const char* const CHESS960_FENS[] = {
    "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
    "1r2k1r1/8/8/8/8/8/8/R3KR2 w Fb - 0 1",
    "rk4r1/8/8/8/8/8/8/RK4R1 b GAg - 4 9",
    "2r1kr2/pp4pp/8/8/8/8/PP4PP/2R1KR2 w FCfc - 0 12",
};

void expect_round_trip(Board& board, const std::string& fen) {
    const DataRecord made = board.record(fen);
    const std::vector<uint8_t> bytes = packed(made);
    DataRecord back;
    std::string error;
    ASSERT_TRUE(unpack_record(bytes.data(), back, error)) << fen << ": " << error;
    EXPECT_EQ(record_fen(back), fen);
    // The text read back into the engine gives the same bytes.
    EXPECT_EQ(packed(board.record(record_fen(back))), bytes) << fen;
}

TEST(DatagenRecord, PackedPositionsComeBackAsTheirFen) {
    Board board;
    for (const char* fen : STANDARD_FENS) expect_round_trip(board, fen);
    Board chess960(CASTLING_960);
    for (const char* fen : CHESS960_FENS) expect_round_trip(chess960, fen);
}

// The en passant field of a FEN says a pawn just pushed two squares; the
// record keeps it only when a pawn can take, so that the position has one
// record whichever way a FEN wrote it.
TEST(DatagenRecord, EnPassantOnlyWhereAPawnCanTake) {
    Board board;
    const DataRecord none = board.record("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    EXPECT_EQ(none.ep_square, RECORD_NO_EP);
    EXPECT_EQ(record_fen(none), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
    // A pawn beside, but pinned to its king: no legal capture.
    const DataRecord pinned = board.record("4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1");
    EXPECT_EQ(pinned.ep_square, RECORD_NO_EP);
    const DataRecord taken = board.record("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_EQ(record_fen(taken), "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
}

// A king that castled stands off e1 with its moved flag still clear: the
// standard game's rights are the corners', so the unmoved h1 rook has none.
TEST(DatagenRecord, CastledKingLeavesNoRightBehind) {
    Board board;
    board.set("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_NE(board.move("e1c1"), nullptr);
    play_move(board.engine->game.position, board.engine->game.storage, board.engine->shared.move_lists, board.engine->shared.keys,
              word_of(*board.move("e1c1")), board.engine.out);
    DataRecord r;
    ASSERT_TRUE(record_of(board.engine->game.position, board.legal(), false, 1, 1, r));
    EXPECT_EQ(record_fen(r), "r3k2r/8/8/8/8/8/8/2KR3R b kq - 1 1");
}

TEST(DatagenRecord, ScoreResultAndCountersKeepTheirRanges) {
    Board board;
    DataRecord r = board.record("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    for (int score : {-32000, -1, 0, 1, 32000}) {
        for (int result : {RESULT_BLACK_WIN, RESULT_DRAW, RESULT_WHITE_WIN}) {
            r.score = score;
            r.result = result;
            r.halfmove = 255;
            r.fullmove = 65535;
            DataRecord back;
            std::string error;
            ASSERT_TRUE(unpack_record(packed(r).data(), back, error)) << error;
            EXPECT_EQ(back.score, score);
            EXPECT_EQ(back.result, result);
            EXPECT_EQ(back.halfmove, 255);
            EXPECT_EQ(back.fullmove, 65535);
        }
    }
    r.score = -123;
    r.result = RESULT_BLACK_WIN;
    EXPECT_EQ(record_text(r), "4k3/8/8/8/8/8/8/4K3 w - - 255 65535 | -123 | 0");
    r.result = RESULT_DRAW;
    EXPECT_EQ(record_text(r), "4k3/8/8/8/8/8/8/4K3 w - - 255 65535 | -123 | 0.5");
}

// Many positions met along random games (promotions, castling rights lost
// on the way, en passant): each one's record, unpacked and read back, packs
// to the same bytes and is the same board.
TEST(DatagenRecord, RandomGamePositionsSurviveTheRoundTrip) {
    Board board;
    int checked = 0;
    for (const std::string& fen : random_game_fens(11, 8, 60)) {
        const DataRecord made = board.record(fen);
        const std::string board_fen = write_fen(board.engine->game.position);
        DataRecord back;
        std::string error;
        ASSERT_TRUE(unpack_record(packed(made).data(), back, error)) << fen << ": " << error;
        EXPECT_EQ(packed(board.record(record_fen(back))), packed(made)) << fen;
        EXPECT_EQ(write_fen(board.engine->game.position), board_fen) << fen;
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

void set_nibble(std::vector<uint8_t>& b, int n, int value) {
    uint8_t& byte = b[size_t(8 + n / 2)];
    byte = uint8_t(n % 2 ? (byte & 0x0F) | value << 4 : (byte & 0xF0) | value);
}

// Bytes that no position packs into, each refused with its reason. The
// initial position's pieces in the record's order: a1 rook (n = 0), b1
// knight, c1 bishop, d1 queen, e1 king, ..., a2..h2 pawns (8..15), a7..h7
// (16..23), a8 rook (24), ..., e8 king (28).
TEST(DatagenRecord, RefusesBytesNoPositionMakes) {
    using Bytes = std::vector<uint8_t>;
    struct Corruption {
        const char* fen;
        void (*corrupt)(Bytes&);
        const char* reason;
    };
    const char* const kings = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
    const Corruption cases[] = {
        {START_FEN, [](Bytes& b) { b[3] = 0x01; }, "33 pieces, more than 32"},
        {START_FEN, [](Bytes& b) { set_nibble(b, 0, 7); }, "piece code 7"},
        {kings, [](Bytes& b) { b[9] = 0x01; }, "a piece nibble past the last piece"},
        {START_FEN, [](Bytes& b) { set_nibble(b, 3, RECORD_KING); }, "not one king a side"},
        {START_FEN, [](Bytes& b) { set_nibble(b, 28, RECORD_BLACK | RECORD_QUEEN); }, "not one king a side"},
        {START_FEN, [](Bytes& b) { set_nibble(b, 1, RECORD_PAWN); }, "a pawn on b1"},
        {START_FEN, [](Bytes& b) { set_nibble(b, 24, RECORD_BLACK | RECORD_PAWN); }, "a pawn on a8"},
        {START_FEN, [](Bytes& b) { b[24] = 65; }, "en passant field 65"},
        {START_FEN, [](Bytes& b) { b[24] = 16; }, "en passant square a3 is on the wrong rank for the side to move"},
        {STANDARD_FENS[2], [](Bytes& b) { b[24] = 44; }, "en passant square e6 has no pawn that just passed it"},
        {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", [](Bytes& b) { b[24] = 43; },
         "en passant square d6 has no pawn beside to take"},
        {START_FEN, [](Bytes& b) { b[26] = b[27] = 0; }, "fullmove number 0"},
        {START_FEN, [](Bytes& b) { b[30] = 3; }, "result 3"},
        {START_FEN, [](Bytes& b) { b[31] = 2; }, "reserved flag bits set"},
        {START_FEN, [](Bytes& b) { set_nibble(b, 1, RECORD_CASTLING_ROOK); },
         "White's castling rook on b1 is not a standard castling right (king and rook off e and a/h)"},
        {START_FEN, [](Bytes& b) { set_nibble(b, 8, RECORD_CASTLING_ROOK); }, "White's castling rook on a2 is off its home rank"},
        {"4k3/8/8/8/8/8/4K3/R7 w - - 0 1", [](Bytes& b) { set_nibble(b, 0, RECORD_CASTLING_ROOK); },
         "White's castling rook on a1 has no king on its home rank"},
        {"4k3/8/8/8/8/8/8/RR2K3 w - - 0 1",
         [](Bytes& b) {
             set_nibble(b, 0, RECORD_CASTLING_ROOK);
             set_nibble(b, 1, RECORD_CASTLING_ROOK);
             b[31] = RECORD_FLAG_960;
         },
         "White has two castling rooks on one side of its king"},
    };
    Board board;
    for (const Corruption& c : cases) {
        Bytes bytes = packed(board.record(c.fen));
        DataRecord r;
        std::string error;
        ASSERT_TRUE(unpack_record(bytes.data(), r, error)) << c.fen << ": " << error;
        c.corrupt(bytes);
        EXPECT_FALSE(unpack_record(bytes.data(), r, error)) << c.reason;
        EXPECT_EQ(error, c.reason);
    }
}

// A file that is not whole records is refused at open; a record that does
// not unpack stops the reader, naming it.
TEST(DatagenRecord, ReaderRefusesCutAndCorruptFiles) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    Board board;
    std::string bytes;
    for (const char* fen : STANDARD_FENS) {
        const std::vector<uint8_t> b = packed(board.record(fen));
        bytes.append(b.begin(), b.end());
    }
    RecordReader reader;
    std::string error;
    ASSERT_TRUE(open_records(reader, scratch.write("good.bin", bytes), error)) << error;
    EXPECT_EQ(reader.count, std::size(STANDARD_FENS));
    DataRecord r;
    for (const char* fen : STANDARD_FENS) {
        ASSERT_TRUE(next_record(reader, r, error)) << error;
        EXPECT_EQ(record_fen(r), fen);
    }
    EXPECT_FALSE(next_record(reader, r, error));
    EXPECT_EQ(error, "");
    close_records(reader);

    const std::string cut = scratch.write("cut.bin", bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(open_records(reader, cut, error));
    EXPECT_EQ(error, cut + ": " + std::to_string(bytes.size() - 1) + " bytes, not a whole number of 32-byte records");

    std::string corrupt = bytes;
    corrupt[RECORD_BYTES + 30] = 7;  // record 1's result
    const std::string bad = scratch.write("bad.bin", corrupt);
    ASSERT_TRUE(open_records(reader, bad, error)) << error;
    EXPECT_TRUE(next_record(reader, r, error)) << error;
    EXPECT_FALSE(next_record(reader, r, error));
    EXPECT_EQ(error, bad + ": record 1: result 7");
    close_records(reader);
    EXPECT_FALSE(open_records(reader, scratch.file("none.bin"), error));
}

// ---- Which positions are kept ----

TEST(DatagenFilter, KeepsQuietPositionsWithEvaluationScores) {
    struct Case {
        const char* fen;
        const char* best;
        int32_t score;
        bool keep;
        bool chess960;
    };
    const Case cases[] = {
        {START_FEN, "g1f3", 30, true, false},
        {START_FEN, "g1f3", TB_BAND - 1, true, false},       // the largest evaluation
        {START_FEN, "g1f3", -(TB_BAND - 1), true, false},
        {START_FEN, "g1f3", MATE_SCORE - 5, false, false},          // a mate found
        {START_FEN, "g1f3", -(MATE_SCORE - 8), false, false},       // a mate against
        {START_FEN, "g1f3", TB_WIN_SCORE - 20, false, false},      // a table win
        {START_FEN, "g1f3", -(TB_WIN_SCORE - 3), false, false},    // a table loss
        {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", "d1d5", 900, false, false},  // a capture
        {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", "d1d2", -900, true, false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100, false, false},  // en passant
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5e6", 100, true, false},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 900, false, false},   // a promotion
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", 300, false, false},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1d1", -500, false, false},  // in check
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 0, true, false},  // castling
        {"r3k2r/8/8/8/8/8/8/R3KR2 w Fha - 0 1", "e1f1", 0, true, true},   // the king onto its rook
    };
    for (const Case& c : cases) {
        Board board(c.chess960 ? CASTLING_960 : CASTLING_STANDARD);
        board.set(c.fen);
        const Move* best = board.move(c.best);
        ASSERT_NE(best, nullptr) << c.fen << ' ' << c.best;
        const bool check = in_check(board.engine->game.position, board.engine->shared.move_lists);
        EXPECT_EQ(keep_position(board.engine->game.position, check, best, c.score), c.keep)
            << c.fen << ' ' << c.best << ' ' << c.score;
    }
}

// ---- Adjudication ----

// Scores (White's view) one ply after another from a move number on: the
// ply at which the game is first adjudicated, and to what (-1: never).
TEST(DatagenAdjudication, WinsNeedBothSidesAgreeingAndDrawsALongLevelRunLate) {
    struct Case {
        const char* what;
        std::vector<int32_t> scores;
        int first_move;
        int at_ply;
        int result;
    };
    auto repeat = [](std::vector<int32_t> part, int times) {
        std::vector<int32_t> all;
        for (int i = 0; i < times; ++i) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    auto join = [](std::vector<int32_t> a, const std::vector<int32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"eight plies for White", repeat({1000}, 8), 10, 7, RESULT_WHITE_WIN},
        {"seven are not enough", repeat({1000}, 7), 10, -1, -1},
        {"eight plies for Black", repeat({-1200}, 9), 10, 7, RESULT_BLACK_WIN},
        {"a ply below the margin starts again", join(join(repeat({1000}, 7), {999}), repeat({1000}, 8)), 10, 15,
         RESULT_WHITE_WIN},
        {"the sides disagreeing", repeat({1000, -1000}, 10), 10, -1, -1},
        {"a mate score counts as large", join(repeat({1000}, 7), {MATE_SCORE - 3}), 10, 7, RESULT_WHITE_WIN},
        {"sixteen level plies from move 40", repeat({10, -10}, 8), 40, 15, RESULT_DRAW},
        {"fifteen are not enough", repeat({0}, 15), 40, -1, -1},
        {"a level run before move 40 waits for it", repeat({0}, 41), 20, 40, RESULT_DRAW},
        {"11 cp breaks the run", join(join(repeat({0}, 15), {11}), repeat({0}, 16)), 50, 31, RESULT_DRAW},
    };
    DatagenOptions options;
    for (const Case& c : cases) {
        Adjudication state;
        int at = -1, result = -1;
        for (size_t ply = 0; ply < c.scores.size() && at < 0; ++ply) {
            const int fullmove = c.first_move + int(ply) / 2;
            result = adjudicate(state, options, c.scores[ply], fullmove);
            if (result >= 0) at = int(ply);
        }
        EXPECT_EQ(at, c.at_ply) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

// ---- Chess960 arrays ----

TEST(DatagenChess960, ArraysAreTheNumberedOnes) {
    EXPECT_EQ(chess960_rank(518), "RNBQKBNR");  // the standard array's number
    EXPECT_EQ(chess960_rank(0), "BBQNNRKR");
    EXPECT_EQ(chess960_rank(959), "RKRNNQBB");
    std::set<std::string> seen;
    for (int n = 0; n < 960; ++n) {
        const std::string rank = chess960_rank(n);
        seen.insert(rank);
        const size_t b1 = rank.find('B'), b2 = rank.rfind('B');
        const size_t r1 = rank.find('R'), r2 = rank.rfind('R'), k = rank.find('K');
        EXPECT_EQ((b1 + b2) % 2, 1u) << n << ' ' << rank;  // bishops on both colours
        EXPECT_TRUE(r1 < k && k < r2) << n << ' ' << rank;
        std::string sorted = rank;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, "BBKNNQRR") << n;
    }
    EXPECT_EQ(seen.size(), 960u);
    // The array's FEN is the engine's under Chess960's rules, with every right.
    Board board(CASTLING_960);
    board.set(chess960_fen(0));
    EXPECT_EQ(write_fen_960(board.engine->game.position), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq");
    EXPECT_EQ(perft(board.engine->game.position, board.engine->game.storage, board.engine->shared.move_lists, board.engine->shared.keys, 2),
              400u);
}

// ---- Games ----

DatagenOptions quick_options() {
    DatagenOptions o;
    o.nodes = 300;
    o.nodes_spread = 20;
    o.start_check_nodes = 300;
    return o;
}

// Plays a game from the FEN with its counters.
GameData game_from(Board& board, const std::string& fen, const DatagenOptions& options, uint64_t seed = 1) {
    board.set(fen);
    int halfmove = 0, fullmove = 1;
    counters(fen, halfmove, fullmove);
    std::mt19937_64 rng(seed);
    return play_from(*board.engine, options, rng, halfmove, fullmove);
}

// Every kept position: its side to move not in check, its score no mate or
// table result, its result the game's.
void expect_kept_positions_sound(const GameData& game) {
    Board reader;
    for (const DataRecord& r : game.records) {
        reader.set(record_fen(r));
        EXPECT_FALSE(in_check(reader.engine->game.position, reader.engine->shared.move_lists)) << record_fen(r);
        EXPECT_LT(std::abs(r.score), TB_CP - 1000) << record_fen(r);
        EXPECT_EQ(r.result, game.result);
    }
}

// Black to move a queen down: the score is White's, so it is high though the
// side to move is lost; the counters go on from the FEN's.
TEST(DatagenGame, ScoresAreWhitesAndCountersTheGames) {
    Board board;
    const GameData game =
        game_from(board, "rnb1kbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 7 30", quick_options());
    ASSERT_GE(game.records.size(), 2u);
    const DataRecord& first = game.records[0];
    EXPECT_TRUE(first.black_to_move);
    EXPECT_EQ(first.halfmove, 7);
    EXPECT_EQ(first.fullmove, 30);
    EXPECT_GT(first.score, 400);
    EXPECT_GT(game.records[1].score, 400);
    EXPECT_NE(game.result, RESULT_BLACK_WIN);
    expect_kept_positions_sound(game);
    // Ply by ply, the counters move on as the moves say.
    for (size_t i = 1; i < game.records.size(); ++i) {
        const DataRecord& a = game.records[i - 1];
        const DataRecord& b = game.records[i];
        EXPECT_GE(b.fullmove * 2 + b.black_to_move, a.fullmove * 2 + a.black_to_move + 1);
    }
}

// Where the game is over before any search: the ending, the result, and no
// position kept.
TEST(DatagenGame, NaturalEndsAreScoredByTheRules) {
    struct Case {
        const char* fen;
        int ending;
        int result;
    };
    const Case cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", ENDING_MATE, RESULT_WHITE_WIN},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", ENDING_STALEMATE, RESULT_DRAW},
        {"8/8/4k3/8/8/3NK3/8/8 w - - 0 1", ENDING_MATERIAL, RESULT_DRAW},
        {"8/8/4k3/8/8/3BK3/8/8 b - - 0 1", ENDING_MATERIAL, RESULT_DRAW},
        {"8/8/4k3/8/8/3RK3/8/8 w - - 100 80", ENDING_FIFTY, RESULT_DRAW},
    };
    for (const Case& c : cases) {
        Board board;
        const GameData game = game_from(board, c.fen, quick_options());
        EXPECT_STREQ(ending_name(game.ending), ending_name(c.ending)) << c.fen;
        EXPECT_EQ(game.result, c.result) << c.fen;
        EXPECT_TRUE(game.records.empty()) << c.fen;
    }
    // A game longer than the limit is called a draw.
    DatagenOptions short_games = quick_options();
    short_games.max_plies = 6;
    Board board;
    const GameData game = game_from(board, START_FEN, short_games);
    EXPECT_STREQ(ending_name(game.ending), "length");
    EXPECT_EQ(game.plies, 6);
    EXPECT_FALSE(game.records.empty());
    EXPECT_LE(game.records.size(), 6u);
}

// Without tables a queen against a bare king is won on the board or by the
// scores (once the search sees the mate: the queen alone scores below the
// margin), and its mate scores are never kept.
TEST(DatagenGame, WonGamesEndByMateOrByTheScores) {
    Board board;
    DatagenOptions options = quick_options();
    options.nodes = 5000;
    const GameData game = game_from(board, "8/8/8/4k3/8/8/8/KQ6 w - - 0 1", options);
    EXPECT_EQ(game.result, RESULT_WHITE_WIN);
    EXPECT_TRUE(game.ending == ENDING_MATE || game.ending == ENDING_WIN_SCORE) << ending_name(game.ending);
    expect_kept_positions_sound(game);
}

std::string syzygy_folder() { return std::string(CORVANE_SOURCE_DIR) + "/../shared/syzygy"; }

// With tables loaded, a position in them is decided there as soon as a
// capture (or the FEN) brings the game into them.
TEST(DatagenGame, TablebasesDecideWhereTheyAreLoaded) {
    if (!tb_supported() || !std::ifstream(syzygy_folder() + "/KQvK.rtbw"))
        GTEST_SKIP() << "no 3-4 men tables at " << syzygy_folder();
    Board board;
    std::ostringstream log;
    board.engine->shared.tb.path = syzygy_folder();
    board.engine->shared.tb.men = tb_load(syzygy_folder(), log);
    ASSERT_GE(board.engine->shared.tb.men, 4) << log.str();
    struct Case {
        const char* fen;
        int result;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/KQ6 w - - 0 1", RESULT_WHITE_WIN},
        {"8/8/8/4K3/8/8/8/kq6 b - - 0 1", RESULT_BLACK_WIN},
        {"8/8/8/4K3/8/8/8/kq6 w - - 0 1", RESULT_BLACK_WIN},
        {"8/8/3n4/4k3/8/8/3N4/4K3 w - - 0 1", RESULT_DRAW},
    };
    for (const auto& c : cases) {
        const GameData game = game_from(board, c.fen, quick_options());
        EXPECT_STREQ(ending_name(game.ending), "tablebase") << c.fen;
        EXPECT_EQ(game.result, c.result) << c.fen;
        EXPECT_TRUE(game.records.empty()) << c.fen;
    }
    // Five men: the game is played until a capture brings it to four.
    const GameData game = game_from(board, "8/8/3n4/4k3/8/8/Q2N4/4K3 w - - 0 1", quick_options());
    EXPECT_FALSE(game.records.empty());
    EXPECT_EQ(game.result, RESULT_WHITE_WIN);
    expect_kept_positions_sound(game);
}

const char* const BOOK = "[Event \"a\"]\n\n1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 *\n\n"
                         "[Event \"b\"]\n\n1.d4 d5 2.c4 e6 3.Nc3 Nf6 *\n\n"
                         "[Event \"c\"]\n\n1.c4 e5 2.Nc3 Nf6 3.g3 d5 *\n";

// A game is the same whatever the worker played before it; its kept
// positions all come after the book line and its random plies.
TEST(DatagenGame, GamesDependOnTheirNumberAloneAndStartAfterTheBook) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    OpeningBook book;
    std::string error;
    ASSERT_TRUE(read_book(scratch.write("book.pgn", BOOK), book, error)) << error;
    DatagenOptions options = quick_options();
    options.min_random_plies = options.max_random_plies = 3;
    Board board;
    auto bytes_of = [](const GameData& game) {
        std::vector<uint8_t> all;
        for (const DataRecord& r : game.records) {
            const std::vector<uint8_t> b = packed(r);
            all.insert(all.end(), b.begin(), b.end());
        }
        return all;
    };
    const GameData first = datagen_game(*board.engine, book, options, 7, 3);
    const GameData other = datagen_game(*board.engine, book, options, 7, 4);
    const GameData again = datagen_game(*board.engine, book, options, 7, 3);
    ASSERT_FALSE(first.records.empty());
    EXPECT_EQ(bytes_of(again), bytes_of(first));
    EXPECT_EQ(again.result, first.result);
    EXPECT_NE(bytes_of(other), bytes_of(first));
    Board fresh;
    EXPECT_EQ(bytes_of(datagen_game(*fresh.engine, book, options, 7, 3)), bytes_of(first));
    // Six book plies and three random ones: the first position kept is ply 9
    // or later (White's move 5 is ply 8, Black's ply 9).
    for (const GameData* game : {&first, &other}) {
        const DataRecord& r = game->records.front();
        EXPECT_GE(2 * (r.fullmove - 1) + r.black_to_move, 9) << record_fen(r);
    }
}

// A start that its check finds lost for one side is drawn again, and a game
// whose every start is lost is given up without a position.
TEST(DatagenGame, LopsidedStartsAreDrawnAgainOrGivenUp) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    OpeningBook book;
    std::string error;
    ASSERT_TRUE(read_book(scratch.write("book.pgn", "1.e4 e5 2.Nf3 Qh4 3.Nxh4 *\n"), book, error)) << error;
    DatagenOptions options = quick_options();
    options.min_random_plies = options.max_random_plies = 0;
    options.start_tries = 3;
    Board board;
    const GameData lost = datagen_game(*board.engine, book, options, 1, 0);
    EXPECT_STREQ(ending_name(lost.ending), "no-start");
    EXPECT_EQ(lost.start_tries, 3);
    EXPECT_TRUE(lost.records.empty());
    // With the margin wide enough the same start is played.
    options.start_max_cp = 3000;
    const GameData played = datagen_game(*board.engine, book, options, 1, 0);
    EXPECT_EQ(played.start_tries, 1);
    EXPECT_FALSE(played.records.empty());
}

// Chess960 games: their records carry the flag and rights by rook file, and
// read back under Chess960's rules as the same boards.
TEST(DatagenGame, Chess960GamesKeepTheirCastlingRights) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    OpeningBook book;
    std::string error;
    ASSERT_TRUE(read_book(scratch.write("book.pgn", BOOK), book, error)) << error;
    DatagenOptions options = quick_options();
    options.chess960_percent = 100;
    options.max_plies = 40;
    Board board;
    Board reader(CASTLING_960);
    int with_rights = 0;
    for (uint64_t g = 0; g < 4; ++g) {
        const GameData game = datagen_game(*board.engine, book, options, 2, g);
        EXPECT_TRUE(game.chess960);
        for (const DataRecord& r : game.records) {
            EXPECT_TRUE(r.chess960);
            const std::string fen = record_fen(r);
            EXPECT_EQ(packed(reader.record(fen)), packed([&] {
                          DataRecord same = r;
                          same.score = 0;
                          same.result = RESULT_DRAW;
                          return same;
                      }()))
                << fen;
            with_rights += fen.find(" w - ") == std::string::npos && fen.find(" b - ") == std::string::npos;
        }
    }
    EXPECT_GT(with_rights, 0);
}

}  // namespace
