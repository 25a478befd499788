// Ply records, repetition detection, the move storage report and the
// principal-variation table.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support.h"

namespace {

// Each test builds its own TestEngine, puts the move storage or the principal-variation table into
// a known state, and compares the resulting fields or printed text exactly. Storage records are
// indexed by ply, with record 0 holding the starting position. The variation table is also indexed
// by ply: row p starts at lines[p][p], and length[p] is the index one past its last move, not a
// count. The table tests therefore reset it first and set root_ply and length before reading a
// line back.
const std::string RULE = "--------------------------\n";
// The leading newline is the blank line printed where the en passant line would otherwise stand.
const std::string ZERO_GRID = "\n00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n00000000\n";

std::string storage_report(EngineContext& ctx) {
    std::ostringstream out;
    print_storage(ctx.storage, out);
    return out.str();
}

TEST(Storage, ConstructionReservesEveryPlysList) {
    TestEngine engine;
    const MoveStorage& s = engine->storage;
    for (uint32_t i = 0; i < PLY_CAPACITY; ++i) EXPECT_GE(s.ply_lists[i].capacity(), LIST_RESERVE) << i;
}

TEST(Storage, ResetClearsRecordsAndKeepsListRoom) {
    TestEngine engine;
    MoveStorage& s = engine->storage;
    // These adds come before ply is moved to 3, so they fill the list of ply 0, whose capacity is
    // measured below.
    for (int i = 0; i < 150; ++i) add_move(s, &engine->move_lists.moves[0]);
    s.records[3].key = 42;
    s.records[3].moved = 0;
    s.ply = 3;
    s.king_capture_flag = 1;
    const size_t grown = s.ply_lists[0].capacity();
    reset_storage(s);
    EXPECT_EQ(s.ply, 0u);
    EXPECT_EQ(s.king_capture_flag, 0);
    EXPECT_EQ(move_count(s), 0u);
    EXPECT_EQ(s.ply_lists[0].capacity(), grown);
    EXPECT_EQ(s.records[3].key, 0u);
    // A cleared record has moved at 1, so zeroing every field would not be a correct reset.
    EXPECT_EQ(s.records[3].moved, 1);
    EXPECT_EQ(s.records[3].captured, nullptr);
    EXPECT_EQ(s.records[3].en_passant, nullptr);
}

TEST(Storage, ReportAfterAFen) {
    TestEngine engine;
    // Read from the record, so the expected text does not depend on particular hash values.
    const uint64_t key = engine->storage.records[0].key;
    EXPECT_EQ(storage_report(*engine), "internal data in move storage module:\n"
                                       "current ply depth is 0\n" + RULE + "depth : 0\n"
                                       "hash: " + std::to_string(key) + "\n"
                                       "fifty: 0\n"
                                       "piece moved at past\n" + ZERO_GRID + "\n" + RULE);
}

TEST(Storage, RecordReportWithEveryPart) {
    TestEngine engine;
    MoveStorage& s = engine->storage;
    PlyRecord& r = s.records[0];
    r.key = 18446744073709551615ULL;  // printed unsigned
    // The report's "fifty" line prints this ply index, not a count of moves.
    r.first_repeatable_ply = 7;
    r.captured = engine->position.board[SQ_A8].piece;  // the black rook
    r.moved = 0;
    // Ranks count from 0 at rank 1 and files from 0 at h, so (3, 3) is e4 and not d4.
    r.en_passant = &SQUARES.sq[square_index(3, 3)];  // e4
    // The grid prints rank 8 first with file a on the left: a8 gives the first row 10000000, e1
    // and h1 the last row 00001001.
    r.king_capture_mask = SQUARES.sq[SQ_A8].mask | SQUARES.sq[SQ_E1].mask | SQUARES.sq[SQ_H1].mask;
    EXPECT_EQ(storage_report(*engine), "internal data in move storage module:\n"
                                       "current ply depth is 0\n" + RULE + "depth : 0\n"
                                       "hash: 18446744073709551615\n"
                                       "fifty: 7\n"
                                       "piece BR  is captured captured\n"
                                       "piece don't moved at past\n"
                                       "pawn move enabled enpassan on e4\n"
                                       "10000000\n00000000\n00000000\n00000000\n"
                                       "00000000\n00000000\n00000000\n00001001\n"
                                       "\n" + RULE);
}

TEST(Storage, GameLineRecords) {
    TestEngine engine;
    ASSERT_TRUE(play_words(*engine, "e2e4 e7e5"));
    const MoveStorage& s = engine->storage;
    ASSERT_EQ(s.ply, 2u);
    ASSERT_NE(s.records[1].en_passant, nullptr);
    // The record keeps the square the pawn landed on, not the e3 square it passed over.
    EXPECT_EQ(square_text(*s.records[1].en_passant), "e4");
    // A pawn move cannot be undone, so no earlier position can recur and the window restarts at
    // this ply.
    EXPECT_EQ(s.records[1].first_repeatable_ply, 1u);
    ASSERT_NE(s.records[2].en_passant, nullptr);
    EXPECT_EQ(square_text(*s.records[2].en_passant), "e5");
    EXPECT_EQ(s.records[2].first_repeatable_ply, 2u);
    const std::string report = storage_report(*engine);
    EXPECT_NE(report.find("current ply depth is 2\n"), std::string::npos);
    for (const char* depth : {"depth : 0\n", "depth : 1\n", "depth : 2\n"})
        EXPECT_NE(report.find(depth), std::string::npos) << depth;
    EXPECT_EQ(report.find("depth : 3\n"), std::string::npos);
}

TEST(Storage, Repetition) {
    TestEngine engine;
    // Three knight moves leave one black knight out; the fourth brings back the starting position,
    // and that single earlier occurrence is enough.
    ASSERT_TRUE(play_words(*engine, "g1f3 g8f6 f3g1"));
    EXPECT_FALSE(is_repetition(engine->storage));
    ASSERT_TRUE(play_word(*engine, "f6g8"));
    EXPECT_EQ(engine->storage.records[4].key, engine->storage.records[0].key);
    EXPECT_TRUE(is_repetition(engine->storage));

    // The window starts at first_repeatable_ply.
    MoveStorage& s = engine->storage;
    // Ply 0 held the only equal key, so starting the window at 1 hides it.
    s.records[4].first_repeatable_ply = 1;
    EXPECT_FALSE(is_repetition(s));
    // Ply 2 is inside the window and has the same side to move as ply 4, so an equal key there
    // counts.
    s.records[2].key = s.records[4].key;
    EXPECT_TRUE(is_repetition(s));
}

// A few distinct permanent moves to fill the table with.
struct Pv : ::testing::Test {
    TestEngine engine;
    PvTable& pv() { return engine->pv; }
    // The pointers lead into the engine's own move list, so tests can compare moves by address
    // while the engine lives.
    const Move* m(int i) { return &engine->move_lists.moves[size_t(i)]; }
};

TEST_F(Pv, UpdateCopiesTheChildLine) {
    reset_pv(pv());
    // An end index equal to the row number means an empty line, so the parent's line ends at 6
    // with its own move alone.
    pv().length[6] = 6;  // child without a line
    update_pv(pv(), m(1), 5);
    EXPECT_EQ(pv().lines[5][5], m(1));
    EXPECT_EQ(pv().length[5], 6u);

    pv().lines[6][6] = m(2);
    pv().lines[6][7] = m(3);
    // The child now holds plies 6 and 7; the parent puts its move at 5, copies those two behind it
    // and takes over the end index 8.
    pv().length[6] = 8;
    update_pv(pv(), m(1), 5);
    EXPECT_EQ(pv().lines[5][5], m(1));
    EXPECT_EQ(pv().lines[5][6], m(2));
    EXPECT_EQ(pv().lines[5][7], m(3));
    EXPECT_EQ(pv().length[5], 8u);

    // The last row has no child: the line is the move alone.
    update_pv(pv(), m(4), PLY_CAPACITY - 1);
    EXPECT_EQ(pv().lines[PLY_CAPACITY - 1][PLY_CAPACITY - 1], m(4));
    EXPECT_EQ(pv().length[PLY_CAPACITY - 1], PLY_CAPACITY);
}

TEST_F(Pv, RootResults) {
    reset_pv(pv());
    // With nothing recorded, the result is an empty default rather than a failure, and first_move
    // then gives null.
    RootResult none = last_root_result(pv());
    EXPECT_TRUE(none.moves.empty());
    EXPECT_EQ(none.score, 0);
    EXPECT_EQ(none.depth, 0);
    EXPECT_EQ(first_move(none), nullptr);

    pv().root_ply = 3;
    pv().lines[3][3] = m(10);
    pv().lines[3][4] = m(11);
    pv().length[3] = 5;
    record_root_result(pv(), 25, 2);
    // Ending at 4 leaves only ply 3 in the line; m(11) is still in its slot but must not be
    // recorded.
    pv().length[3] = 4;
    record_root_result(pv(), -7, 3);
    ASSERT_EQ(pv().root_results.size(), 2u);
    RootResult last = last_root_result(pv());
    ASSERT_EQ(last.moves.size(), 1u);
    EXPECT_EQ(first_move(last), m(10));
    EXPECT_EQ(last.score, -7);
    EXPECT_EQ(last.depth, 3);
    // The first result keeps both moves after the row was shortened, so recording has to copy the
    // line.
    EXPECT_EQ(pv().root_results[0].moves.size(), 2u);

    reset_pv(pv());
    EXPECT_TRUE(pv().root_results.empty());
    EXPECT_EQ(pv().root_ply, 0u);
    EXPECT_EQ(pv().length[3], 0u);
    EXPECT_EQ(pv().lines[3][3], nullptr);
}

TEST_F(Pv, PreviousLineMatchesBySquares) {
    reset_pv(pv());
    pv().root_ply = 2;
    RootResult line;
    line.moves = {m(20), m(21)};
    pv().prev_pv[0] = m(5);  // stale: cleared by set_prev_pv
    // Move i of the line goes to slot root_ply + i, here 2 and 3, and every slot checked outside
    // that range is null.
    set_prev_pv(pv(), line);
    EXPECT_EQ(pv().prev_pv[0], nullptr);
    EXPECT_EQ(pv().prev_pv[2], m(20));
    EXPECT_EQ(pv().prev_pv[3], m(21));
    EXPECT_EQ(pv().prev_pv[4], nullptr);
    EXPECT_TRUE(matches_prev_pv(pv(), 2, m(20)));
    EXPECT_FALSE(matches_prev_pv(pv(), 2, m(21)));
    // Ply 4 is past the end of the line, where the empty slot must give no match.
    EXPECT_FALSE(matches_prev_pv(pv(), 4, m(20)));

    // Another record with the same squares matches (promotion type ignored).
    Move copy = *m(20);
    copy.promotion = KNIGHT;
    EXPECT_TRUE(matches_prev_pv(pv(), 2, &copy));
}

TEST_F(Pv, PrintLine) {
    reset_pv(pv());
    std::ostringstream empty;
    print_line(pv(), empty);
    EXPECT_EQ(empty.str(), "\n");

    // The table stores pointers, so these moves must outlive the printing; empty braces leave e2e4
    // without a promotion letter.
    Move e2e4{}, e7e8{};
    e2e4.from = &SQUARES.sq[square_index(1, 3)];
    e2e4.to = &SQUARES.sq[square_index(3, 3)];
    e7e8.from = &SQUARES.sq[square_index(6, 3)];
    e7e8.to = &SQUARES.sq[SQ_E8];
    e7e8.promotion = QUEEN;
    pv().root_ply = 1;
    pv().lines[1][1] = &e2e4;
    pv().lines[1][2] = &e7e8;
    // With the root at ply 1, an end index of 3 covers plies 1 and 2.
    pv().length[1] = 3;
    std::ostringstream out;
    print_line(pv(), out);
    // Every move is followed by a space, the last one too, hence the space before the newline.
    EXPECT_EQ(out.str(), "e2e4 e7e8Q \n");
}

}  // namespace
