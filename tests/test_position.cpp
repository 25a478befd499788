// The position layer: square numbering and the board geometry, placement
// rules, clearing, compaction, the castling test, the consistency check and
// the corruptions it names, the board primitives, and the text forms of
// squares, pieces and the board.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "tests/support.h"

namespace {

// A position read from a FEN by the position layer alone.
void read(Position& pos, const std::string& fen) {
    // The reader's notes go to a local stream and are dropped, so a test sees the position alone.
    // Callers hand the same Position in repeatedly, so init_position has to come first: the reader
    // then starts from an empty board rather than from the pieces of the previous FEN.
    std::ostringstream notes;
    init_position(pos);
    read_fen(pos, fen, notes);
}

// Ranks and files count from 0, and files run from h to a, the reverse of the way they are
// written. The index is rank * 8 + file: e4 is rank 3, file 3, hence 27, and h2 is rank 1, file 0,
// hence 8.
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
        // The cast comes before the shift because an int is too narrow for it: a8 needs bit 63.
        EXPECT_EQ(sq.mask, uint64_t(1) << c.index);
        EXPECT_EQ(square_text(sq), c.text);
    }
    EXPECT_EQ(SQUARES.sq[SQ_H1].mask, 1u);
    EXPECT_EQ(SQUARES.sq[SQ_A8].mask, uint64_t(1) << 63);
}

TEST(PawnMasks, FrontFileAndAdjacentFiles) {
    // The first subscript is the square, the second the direction: 0 looks towards rank 8, 1
    // towards rank 1. One byte of a mask is one rank and the e-file is bit 3, so e4 (27) gets 0x08
    // in bytes 4 to 7 one way and in bytes 0 to 2 the other. Byte 3, its own rank, is in neither
    // mask.
    EXPECT_EQ(PAWN_MASKS.front_file[27][0], 0x0808080800000000u);  // e4, towards rank 8
    EXPECT_EQ(PAWN_MASKS.front_file[27][1], 0x0000000000080808u);  // e4, towards rank 1
    // a2 is 15, at the edge of the board, so the b-file (0x40) is its one neighbour. A set bit 0
    // in any byte here would mean that the mask had wrapped round to the h-file.
    EXPECT_EQ(PAWN_MASKS.front_adjacent[15][0], 0x4040404040400000u);  // a2: b3 .. b8
    EXPECT_EQ(PAWN_MASKS.front_adjacent[15][1], 0x0000000000000040u);  // a2: b1
    // h7 has one neighbour file (g); nothing lies beyond the eighth rank.
    EXPECT_EQ(PAWN_MASKS.front_adjacent[48][0], 0x0200000000000000u);
    EXPECT_EQ(PAWN_MASKS.front_file[56][0], 0u);
    EXPECT_EQ(FILE_MASKS[0], 0x0101010101010101u);
    // The rank itself belongs to neither set: above rank index 0 lies everything but the lowest
    // byte, below rank index 7 everything but the highest.
    EXPECT_EQ(RANKS_ABOVE[0], 0xFFFFFFFFFFFFFF00u);
    EXPECT_EQ(RANKS_ABOVE[7], 0u);
    EXPECT_EQ(RANKS_BELOW[0], 0u);
    EXPECT_EQ(RANKS_BELOW[7], 0x00FFFFFFFFFFFFFFu);
}

// A position built by hand, without the FEN reader.
struct HandBuilt : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so one test's changes to the position do not
    // reach the next.
    Position pos;
    void SetUp() override {
        init_position(pos);
        // The tests index the piece list by the order of these calls: entry 0 is the white king, 1
        // the rook, 2 the black king and 3 the pawn. A new piece belongs at the end, and the
        // expected count of four changes with it.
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
    // A placed piece starts out as moved. Since can_castle wants both flags clear, a king and rook
    // put on e1 and h1 by hand carry no castling right.
    EXPECT_EQ(pos.pieces[0]->moved, 1);
    // White counts as the side to move while a position is built.
    EXPECT_EQ(pos.own_occupancy, SQUARES.sq[SQ_E1].mask | SQUARES.sq[SQ_H1].mask);
    EXPECT_EQ(pos.opponent_occupancy, SQUARES.sq[SQ_E8].mask | SQUARES.sq[square_index(6, 4)].mask);
    EXPECT_EQ(pos.white_king, pos.pieces[0]);
    EXPECT_EQ(pos.black_king, pos.pieces[2]);
}

TEST_F(HandBuilt, OccupiedSlotAndSecondKingAreRefused) {
    // A refused placement must leave no trace, so the sets and the king pointer are saved here and
    // compared after the three attempts, along with the count and the slots concerned.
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

TEST_F(HandBuilt, ClearPositionEmptiesEverythingButKeepsSquares) {
    // A side is set first so that the NO_SIDE expected below can come from clear_position alone.
    pos.side_to_move = WHITE;
    clear_position(pos);
    EXPECT_EQ(pos.side_to_move, NO_SIDE);
    EXPECT_EQ(pos.piece_count, 0);
    EXPECT_EQ(pos.own_occupancy, 0u);
    EXPECT_EQ(pos.opponent_occupancy, 0u);
    EXPECT_EQ(pos.white_king, nullptr);
    EXPECT_EQ(pos.black_king, nullptr);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(pos.board[i].piece, nullptr);
        // This one is an ASSERT because the next line reads through the pointer.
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
    // The records' addresses identify the entries: compaction moves pointers within the list, so a
    // survivor is recognised by its address wherever it ends up.
    Piece* before[6];
    for (int i = 0; i < 6; ++i) before[i] = pos.pieces[i];

    compact_piece_list(pos);  // nothing captured: nothing changes
    ASSERT_EQ(pos.piece_count, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pos.pieces[i], before[i]);

    // Entries 0, 2 and 3 captured (two of them adjacent).
    for (int i : {0, 2, 3}) before[i]->square = nullptr;
    // A null square is what marks an entry as captured. Dropping 0, 2 and 3 from 0 1 2 3 4 5 must
    // leave 1 4 5. The adjacent pair matters: a loop that closes the gap at 2 and then steps on
    // would miss the entry that has just slid into it.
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
    // Entry number and file are the same here. Files 0, 3 and 6 are black and the other five
    // white, while odd files go to rank 7 and even ones to rank 2, so neither colour forms one
    // unbroken run in the piece list.
    for (int file = 0; file < 8; ++file) place_piece(pos, file % 2 ? 6 : 1, file, file % 3 ? WHITE : BLACK, PAWN);
    // Works out each colour's list afresh by filtering the piece list on the colour bits, then
    // compares pointers and order. The lambda holds pos by reference, so a later call sees the
    // position as it is then.
    const auto expect_lists = [&pos] {
        for (const int colour : {WHITE, BLACK}) {
            std::vector<Piece*> expected;
            for (int i = 0; i < pos.piece_count; ++i)
                if ((pos.pieces[i]->code & COLOUR_MASK) == colour) expected.push_back(pos.pieces[i]);
            const int side = side_slot(colour);
            // The count marks where the list ends; what the array holds beyond it is not looked
            // at.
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
    // Of the five white pawns entries 1 and 4 are gone, which leaves three; black loses entry 0
    // and keeps two.
    EXPECT_EQ(pos.side_piece_count[side_slot(WHITE)], 3);
    clear_position(pos);
    EXPECT_EQ(pos.side_piece_count[0] + pos.side_piece_count[1], 0);
}

// ---------------------------------------------------------------------------
// The consistency check
// ---------------------------------------------------------------------------

uint64_t mask_of(const char* square) { return SQUARES.sq[square_of(square)].mask; }
// Null for an empty square. The corruptions below read and write through the result, so there they
// may name occupied squares only.
Piece* piece_at(Position& pos, const char* square) { return pos.board[square_of(square)].piece; }

TEST(PositionCheck, ConsistentPositionsHaveNoProblem) {
    // One Position serves all the FENs, so this also tests that reading wipes the board: a mask
    // bit left over from the FEN before would be reported as a problem.
    Position pos;
    for (const char* fen : {START_FEN, KIWIPETE, PERFT_POSITION_3, PERFT_POSITION_4, PERFT_POSITION_4_MIRRORED,
                            PERFT_POSITION_5, PERFT_POSITION_6,
                            "7k/8/8/8/8/8/8/K7",                // no side to move: White counts as it
                            "8/8/8/3p4/8/8/8/8 b - - 0 1",      // no king at all
                            "", "KK/kk w"}) {                   // empty; second kings refused
        SCOPED_TRACE(fen);
        read(pos, fen);
        EXPECT_EQ(position_problem(pos), "");
    }
    clear_position(pos);
    EXPECT_EQ(position_problem(pos), "");
    // A captured record stays in the lists, with no square, until compacted.
    read(pos, START_FEN);
    // White is to move, so the black pawn's bit is in opponent_occupancy, and that is the set to
    // pass. The count stays at 32 until the compaction below brings it to 31.
    remove_piece(pos, piece_at(pos, "d7"), &SQUARES.sq[square_of("d7")], pos.opponent_occupancy);
    EXPECT_EQ(position_problem(pos), "");
    EXPECT_EQ(pos.piece_count, 32);
    compact_piece_list(pos);
    EXPECT_EQ(position_problem(pos), "");
    EXPECT_EQ(pos.piece_count, 31);
}

// Every kind of corruption is named, with the squares and pieces concerned:
// the check can fail, and says why.
TEST(PositionCheck, NamesEachCorruption) {
    // The corruption is a plain function pointer, so its lambda cannot capture anything: it works
    // on the position it is given and through free functions such as piece_at.
    struct Case {
        const char* fen;
        void (*corrupt)(Position& p);
        const char* problem;
    };
    // Messages are compared whole, so the table also fixes which problem is named first when one
    // edit causes several. Turning the h1 rook's code into a king also puts code_squares out of
    // step, yet the second king is what must be reported. The numbers in the messages are codes,
    // colour plus kind: WHITE is 8, BLACK 16 and PAWN 1, so 9 is a white pawn and 25 a pawn of
    // both colours.
    const Case cases[] = {
        // Occupancy, per side to move.
        {START_FEN, [](Position& p) { p.own_occupancy ^= mask_of("e4"); },
         "own_occupancy differs from the board: has e4, which the board has not (to move: White)"},
        {START_FEN, [](Position& p) { p.opponent_occupancy ^= mask_of("d7"); },
         "opponent_occupancy differs from the board: lacks d7, which the board has (to move: White)"},
        {START_FEN, [](Position& p) { p.side_to_move = BLACK; },  // the sets not exchanged
         "own_occupancy differs from the board: has h1, which the board has not; lacks h7, which the board "
         "has (to move: Black)"},
        {"7k/8/8/8/8/8/8/K7", [](Position& p) { std::swap(p.own_occupancy, p.opponent_occupancy); },
         "own_occupancy differs from the board: has h8, which the board has not; lacks a1, which the board "
         "has (to move: no side, White counted)"},
        // The squares of each code: a wrong bit, and a promotion half done.
        {START_FEN, [](Position& p) { p.code_squares[WHITE | KNIGHT] ^= mask_of("f3"); },
         "code_squares[10] (white knights) differs from the board: has f3, which the board has not"},
        {"8/4P3/8/8/8/k7/8/K7 w", [](Position& p) { piece_at(p, "e7")->code = WHITE | QUEEN; },
         "code_squares[9] (white pawns) differs from the board: has e7, which the board has not"},
        // Kings.
        {START_FEN, [](Position& p) { p.white_king = piece_at(p, "h1"); },
         "white_king names the white rook on h1, not a white king"},
        {START_FEN, [](Position& p) { p.white_king = p.black_king; },
         "white_king names the black king on e8, not a white king"},
        {START_FEN, [](Position& p) { p.black_king = nullptr; },
         "black_king is none, but the black king on e8 is on the board"},
        {START_FEN, [](Position& p) { p.black_king = &p.piece_pool[40]; },
         "black_king points at no record in use"},
        {START_FEN, [](Position& p) { piece_at(p, "h1")->code = WHITE | KING; },
         "more than one white king: on h1 and e1"},
        {START_FEN,  // the pointer's king captured while another stands
         [](Position& p) {
             // Everything but the king pointer has to stay consistent, or the check would name
             // another fault first. So the king leaves its slot, its square and the occupancy
             // together, and the queen becomes a king in both her record and code_squares.
             Piece* king = p.white_king;
             p.board[SQ_E1].piece = nullptr;
             king->square = nullptr;
             Piece* queen = piece_at(p, "d1");
             queen->code = WHITE | KING;
             // White has one queen, so her set becomes empty, and the king's set is d1 alone now
             // that e1 is vacated.
             p.code_squares[WHITE | QUEEN] = 0;
             p.code_squares[WHITE | KING] = queen->square->mask;
             p.own_occupancy ^= SQUARES.sq[SQ_E1].mask;
         },
         "white_king names the white king (captured), but the white king on d1 is on the board"},
        // The lists.
        {START_FEN, [](Position& p) { std::swap(p.pieces[0], p.pieces[1]); },
         "Black's list by colour differs from the piece list at the black knight on b8 (piece list entry 0)"},
        {START_FEN, [](Position& p) { std::swap(p.side_pieces[0][0], p.side_pieces[0][1]); },
         "White's list by colour differs from the piece list at the white pawn on a2 (piece list entry 16)"},
        {START_FEN, [](Position& p) { --p.side_piece_count[1]; },
         "Black's list by colour differs from the piece list at the black pawn on h7 (piece list entry 15)"},
        {START_FEN, [](Position& p) { p.side_piece_count[0] = 40; },
         "White's list by colour counts 40 entries, the piece list 32"},
        {START_FEN, [](Position& p) { --p.piece_count; },
         "the white rook on h1 is missing from the piece list"},
        {START_FEN, [](Position& p) { p.pieces[1] = p.pieces[0]; },
         "piece list entry 1, the black rook on a8, is listed twice"},
        {START_FEN, [](Position& p) { p.pool_used = 10; }, "piece_count is 32 with 10 records in use"},
        // Slots and squares.
        {START_FEN, [](Position& p) { p.board[square_of("e4")].piece = p.white_king; },
         "slot e4 holds the white king on e1: a slot's piece stands elsewhere"},
        {START_FEN, [](Position& p) { p.white_king->square = &SQUARES.sq[square_of("e4")]; },
         "slot e1 holds the white king on e4: a slot's piece stands elsewhere"},
        {START_FEN, [](Position& p) { piece_at(p, "h1")->square = nullptr; },
         "slot h1 holds the white rook (captured): a slot's piece stands elsewhere"},
        {START_FEN, [](Position& p) { p.board[SQ_H1].piece = nullptr; },
         "the white rook on h1 is not the piece of its slot"},
        {START_FEN, [](Position& p) { p.board[SQ_H1].square = &SQUARES.sq[SQ_A1]; },
         "slot h1 has lost its square record"},
        // Fields out of range.
        {START_FEN, [](Position& p) { p.side_to_move = WHITE | BLACK; },
         "side_to_move is 24, none of WHITE, BLACK and NO_SIDE"},
        {START_FEN, [](Position& p) { p.pieces[5]->code = WHITE | BLACK | PAWN; }, "record 5 has the code 25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        // A new position for each case, since the corruptions are not undone.
        Position pos;
        read(pos, c.fen);
        // The position must be consistent beforehand; otherwise the message below might describe
        // the FEN and not the corruption.
        ASSERT_EQ(position_problem(pos), "");
        c.corrupt(pos);
        EXPECT_EQ(position_problem(pos), c.problem);
    }
}

// The checked builds' form stops at the first inconsistency, naming the caller
// and what is wrong; a consistent position passes silently.
TEST(PositionDeathTest, CheckNamesWhereAndWhatIsWrong) {
    Position pos;
    read(pos, START_FEN);
    // Must return normally: were it to stop the program here, the test itself would die.
    check_position(pos, "a consistent position");
    // The statement runs in a child process, so the flipped bit does not reach this process's pos
    // and the next EXPECT_DEATH starts from a consistent position again. The text is a pattern
    // searched for in the child's error output, so it may stop short of the full message.
    EXPECT_DEATH(
        {
            pos.own_occupancy ^= mask_of("e4");
            check_position(pos, "the test's change");
        },
        "position check failed after the test's change: own_occupancy differs from the board: has e4");
    EXPECT_DEATH(
        {
            pos.board[square_of("e4")].piece = pos.white_king;
            check_position(pos, "the test's change");
        },
        "position check failed after the test's change: slot e4 holds the white king on e1");
}

// ---------------------------------------------------------------------------
// The board primitives
// ---------------------------------------------------------------------------

// Each primitive keeps slots, piece squares, occupancy and code_squares
// together; the lists and king pointers stay; undone in reverse order they
// give the position back exactly.
TEST(BoardPrimitives, KeepEverySetTogetherAndUndoExactly) {
    Position pos;
    // A bare position for a rook move and a capture with promotion. The set passed to a primitive
    // goes by the side to move and not by colour: here white pieces go with opponent_occupancy and
    // black ones with own_occupancy.
    read(pos, "r3k3/1P6/8/8/8/8/8/4K2R b - - 0 1");  // Black to move: White's pieces are the opponent's
    const Square* h1 = &SQUARES.sq[SQ_H1];
    const Square* h5 = &SQUARES.sq[square_of("h5")];
    const Square* a8 = &SQUARES.sq[SQ_A8];
    const Square* b7 = &SQUARES.sq[square_of("b7")];
    Piece* white_rook = piece_at(pos, "h1");
    Piece* black_rook = piece_at(pos, "a8");
    Piece* pawn = piece_at(pos, "b7");
    // The pointers in the copy still lead to pos's own records. Comparing them at the end
    // therefore asks for the very same record in each slot, not merely for an equal piece.
    const Position before = pos;

    move_piece(pos, white_rook, h1, h5, pos.opponent_occupancy);
    EXPECT_EQ(position_problem(pos), "");
    EXPECT_EQ(pos.board[SQ_H1].piece, nullptr);
    EXPECT_EQ(piece_at(pos, "h5"), white_rook);
    EXPECT_EQ(white_rook->square, h5);
    EXPECT_EQ(pos.code_squares[WHITE | ROOK], h5->mask);
    EXPECT_EQ(pos.opponent_occupancy, h5->mask | b7->mask | SQUARES.sq[SQ_E1].mask);

    // From here the pawn takes on a8 and becomes a knight. The rook goes first because a slot
    // holds one piece: a8 has to be free before the pawn arrives.
    remove_piece(pos, black_rook, a8, pos.own_occupancy);
    EXPECT_EQ(position_problem(pos), "");
    // The record no longer knows where it stood, so whoever undoes the capture must have kept the
    // square.
    EXPECT_EQ(black_rook->square, nullptr);
    EXPECT_EQ(pos.board[SQ_A8].piece, nullptr);
    EXPECT_EQ(pos.code_squares[BLACK | ROOK], 0u);
    EXPECT_EQ(pos.own_occupancy, SQUARES.sq[SQ_E8].mask);
    EXPECT_EQ(pos.piece_count, 5);  // the captured record keeps its entries
    EXPECT_EQ(pos.side_piece_count[side_slot(BLACK)], 2);

    move_piece(pos, pawn, b7, a8, pos.opponent_occupancy);
    // The code changes after the move, so the square to name is a8, where the pawn now stands. The
    // piece keeps its side and its square, which is why no occupancy set is passed.
    change_code(pos, pawn, a8, WHITE | KNIGHT);
    EXPECT_EQ(position_problem(pos), "");
    EXPECT_EQ(pos.code_squares[WHITE | PAWN], 0u);
    EXPECT_EQ(pos.code_squares[WHITE | KNIGHT], a8->mask);
    EXPECT_EQ(pawn->code, WHITE | KNIGHT);
    EXPECT_EQ(piece_at(pos, "a8"), pawn);

    // The undo mirrors the steps above, last one first: the knight is a pawn again while still on
    // a8, and it leaves a8 before the rook returns there.
    change_code(pos, pawn, a8, WHITE | PAWN);
    move_piece(pos, pawn, a8, b7, pos.opponent_occupancy);
    put_piece(pos, black_rook, a8, pos.own_occupancy);
    move_piece(pos, white_rook, h5, h1, pos.opponent_occupancy);
    EXPECT_EQ(position_problem(pos), "");
    for (int s = 0; s < 64; ++s) EXPECT_EQ(pos.board[s].piece, before.board[s].piece) << s;
    // Records from pool_used onwards are not in use, so the comparison stops there.
    for (int i = 0; i < pos.pool_used; ++i) {
        EXPECT_EQ(pos.piece_pool[i].code, before.piece_pool[i].code) << i;
        EXPECT_EQ(pos.piece_pool[i].square, before.piece_pool[i].square) << i;
    }
    for (int code = 0; code < 32; ++code) EXPECT_EQ(pos.code_squares[code], before.code_squares[code]) << code;
    EXPECT_EQ(pos.own_occupancy, before.own_occupancy);
    EXPECT_EQ(pos.opponent_occupancy, before.opponent_occupancy);
    EXPECT_EQ(pos.white_king, before.white_king);
    EXPECT_EQ(pos.black_king, before.black_king);

    // A primitive given the other side's set leaves a position the check
    // refuses: the caller's choice matters, and the check sees it.
    remove_piece(pos, black_rook, a8, pos.opponent_occupancy);
    // Black is to move, so a8 should have left own_occupancy. That set still has the bit while the
    // slot is empty, which is the difference reported.
    EXPECT_EQ(position_problem(pos),
              "own_occupancy differs from the board: has a8, which the board has not (to move: Black)");
}

TEST(Position, CanCastleNeedsBothPiecesUnmoved) {
    Position pos;
    read(pos, START_FEN);
    // Bishop and knight still stand between king and rook here, and the answer is true all the
    // same: it tells whether the right exists, not whether castling can be played now.
    EXPECT_TRUE(can_castle(pos, KINGSIDE, WHITE));
    EXPECT_TRUE(can_castle(pos, QUEENSIDE, BLACK));
    // A wing value that is neither KINGSIDE nor QUEENSIDE gives false, as does a colour that is no
    // side.
    EXPECT_FALSE(can_castle(pos, 3, WHITE));
    EXPECT_FALSE(can_castle(pos, 0, WHITE));
    EXPECT_FALSE(can_castle(pos, KINGSIDE, NO_SIDE));

    pos.board[SQ_H1].piece->moved = 1;
    EXPECT_FALSE(can_castle(pos, KINGSIDE, WHITE));
    EXPECT_TRUE(can_castle(pos, QUEENSIDE, WHITE));
    // The rook's flag is cleared again before the king's is set, so the king alone accounts for
    // the refusals that follow, on both wings.
    pos.board[SQ_H1].piece->moved = 0;
    pos.board[SQ_E1].piece->moved = 1;
    EXPECT_FALSE(can_castle(pos, KINGSIDE, WHITE));
    EXPECT_FALSE(can_castle(pos, QUEENSIDE, WHITE));
    EXPECT_TRUE(can_castle(pos, KINGSIDE, BLACK));

    // An empty rook slot: only presence and flags are looked at.
    read(pos, "rnbqkbn1/8/8/8/8/8/8/RNBQKBN1 w KQkq");
    // The FEN claims all four rights, but h1 and h8 are empty; a claimed right without its rook
    // does not count.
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
        // The text depends on the code, so a record without a square will do.
        Piece piece{c.code, nullptr, 1};
        std::ostringstream out;
        piece_text(piece, out);
        // All the texts are three characters wide, padded with a space, which keeps the board's
        // columns aligned. The knight takes two letters, as a lone K is the king.
        EXPECT_EQ(out.str(), c.text);
    }
}

const std::string SEPARATOR = "---------------------------------\n";
// Eight cells of a bar and three characters plus the closing bar: 8 * 4 + 1 = 33 characters.
const std::string EMPTY_ROW = "|   |   |   |   |   |   |   |   |\n";

TEST(Text, BoardOfTheInitialPosition) {
    Position pos;
    read(pos, START_FEN);
    std::ostringstream out;
    print_board(pos, out);
    // The rows run from rank 8 down and from the a-file to the h-file, which is the square index
    // counting down from 63 to 0.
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
    // Without a side there is a line saying so, and without rights the castling lines are left out
    // altogether, so the heading is shorter than for the initial position.
    std::string expected = "\nTurn undeclared\n\n" + SEPARATOR + "|   |   |   |   |   |   |   |BK |\n" +
                           SEPARATOR;
    for (int i = 0; i < 6; ++i) expected += EMPTY_ROW + SEPARATOR;
    expected += "|WK |   |   |   |   |   |   |   |\n" + SEPARATOR;
    EXPECT_EQ(out.str(), expected);
}

TEST(Text, BoardAfterAMoveShowsBlackToMove) {
    TestEngine engine;
    // If the move were refused, the comparisons below would describe the wrong board, so the test
    // stops here.
    ASSERT_TRUE(play_word(*engine, "e2e4"));
    std::ostringstream out;
    print_board(engine->position, out);
    const auto lines = split_lines(out.str());
    // A blank line, the turn, four castling lines, a blank line and the top separator make 8;
    // eight rows, each with a separator below it, add 16.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[1], "It's blacks turn");
    EXPECT_EQ(lines[5], "Black can castle queenside");
    // Rows start at line 8 with rank 8; rank 4 is the fifth row.
    EXPECT_EQ(lines[8 + 2 * 4], "|   |   |   |   |WP |   |   |   |");
    EXPECT_EQ(lines[8 + 2 * 6], "|WP |WP |WP |WP |   |WP |WP |WP |");
}

}  // namespace
