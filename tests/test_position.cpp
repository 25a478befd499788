// The position layer: square numbering and the board geometry, placement
// rules, clearing, compaction, the castling test, the consistency check, and
// the text forms of squares, pieces and the board.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "tests/support.h"

namespace {

// A position read from a FEN by the position layer alone.
void read(Position& pos, const std::string& fen) {
    std::ostringstream notes;
    init_position(pos);
    read_fen(pos, fen, notes);
}

struct SquareCase {
    int rank, file, index;
    const char* text;
};

TEST(Position, SquareNumberingAndText) {
    const SquareCase cases[] = {
        {0, 0, 0, "h1"}, {0, 3, 3, "e1"}, {0, 7, 7, "a1"}, {1, 0, 8, "h2"},
        {7, 0, 56, "h8"}, {7, 7, 63, "a8"}, {3, 3, 27, "e4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Square& sq = SQUARES.sq[c.index];
        EXPECT_EQ(square_index(c.rank, c.file), c.index);
        EXPECT_EQ(sq.rank, c.rank);
        EXPECT_EQ(sq.file, c.file);
        EXPECT_EQ(sq.mask, uint64_t(1) << c.index);
        EXPECT_EQ(square_text(sq), c.text);
    }
    EXPECT_EQ(SQUARES.sq[SQ_H1].mask, 1u);
    EXPECT_EQ(SQUARES.sq[SQ_A8].mask, uint64_t(1) << 63);
}

TEST(PawnMasks, FrontFileAndAdjacentFiles) {
    EXPECT_EQ(PAWN_MASKS.front_file[27][0], 0x0808080800000000u);  // e4, towards rank 8
    EXPECT_EQ(PAWN_MASKS.front_file[27][1], 0x0000000000080808u);  // e4, towards rank 1
    EXPECT_EQ(PAWN_MASKS.front_adjacent[15][0], 0x4040404040400000u);  // a2: b3 .. b8
    EXPECT_EQ(PAWN_MASKS.front_adjacent[15][1], 0x0000000000000040u);  // a2: b1
    // h7 has one neighbour file (g); nothing lies beyond the eighth rank.
    EXPECT_EQ(PAWN_MASKS.front_adjacent[48][0], 0x0200000000000000u);
    EXPECT_EQ(PAWN_MASKS.front_file[56][0], 0u);
    EXPECT_EQ(FILE_MASKS[0], 0x0101010101010101u);
    EXPECT_EQ(RANKS_ABOVE[0], 0xFFFFFFFFFFFFFF00u);
    EXPECT_EQ(RANKS_ABOVE[7], 0u);
    EXPECT_EQ(RANKS_BELOW[0], 0u);
    EXPECT_EQ(RANKS_BELOW[7], 0x00FFFFFFFFFFFFFFu);
}

// A position built by hand, without the FEN reader.
struct HandBuilt : ::testing::Test {
    Position pos;
    void SetUp() override {
        init_position(pos);
        place_piece(pos, 0, 3, WHITE, KING);   // e1
        place_piece(pos, 0, 0, WHITE, ROOK);   // h1
        place_piece(pos, 7, 3, BLACK, KING);   // e8
        place_piece(pos, 6, 4, BLACK, PAWN);   // d7
    }
};

TEST_F(HandBuilt, PlacementFillsSlotsListAndSets) {
    ASSERT_EQ(pos.piece_count, 4);
    EXPECT_EQ(pos.pieces[0]->code, WHITE | KING);
    EXPECT_EQ(pos.pieces[3]->code, BLACK | PAWN);
    EXPECT_EQ(pos.board[SQ_E1].piece, pos.pieces[0]);
    EXPECT_EQ(pos.pieces[0]->square->mask, SQUARES.sq[SQ_E1].mask);
    EXPECT_EQ(pos.pieces[0]->moved, 1);
    // White counts as the side to move while a position is built.
    EXPECT_EQ(pos.own_occupancy, SQUARES.sq[SQ_E1].mask | SQUARES.sq[SQ_H1].mask);
    EXPECT_EQ(pos.opponent_occupancy, SQUARES.sq[SQ_E8].mask | SQUARES.sq[square_index(6, 4)].mask);
    EXPECT_EQ(pos.white_king, pos.pieces[0]);
    EXPECT_EQ(pos.black_king, pos.pieces[2]);
}

TEST_F(HandBuilt, OccupiedSlotAndSecondKingAreRefused) {
    const uint64_t own = pos.own_occupancy, opp = pos.opponent_occupancy;
    Piece* white_king = pos.white_king;
    place_piece(pos, 0, 0, BLACK, QUEEN);  // h1 is taken
    place_piece(pos, 2, 2, WHITE, KING);   // White has a king
    place_piece(pos, 5, 5, BLACK, KING);   // so has Black
    EXPECT_EQ(pos.piece_count, 4);
    EXPECT_EQ(pos.board[SQ_H1].piece->code, WHITE | ROOK);
    EXPECT_EQ(pos.board[square_index(2, 2)].piece, nullptr);
    EXPECT_EQ(pos.board[square_index(5, 5)].piece, nullptr);
    EXPECT_EQ(pos.own_occupancy, own);
    EXPECT_EQ(pos.opponent_occupancy, opp);
    EXPECT_EQ(pos.white_king, white_king);
}

TEST_F(HandBuilt, ClearEmptiesEverythingButKeepsSquares) {
    pos.side_to_move = WHITE;
    clear(pos);
    EXPECT_EQ(pos.side_to_move, NO_SIDE);
    EXPECT_EQ(pos.piece_count, 0);
    EXPECT_EQ(pos.own_occupancy, 0u);
    EXPECT_EQ(pos.opponent_occupancy, 0u);
    EXPECT_EQ(pos.white_king, nullptr);
    EXPECT_EQ(pos.black_king, nullptr);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(pos.board[i].piece, nullptr);
        ASSERT_NE(pos.board[i].square, nullptr);
        EXPECT_EQ(pos.board[i].square->mask, uint64_t(1) << i);
    }
    // The released records are reused: a full board fits again.
    for (int i = 0; i < 64; ++i) place_piece(pos, i / 8, i % 8, WHITE, PAWN);
    EXPECT_EQ(pos.piece_count, 64);
}

TEST(Position, CompactKeepsOrderOfTheRest) {
    Position pos;
    init_position(pos);
    for (int file = 0; file < 6; ++file) place_piece(pos, 1, file, WHITE, PAWN);
    Piece* before[6];
    for (int i = 0; i < 6; ++i) before[i] = pos.pieces[i];

    compact_piece_list(pos);  // nothing captured: nothing changes
    ASSERT_EQ(pos.piece_count, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pos.pieces[i], before[i]);

    // Entries 0, 2 and 3 captured (two of them adjacent).
    for (int i : {0, 2, 3}) before[i]->square = nullptr;
    compact_piece_list(pos);
    ASSERT_EQ(pos.piece_count, 3);
    EXPECT_EQ(pos.pieces[0], before[1]);
    EXPECT_EQ(pos.pieces[1], before[4]);
    EXPECT_EQ(pos.pieces[2], before[5]);
}

TEST(Position, ListsByColourFollowThePieceList) {
    // Placed with the colours mixed, then some of each captured and dropped:
    // each colour's list is the piece list's entries of that colour, in order.
    Position pos;
    init_position(pos);
    for (int file = 0; file < 8; ++file) place_piece(pos, file % 2 ? 6 : 1, file, file % 3 ? WHITE : BLACK, PAWN);
    const auto expect_lists = [&pos] {
        for (const int colour : {WHITE, BLACK}) {
            std::vector<Piece*> expected;
            for (int i = 0; i < pos.piece_count; ++i)
                if ((pos.pieces[i]->code & COLOUR_MASK) == colour) expected.push_back(pos.pieces[i]);
            const int side = side_slot(colour);
            EXPECT_EQ(std::vector<Piece*>(pos.side_pieces[side], pos.side_pieces[side] + pos.side_piece_count[side]),
                      expected);
        }
    };
    expect_lists();
    EXPECT_EQ(pos.side_piece_count[side_slot(WHITE)], 5);
    for (int i : {0, 1, 4}) pos.pieces[i]->square = nullptr;  // black, white, white
    compact_piece_list(pos);
    ASSERT_EQ(pos.piece_count, 5);
    expect_lists();
    EXPECT_EQ(pos.side_piece_count[side_slot(WHITE)], 3);
    clear(pos);
    EXPECT_EQ(pos.side_piece_count[0] + pos.side_piece_count[1], 0);
}

// The checked builds stop at the first inconsistency, naming the caller and
// what is wrong; a consistent position passes silently.
TEST(PositionDeathTest, CheckNamesWhereAndWhatIsWrong) {
    Position pos;
    read(pos, START_FEN);
    check_position(pos, "a consistent position");
    struct Case {
        void (*corrupt)(Position& pos);
        const char* message;
    };
    const Case cases[] = {
        {[](Position& p) { p.board[square_index(3, 3)].piece = p.board[SQ_E1].piece; },
         "a slot's piece stands elsewhere"},
        {[](Position& p) { p.board[SQ_H1].piece = nullptr; }, "the piece list disagrees with the board"},
        {[](Position& p) { p.own_occupancy ^= SQUARES.sq[square_index(3, 3)].mask; },
         "occupancy sets differ from the board"},
        {[](Position& p) { p.board[SQ_H1].piece->code = WHITE | KING; }, "more than one king a side"},
        {[](Position& p) { std::swap(p.side_pieces[0][0], p.side_pieces[0][1]); },
         "the lists by colour differ from the piece list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_DEATH(
            {
                c.corrupt(pos);
                check_position(pos, "the test's change");
            },
            std::string("position check failed after the test's change: ") + c.message);
    }
}

TEST(Position, CanCastleNeedsBothPiecesUnmoved) {
    Position pos;
    read(pos, START_FEN);
    EXPECT_TRUE(can_castle(pos, KINGSIDE, WHITE));
    EXPECT_TRUE(can_castle(pos, QUEENSIDE, BLACK));
    EXPECT_FALSE(can_castle(pos, 3, WHITE));
    EXPECT_FALSE(can_castle(pos, 0, WHITE));
    EXPECT_FALSE(can_castle(pos, KINGSIDE, NO_SIDE));

    pos.board[SQ_H1].piece->moved = 1;
    EXPECT_FALSE(can_castle(pos, KINGSIDE, WHITE));
    EXPECT_TRUE(can_castle(pos, QUEENSIDE, WHITE));
    pos.board[SQ_H1].piece->moved = 0;
    pos.board[SQ_E1].piece->moved = 1;
    EXPECT_FALSE(can_castle(pos, KINGSIDE, WHITE));
    EXPECT_FALSE(can_castle(pos, QUEENSIDE, WHITE));
    EXPECT_TRUE(can_castle(pos, KINGSIDE, BLACK));

    // An empty rook slot: only presence and flags are looked at.
    read(pos, "rnbqkbn1/8/8/8/8/8/8/RNBQKBN1 w KQkq");
    EXPECT_FALSE(can_castle(pos, KINGSIDE, WHITE));
    EXPECT_FALSE(can_castle(pos, KINGSIDE, BLACK));
    EXPECT_TRUE(can_castle(pos, QUEENSIDE, WHITE));
}

TEST(Text, PieceText) {
    struct Case { int code; const char* text; };
    const Case cases[] = {
        {WHITE | PAWN, "WP "}, {WHITE | KNIGHT, "WKn"}, {BLACK | BISHOP, "BB "},
        {BLACK | ROOK, "BR "}, {WHITE | QUEEN, "WQ "}, {BLACK | KING, "BK "},
    };
    for (const auto& c : cases) {
        Piece piece{c.code, nullptr, 1};
        std::ostringstream out;
        piece_text(piece, out);
        EXPECT_EQ(out.str(), c.text);
    }
}

const std::string SEPARATOR = "---------------------------------\n";
const std::string EMPTY_ROW = "|   |   |   |   |   |   |   |   |\n";

TEST(Text, BoardOfTheInitialPosition) {
    Position pos;
    read(pos, START_FEN);
    std::ostringstream out;
    print_board(pos, out);
    std::string expected = "\nIt's whites turn\n"
                           "White can castle kingside\nWhite can castle queenside\n"
                           "Black can castle kingside\nBlack can castle queenside\n\n" + SEPARATOR +
                           "|BR |BKn|BB |BQ |BK |BB |BKn|BR |\n" + SEPARATOR +
                           "|BP |BP |BP |BP |BP |BP |BP |BP |\n" + SEPARATOR;
    for (int i = 0; i < 4; ++i) expected += EMPTY_ROW + SEPARATOR;
    expected += "|WP |WP |WP |WP |WP |WP |WP |WP |\n" + SEPARATOR +
                "|WR |WKn|WB |WQ |WK |WB |WKn|WR |\n" + SEPARATOR;
    EXPECT_EQ(out.str(), expected);
}

TEST(Text, BoardWithoutSideOrRights) {
    Position pos;
    read(pos, "7k/8/8/8/8/8/8/K7");
    std::ostringstream out;
    print_board(pos, out);
    std::string expected = "\nTurn undeclared\n\n" + SEPARATOR + "|   |   |   |   |   |   |   |BK |\n" +
                           SEPARATOR;
    for (int i = 0; i < 6; ++i) expected += EMPTY_ROW + SEPARATOR;
    expected += "|WK |   |   |   |   |   |   |   |\n" + SEPARATOR;
    EXPECT_EQ(out.str(), expected);
}

TEST(Text, BoardAfterAMoveShowsBlackToMove) {
    TestEngine engine;
    ASSERT_TRUE(play_word(*engine, "e2e4"));
    std::ostringstream out;
    print_board(engine->position, out);
    const auto lines = split_lines(out.str());
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[1], "It's blacks turn");
    EXPECT_EQ(lines[5], "Black can castle queenside");
    // Rows start at line 8 with rank 8; rank 4 is the fifth row.
    EXPECT_EQ(lines[8 + 2 * 4], "|   |   |   |   |WP |   |   |   |");
    EXPECT_EQ(lines[8 + 2 * 6], "|WP |WP |WP |WP |   |WP |WP |WP |");
}

}  // namespace
