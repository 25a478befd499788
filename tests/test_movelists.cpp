// The precomputed move lists: order, groups, skip links, move fields and the
// move index.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// A walk follows next until null.
std::vector<const MoveNode*> nodes_of(const MoveList& list) {
    std::vector<const MoveNode*> nodes;
    for (const MoveNode* n = list.head; n != nullptr; n = n->next) nodes.push_back(n);
    return nodes;
}

std::vector<std::string> texts_of(const MoveList& list) {
    std::vector<std::string> texts;
    for (const MoveNode* n : nodes_of(list)) texts.push_back(move_text(*n->move));
    return texts;
}

// The move text of the node a skip link leads to, "null" at the end of the walk.
std::string skip_text(const MoveNode* node) {
    return node->skip ? move_text(*node->skip->move) : "null";
}

// The lists are the move generator's own record: built here without the rest
// of the engine.
class MoveLists : public ::testing::Test {
protected:
    std::unique_ptr<MoveTable> table{new MoveTable()};
    void SetUp() override { build_move_lists(*table); }
    const MoveList& list_for(int code, const char* square) const {
        return table->lists[code * 64 + square_of(square)];
    }
};

TEST_F(MoveLists, KnightInTheCornerHasTwoIndependentMoves) {
    const MoveList& list = list_for(WHITE | KNIGHT, "h1");
    EXPECT_EQ(texts_of(list), (std::vector<std::string>{"h1f2", "h1g3"}));
    const auto nodes = nodes_of(list);
    EXPECT_EQ(nodes[0]->skip, nodes[1]);
    EXPECT_EQ(nodes[1]->skip, nullptr);
    EXPECT_EQ(list.tail, nodes[1]);
    EXPECT_EQ(nodes[1]->next, nullptr);  // where the walk ends
    const Move& m = *nodes[0]->move;
    EXPECT_EQ(m.must_be_empty | m.must_hold_enemy, 0u);
    EXPECT_EQ(m.castle, nullptr);
    EXPECT_EQ(m.sets_moved_flag, 0);
}

TEST_F(MoveLists, PawnOnItsStartSquareCapturesThenPushes) {
    const MoveList& list = list_for(WHITE | PAWN, "e2");
    EXPECT_EQ(texts_of(list), (std::vector<std::string>{"e2f3", "e2d3", "e2e3", "e2e4"}));
    const auto nodes = nodes_of(list);
    EXPECT_EQ(skip_text(nodes[0]), "e2d3");
    EXPECT_EQ(skip_text(nodes[1]), "e2e3");  // the last capture skips to the single push
    EXPECT_EQ(skip_text(nodes[2]), "null");  // a blocked single push ends the walk
    EXPECT_EQ(skip_text(nodes[3]), "null");
    EXPECT_EQ(nodes[0]->move->must_hold_enemy, SQUARES.sq[square_of("f3")].mask);
    EXPECT_EQ(nodes[0]->move->must_be_empty, 0u);
    EXPECT_EQ(nodes[2]->move->must_be_empty, SQUARES.sq[square_of("e3")].mask);
    EXPECT_EQ(nodes[2]->move->double_push_square, nullptr);
    ASSERT_NE(nodes[3]->move->double_push_square, nullptr);
    EXPECT_EQ(nodes[3]->move->double_push_square->mask, SQUARES.sq[square_of("e4")].mask);
    for (const MoveNode* n : nodes) EXPECT_EQ(n->move->sets_moved_flag, 0);
}

TEST_F(MoveLists, PawnOnTheFifthRankHasEnPassantCaptures) {
    const MoveList& list = list_for(WHITE | PAWN, "e5");
    EXPECT_EQ(texts_of(list), (std::vector<std::string>{"e5f6", "e5d6", "e5f6", "e5d6", "e5e6"}));
    const auto nodes = nodes_of(list);
    EXPECT_EQ(nodes[0]->move->en_passant_victim, nullptr);
    ASSERT_NE(nodes[2]->move->en_passant_victim, nullptr);
    ASSERT_NE(nodes[3]->move->en_passant_victim, nullptr);
    EXPECT_EQ(square_text(*nodes[2]->move->en_passant_victim), "f5");
    EXPECT_EQ(square_text(*nodes[3]->move->en_passant_victim), "d5");
    EXPECT_EQ(nodes[2]->move->must_be_empty, SQUARES.sq[square_of("f6")].mask);
    EXPECT_EQ(nodes[2]->move->must_hold_enemy, 0u);
    EXPECT_EQ(skip_text(nodes[3]), "e5e6");
    EXPECT_EQ(skip_text(nodes[4]), "null");

    // Black's en passant rank is the fourth.
    const MoveList& black = list_for(BLACK | PAWN, "d4");
    EXPECT_EQ(texts_of(black), (std::vector<std::string>{"d4e3", "d4c3", "d4e3", "d4c3", "d4d3"}));
}

TEST_F(MoveLists, PawnBeforePromotionHasFourVersionsOfEachMove) {
    const MoveList& list = list_for(WHITE | PAWN, "b7");
    EXPECT_EQ(texts_of(list),
              (std::vector<std::string>{"b7b8Q", "b7b8N", "b7b8B", "b7b8R", "b7c8Q", "b7c8N",
                                        "b7c8B", "b7c8R", "b7a8Q", "b7a8N", "b7a8B", "b7a8R"}));
    const auto nodes = nodes_of(list);
    // The four pushes form a ray: a blocked b8 jumps to the first capture.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(skip_text(nodes[i]), "b7c8Q") << i;
    // Each capture group is independent.
    EXPECT_EQ(nodes[4]->skip, nodes[5]);
    EXPECT_EQ(nodes[7]->skip, nodes[8]);
    EXPECT_EQ(nodes[11]->skip, nullptr);
    // Copies differ only in the promotion type.
    EXPECT_EQ(nodes[4]->move->must_hold_enemy, SQUARES.sq[square_of("c8")].mask);
    EXPECT_EQ(nodes[7]->move->must_hold_enemy, SQUARES.sq[square_of("c8")].mask);
    EXPECT_EQ(nodes[0]->move->must_be_empty, SQUARES.sq[square_of("b8")].mask);
    EXPECT_EQ(nodes[1]->move->promotion, KNIGHT);

    // Black promotes from its second rank, towards rank 1.
    EXPECT_EQ(texts_of(list_for(BLACK | PAWN, "h2")),
              (std::vector<std::string>{"h2h1Q", "h2h1N", "h2h1B", "h2h1R", "h2g1Q", "h2g1N",
                                        "h2g1B", "h2g1R"}));
}

TEST_F(MoveLists, PawnListsAtTheEdges) {
    // A pawn on its last rank has no moves; one on its own back rank keeps its
    // single push and captures (only reachable by a strange FEN).
    EXPECT_EQ(list_for(WHITE | PAWN, "e8").head, nullptr);
    EXPECT_EQ(list_for(BLACK | PAWN, "e1").head, nullptr);
    EXPECT_EQ(texts_of(list_for(WHITE | PAWN, "a1")),
              (std::vector<std::string>{"a1b2", "a1a2"}));
}

TEST_F(MoveLists, RookRaysSkipToTheNextRay) {
    const MoveList& list = list_for(WHITE | ROOK, "a1");
    EXPECT_EQ(texts_of(list),
              (std::vector<std::string>{"a1b1", "a1c1", "a1d1", "a1e1", "a1f1", "a1g1", "a1h1",
                                        "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8"}));
    const auto nodes = nodes_of(list);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(skip_text(nodes[i]), "a1a2") << i;
    for (int i = 7; i < 14; ++i) EXPECT_EQ(skip_text(nodes[i]), "null") << i;
    for (const MoveNode* n : nodes) EXPECT_EQ(n->move->sets_moved_flag, 1);
}

TEST_F(MoveLists, QueenHasBishopRaysThenRookRays) {
    const auto texts = texts_of(list_for(BLACK | QUEEN, "d8"));
    ASSERT_EQ(texts.size(), 21u);
    // First the diagonals (only the two going down exist from the back rank) ...
    EXPECT_EQ(texts.front(), "d8e7");
    // ... and the rook rays after them, which set the moved flag.
    const auto nodes = nodes_of(list_for(BLACK | QUEEN, "d8"));
    int diagonal = 0, straight = 0;
    for (const MoveNode* n : nodes) {
        const bool same_line = n->move->from->rank == n->move->to->rank ||
                               n->move->from->file == n->move->to->file;
        EXPECT_EQ(n->move->sets_moved_flag, same_line ? 1 : 0) << move_text(*n->move);
        if (same_line) {
            ++straight;
        } else {
            EXPECT_EQ(straight, 0) << "diagonal after a straight move: " << move_text(*n->move);
            ++diagonal;
        }
    }
    EXPECT_EQ(diagonal, 7);
    EXPECT_EQ(straight, 14);
}

TEST_F(MoveLists, CastlingOnlyFromTheKingsHomeSquare) {
    const MoveList& list = list_for(WHITE | KING, "e1");
    const auto nodes = nodes_of(list);
    ASSERT_EQ(nodes.size(), 7u);
    const Move& kingside = *nodes[5]->move;
    const Move& queenside = *nodes[6]->move;
    EXPECT_EQ(move_text(kingside), "e1g1");
    EXPECT_EQ(move_text(queenside), "e1c1");
    ASSERT_NE(kingside.castle, nullptr);
    ASSERT_NE(queenside.castle, nullptr);
    EXPECT_EQ(kingside.castle->path_mask, 0x0000000000000006u);
    EXPECT_EQ(queenside.castle->path_mask, 0x0000000000000030u);
    EXPECT_EQ(square_text(*kingside.castle->rook_from), "h1");
    EXPECT_EQ(square_text(*kingside.castle->rook_to), "f1");
    EXPECT_EQ(square_text(*queenside.castle->rook_from), "a1");
    EXPECT_EQ(square_text(*queenside.castle->rook_to), "d1");
    EXPECT_EQ(kingside.must_be_empty, SQUARES.sq[square_of("g1")].mask);
    EXPECT_EQ(kingside.sets_moved_flag, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(nodes[i]->move->castle, nullptr);
        EXPECT_EQ(nodes[i]->move->sets_moved_flag, 1);
    }
    EXPECT_EQ(nodes[6]->skip, nullptr);

    const auto black = nodes_of(list_for(BLACK | KING, "e8"));
    ASSERT_EQ(black.size(), 7u);
    EXPECT_EQ(black[5]->move->castle->path_mask, 0x0600000000000000u);
    EXPECT_EQ(black[6]->move->castle->path_mask, 0x3000000000000000u);
    EXPECT_EQ(square_text(*black[6]->move->castle->rook_to), "d8");

    // Exactly four castling moves exist in all the lists.
    int castles = 0;
    for (const Move& m : table->moves) castles += m.castle != nullptr;
    EXPECT_EQ(castles, 4);
    for (const char* s : {"e8", "d1", "e2"}) {
        for (const MoveNode* n : nodes_of(list_for(WHITE | KING, s))) EXPECT_EQ(n->move->castle, nullptr);
    }
    for (const MoveNode* n : nodes_of(list_for(BLACK | KING, "e1"))) EXPECT_EQ(n->move->castle, nullptr);
}

TEST_F(MoveLists, CodesThatNameNoPieceHaveEmptyLists) {
    for (int code : {0, 7, 8, 15, 16, 23, 24, 31}) {
        for (int s = 0; s < 64; ++s) {
            const MoveList& list = table->lists[code * 64 + s];
            EXPECT_EQ(list.head, nullptr) << code << " " << s;
        }
    }
}

TEST_F(MoveLists, EveryMoveIsInExactlyOneListAndIndexesRoundTrip) {
    size_t total = 0;
    for (const MoveList& list : table->lists) total += nodes_of(list).size();
    EXPECT_EQ(total, size_t(TOTAL_MOVES));
    EXPECT_EQ(table->moves.size(), size_t(TOTAL_MOVES));

    // A node's cached target mask is its move's.
    for (const MoveNode& n : table->nodes) EXPECT_EQ(n.to_mask, n.move->to->mask);

    const Move* some = nodes_of(list_for(BLACK | KNIGHT, "g8"))[1]->move;
    const uint32_t index = move_index(*table, some);
    EXPECT_NE(index, NO_MOVE_INDEX);
    EXPECT_EQ(move_at(*table, index), some);
    EXPECT_EQ(move_index(*table, nullptr), NO_MOVE_INDEX);
    EXPECT_EQ(move_at(*table, NO_MOVE_INDEX), nullptr);
    EXPECT_EQ(move_at(*table, TOTAL_MOVES), nullptr);
    Move foreign{};
    EXPECT_EQ(move_index(*table, &foreign), NO_MOVE_INDEX);
}

}  // namespace
