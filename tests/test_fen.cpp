// Reading FEN texts (lenient, with exactly two error lines) and writing the
// shortened FEN of the "info" report.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "tests/support.h"

namespace {

const char* const CASTLING_ERROR = "error: enabling castling rights on this position !\n";
const char* const EN_PASSANT_ERROR = "error: pawn double moved on previous move was illegal\n";

uint64_t rank_mask(int rank) { return uint64_t(0xFF) << (8 * rank); }

// Every text is read twice: by the position layer's reader alone and into the
// engine as a new game record. Both must see the same position, lines and en
// passant pawn; the record adds the key and the restart of the game.
struct Fen : ::testing::Test {
    TestEngine engine;
    std::unique_ptr<Position> alone{new Position()};
    Position& pos() { return engine->position; }
    const PlyRecord& record0() { return engine->storage.records[0]; }
    std::string read(const std::string& text) {
        std::ostringstream alone_out;
        init_position(*alone);
        const Square* en_passant = read_fen(*alone, text, alone_out);
        engine.take_output();
        set_position(*engine, text);
        const std::string out = engine.take_output();
        EXPECT_EQ(alone_out.str(), out) << text;
        EXPECT_EQ(write_fen(*alone), write_fen(pos())) << text;
        EXPECT_EQ(en_passant, record0().en_passant) << text;
        return out;
    }
    const Piece* at(int rank, int file) { return pos().board[square_index(rank, file)].piece; }
};

TEST_F(Fen, StartPosition) {
    EXPECT_EQ(read(START_FEN), "");
    EXPECT_EQ(pos().piece_count, 32);
    EXPECT_EQ(pos().side_to_move, WHITE);
    EXPECT_EQ(pos().own_occupancy, rank_mask(0) | rank_mask(1));
    EXPECT_EQ(pos().opponent_occupancy, rank_mask(6) | rank_mask(7));
    for (int kind : {KINGSIDE, QUEENSIDE})
        for (int colour : {WHITE, BLACK}) EXPECT_TRUE(can_castle(pos(), kind, colour));
    EXPECT_EQ(record0().en_passant, nullptr);
    EXPECT_EQ(record0().key, compute_key(engine->keys, pos()));
    EXPECT_EQ(engine->storage.ply, 0u);
    // Placement order is FEN order: a8 first, h1 last.
    EXPECT_EQ(pos().pieces[0]->square->mask, SQUARES.sq[SQ_A8].mask);
    EXPECT_EQ(pos().pieces[31]->square->mask, SQUARES.sq[SQ_H1].mask);
    EXPECT_EQ(write_fen(pos()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
}

TEST_F(Fen, EnPassantPawnOfTheSideThatJustMoved) {
    EXPECT_EQ(read("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"), "");
    EXPECT_EQ(pos().side_to_move, BLACK);
    EXPECT_EQ(pos().own_occupancy, rank_mask(6) | rank_mask(7));
    ASSERT_NE(record0().en_passant, nullptr);
    EXPECT_EQ(square_text(*record0().en_passant), "e4");  // the pawn, not the square behind

    // Black pawn on d5 with White to move.
    EXPECT_EQ(read("rnbqkbnr/ppp1pppp/8/3p4/8/8/PPPPPPPP/RNBQKBNR w KQkq d6 0 2"), "");
    ASSERT_NE(record0().en_passant, nullptr);
    EXPECT_EQ(square_text(*record0().en_passant), "d5");
}

TEST_F(Fen, EnPassantErrors) {
    struct Case { const char* fen; const char* output; };
    const Case cases[] = {
        // White to move but no black pawn on e5.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1", EN_PASSANT_ERROR},
        // The square the pawn passed over is occupied.
        {"4k3/8/8/8/4P3/4N3/8/4K3 b - e3", EN_PASSANT_ERROR},
        // A pawn of the side to move is not a victim.
        {"4k3/8/8/8/4p3/8/8/4K3 b - e3", EN_PASSANT_ERROR},
        // Letters outside a..h, digits and an empty field: silently none.
        {"4k3/8/8/8/4P3/8/8/4K3 b - i3", ""},
        {"4k3/8/8/8/4P3/8/8/4K3 b - 3", ""},
        {"4k3/8/8/8/4P3/8/8/4K3 b -", ""},
        // Only the file is read.
        {"4k3/8/8/8/4P3/8/8/4K3 b - e9", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        read("4k3/8/8/8/4P3/8/8/4K3 b - e3");
        ASSERT_NE(record0().en_passant, nullptr);  // a new FEN replaces the square
        EXPECT_EQ(read(c.fen), c.output);
        if (std::string(c.fen).find("e9") != std::string::npos) {
            ASSERT_NE(record0().en_passant, nullptr);
            EXPECT_EQ(square_text(*record0().en_passant), "e4");
        } else {
            EXPECT_EQ(record0().en_passant, nullptr);
        }
    }
}

TEST_F(Fen, FieldsBeyondFourAreNotRead) {
    read("r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1");
    const std::string six = write_fen(pos());
    const uint64_t key = record0().key;
    read("r3k2r/8/8/8/8/8/8/R3K2R b Kq -");
    EXPECT_EQ(write_fen(pos()), six);
    EXPECT_EQ(record0().key, key);
    read("r3k2r/8/8/8/8/8/8/R3K2R b Kq - 99 99 anything else");
    EXPECT_EQ(write_fen(pos()), six);
    EXPECT_EQ(six, "r3k2r/8/8/8/8/8/8/R3K2R b Kq");
}

TEST_F(Fen, BoardOnlyLeavesNoSide) {
    EXPECT_EQ(read("r3k2r/8/8/8/8/8/8/R3K2R"), "");
    EXPECT_EQ(pos().side_to_move, NO_SIDE);
    EXPECT_EQ(record0().en_passant, nullptr);
    EXPECT_EQ(write_fen(pos()), "r3k2r/8/8/8/8/8/8/R3K2R b ");
    // Side letters are case-sensitive.
    read("r3k2r/8/8/8/8/8/8/R3K2R W");
    EXPECT_EQ(pos().side_to_move, NO_SIDE);
}

TEST_F(Fen, CastlingRightsNeedBothPieces) {
    EXPECT_EQ(read("4k3/8/8/8/8/8/8/4K3 w KQkq -"),
              std::string(CASTLING_ERROR) + CASTLING_ERROR + CASTLING_ERROR + CASTLING_ERROR);
    EXPECT_EQ(write_fen(pos()), "4k3/8/8/8/8/8/8/4K3 w ");
    // Only the white kingside rook is missing: the other three rights hold.
    EXPECT_EQ(read("r3k2r/8/8/8/8/8/8/R3K3 w KQkq -"), CASTLING_ERROR);
    EXPECT_EQ(write_fen(pos()), "r3k2r/8/8/8/8/8/8/R3K3 w Qkq");
    // Colours and types are not examined: two knights grant the right.
    EXPECT_EQ(read("8/8/8/8/8/8/8/4n2N w K -"), "");
    EXPECT_EQ(at(0, 3)->moved, 0);
    EXPECT_EQ(at(0, 0)->moved, 0);
}

TEST_F(Fen, CastlingLettersInAnyOrder) {
    const char* fields[] = {"KQkq", "qkQK", "-Kxq-kQ", "QqKk"};
    for (const char* field : fields) {
        SCOPED_TRACE(field);
        EXPECT_EQ(read(std::string("r3k2r/8/8/8/8/8/8/R3K2R w ") + field + " -"), "");
        EXPECT_EQ(write_fen(pos()), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq");
    }
    read("r3k2r/8/8/8/8/8/8/R3K2R w kQ -");
    EXPECT_EQ(write_fen(pos()), "r3k2r/8/8/8/8/8/8/R3K2R w Qk");
    EXPECT_EQ(at(0, 0)->moved, 1);  // h1 rook keeps the flag of a new record
}

TEST_F(Fen, SecondKingUsesUpItsSquare) {
    read("KK5k/8/8/8/8/8/8/8 w");
    EXPECT_EQ(pos().piece_count, 2);
    EXPECT_EQ(pos().white_king->square->mask, SQUARES.sq[SQ_A8].mask);
    EXPECT_EQ(at(7, 6), nullptr);            // b8 stays empty
    EXPECT_EQ(at(7, 0)->code, BLACK | KING);  // h8: the counter moved on
}

TEST_F(Fen, LenientBoardReading) {
    struct Case { const char* fen; const char* board; };
    const Case cases[] = {
        // Slashes do not move the counter: short ranks are filled by the next.
        {"k7K", "k7/K7/8/8/8/8/8/8"},
        {"k/7/K w", "k7/K7/8/8/8/8/8/8"},
        // Unknown characters, 0 and 9 are skipped.
        {"k0x97K", "k7/K7/8/8/8/8/8/8"},
        // Nothing beyond the 64th square is placed.
        {"8/8/8/8/8/8/8/7Kk", "8/8/8/8/8/8/8/7K"},
        {"88888888k", "8/8/8/8/8/8/8/8"},
        // A backslash jumps by 8 minus the file index of the current square.
        {"\\k", "1k6/8/8/8/8/8/8/8"},
        {"7\\k", "8/7k/8/8/8/8/8/8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(read(c.fen), "");
        const std::string fen = write_fen(pos());
        EXPECT_EQ(fen.substr(0, fen.find(' ')), c.board);
    }
}

TEST_F(Fen, LeadingSpaceShiftsTheFields) {
    // The first word is empty, so the board stays empty and the board text
    // is taken as the side.
    EXPECT_EQ(read(" rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), "");
    EXPECT_EQ(pos().piece_count, 0);
    EXPECT_EQ(pos().side_to_move, NO_SIDE);
    EXPECT_EQ(read(""), "");
    EXPECT_EQ(pos().piece_count, 0);
    EXPECT_EQ(record0().key, 0u);
}

TEST_F(Fen, KeyHasSideButNoCastlingOrEnPassant) {
    read("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
    const uint64_t white = record0().key;
    read("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
    EXPECT_EQ(record0().key, white ^ engine->keys.side_key);
    read("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -");
    EXPECT_EQ(record0().key, white);

    read("4k3/8/8/8/4P3/8/8/4K3 b - e3");
    const uint64_t with_ep = record0().key;
    read("4k3/8/8/8/4P3/8/8/4K3 b - -");
    EXPECT_EQ(record0().key, with_ep);
}

TEST_F(Fen, ReadingRestartsTheGameRecord) {
    ASSERT_TRUE(play_word(*engine, "e2e4"));
    ASSERT_EQ(engine->storage.ply, 1u);
    read("4k3/8/8/8/8/8/8/4K3 w - -");
    EXPECT_EQ(engine->storage.ply, 0u);
    EXPECT_EQ(engine->storage.records[1].key, 0u);
    EXPECT_EQ(record0().first_repeatable_ply, 0u);
    EXPECT_EQ(record0().king_capture_mask, 0u);
    EXPECT_EQ(record0().key, compute_key(engine->keys, pos()));
}

}  // namespace
