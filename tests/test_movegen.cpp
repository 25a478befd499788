// Move generation with king-capture detection, making and unmaking moves and
// the null move, and playing moves given by their squares.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frontend/uci.h"
#include "tests/support.h"

namespace {

const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

int sq(const char* text) { return square_index(text[1] - '1', 'h' - text[0]); }

std::vector<std::string> generated(EngineContext& ctx) {
    generate_moves(ctx);
    std::vector<std::string> texts;
    for (const MoveEntry& e : current_list(ctx.storage)) texts.push_back(move_text(*e.move));
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const auto& t : texts)
        if (t == text) return true;
    return false;
}

// The generated move with this text (upper-case promotion letter), or none.
const Move* find_move(EngineContext& ctx, const std::string& text) {
    generate_moves(ctx);
    for (const MoveEntry& e : current_list(ctx.storage))
        if (move_text(*e.move) == text) return e.move;
    return nullptr;
}

// Plays a move word the way the "position" command does.
bool play(EngineContext& ctx, const std::string& word) {
    const int promotion = word.size() > 4 ? (word[4] == 'n' ? KNIGHT : word[4] == 'b' ? BISHOP
                                                : word[4] == 'r' ? ROOK : QUEEN)
                                          : 0;
    return play_move_by_squares(ctx, 'h' - word[0], word[1] - '1', 'h' - word[2], word[3] - '1',
                                promotion);
}

// Makes the move and tells whether the reply generation finds it legal; the
// move stays made.
bool make_and_test(EngineContext& ctx, const Move* move) {
    make_move(ctx, move);
    generate_moves(ctx);
    return !ctx.storage.king_capture_flag;
}

// Everything a make/unmake pair must leave as it was.
struct Snapshot {
    const Piece* slots[64];
    std::vector<Piece> pieces;
    int32_t side;
    uint64_t own, opp;
    uint32_t ply;
    PlyRecord record;

    explicit Snapshot(const EngineContext& ctx) {
        const Position& pos = ctx.position;
        for (int s = 0; s < 64; ++s) slots[s] = pos.board[s].piece;
        for (int i = 0; i < pos.piece_count; ++i) pieces.push_back(*pos.pieces[i]);
        side = pos.side_to_move;
        own = pos.own_occupancy;
        opp = pos.opponent_occupancy;
        ply = ctx.storage.ply;
        record = ctx.storage.records[ply];
    }
};

void expect_same(const Snapshot& a, const Snapshot& b, const std::string& what) {
    for (int s = 0; s < 64; ++s) EXPECT_EQ(a.slots[s], b.slots[s]) << what << " slot " << s;
    ASSERT_EQ(a.pieces.size(), b.pieces.size()) << what;
    for (size_t i = 0; i < a.pieces.size(); ++i) {
        EXPECT_EQ(a.pieces[i].code, b.pieces[i].code) << what << " piece " << i;
        EXPECT_EQ(a.pieces[i].square, b.pieces[i].square) << what << " piece " << i;
        EXPECT_EQ(a.pieces[i].moved, b.pieces[i].moved) << what << " piece " << i;
    }
    EXPECT_EQ(a.side, b.side) << what;
    EXPECT_EQ(a.own, b.own) << what;
    EXPECT_EQ(a.opp, b.opp) << what;
    EXPECT_EQ(a.ply, b.ply) << what;
    // captured and moved of the current record are the unmake's scratch fields.
    EXPECT_EQ(a.record.key, b.record.key) << what;
    EXPECT_EQ(a.record.first_repeatable_ply, b.record.first_repeatable_ply) << what;
    EXPECT_EQ(a.record.en_passant, b.record.en_passant) << what;
    EXPECT_EQ(a.record.king_capture_mask, b.record.king_capture_mask) << what;
}

// The occupancy sets as the board has them, for the side to move and the other.
void expect_sets_match_board(const EngineContext& ctx, const std::string& what) {
    const Position& pos = ctx.position;
    uint64_t own = 0, opp = 0;
    for (int s = 0; s < 64; ++s) {
        const Piece* p = pos.board[s].piece;
        if (!p) continue;
        ((p->code & COLOUR_MASK) == pos.side_to_move ? own : opp) |= uint64_t(1) << s;
    }
    EXPECT_EQ(own, pos.own_occupancy) << what;
    EXPECT_EQ(opp, pos.opponent_occupancy) << what;
}

class Generation : public ::testing::Test {
protected:
    TestEngine engine;
    EngineContext& ctx = *engine;
    void fen(const std::string& text) { read_fen(ctx, text); }
};

TEST_F(Generation, InitialPositionInPieceListOrder) {
    EXPECT_EQ(generated(ctx),
              (std::vector<std::string>{"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                        "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                        "h2h3", "h2h4", "b1c3", "b1a3", "g1h3", "g1f3"}));
    for (const MoveEntry& e : current_list(ctx.storage)) EXPECT_EQ(e.score, 0);
    EXPECT_EQ(ctx.storage.king_capture_flag, 0);
}

TEST_F(Generation, EnPassantOnlyRightAfterTheDoublePush) {
    fen("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
    ASSERT_TRUE(play(ctx, "d7d5"));
    const Move* ep = find_move(ctx, "e5d6");
    ASSERT_NE(ep, nullptr);
    ASSERT_NE(ep->en_passant_victim, nullptr);

    // The capture takes the pawn from d5, not from d6, and unmaking puts it back.
    Piece* victim = ctx.position.board[sq("d5")].piece;
    const Snapshot before(ctx);
    make_move(ctx, ep);
    EXPECT_EQ(ctx.position.board[sq("d5")].piece, nullptr);
    EXPECT_EQ(victim->square, nullptr);
    EXPECT_NE(ctx.position.board[sq("d6")].piece, nullptr);
    EXPECT_EQ(current_record(ctx.storage).key, compute_key(ctx.keys, ctx.position));
    expect_sets_match_board(ctx, "after en passant");
    unmake_move(ctx, ep);
    EXPECT_EQ(ctx.position.board[sq("d5")].piece, victim);
    expect_same(before, Snapshot(ctx), "en passant undone");

    // One move later the chance is gone.
    ASSERT_TRUE(play(ctx, "e1e2"));
    ASSERT_TRUE(play(ctx, "e8e7"));
    EXPECT_FALSE(contains(generated(ctx), "e5d6"));
    EXPECT_TRUE(contains(generated(ctx), "e5e6"));
}

TEST_F(Generation, EnPassantFromAFenNamesThePawnThatMoved) {
    fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    EXPECT_TRUE(contains(generated(ctx), "e5d6"));
    fen("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(contains(generated(ctx), "e5d6"));
}

TEST_F(Generation, CastlingNeedsTheWholeWayBetweenKingAndRookEmpty) {
    fen("r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1");
    auto moves = generated(ctx);
    EXPECT_TRUE(contains(moves, "e1g1"));
    EXPECT_FALSE(contains(moves, "e1c1"));  // the knight on b1 is in the way

    // With b1, c1 and d1 empty it is generated even though d1 is attacked ...
    fen("3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    const Move* castle = find_move(ctx, "e1c1");
    ASSERT_NE(castle, nullptr);
    // ... and refused one ply later, when the rook can take on the king's path.
    EXPECT_FALSE(make_and_test(ctx, castle));
}

TEST_F(Generation, CastlingNeedsUnmovedPiecesAndTheRookAtHome) {
    // A rook that moved away and back has lost the right.
    fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    ASSERT_TRUE(play(ctx, "h1h2"));
    ASSERT_TRUE(play(ctx, "e8e7"));
    ASSERT_TRUE(play(ctx, "h2h1"));
    ASSERT_TRUE(play(ctx, "e7e8"));
    EXPECT_FALSE(contains(generated(ctx), "e1g1"));

    // The right granted by a FEN with a knight on h1 is not a rook's right.
    fen("4k3/8/8/8/8/8/8/4K2N w K - 0 1");
    EXPECT_FALSE(contains(generated(ctx), "e1g1"));
}

TEST_F(Generation, CastlingOutOfCheckIsCaughtByAPawnCaptureOfTheEmptyOrigin) {
    // The black pawn on d2 gives check; after castling, e1 is empty.
    fen("4k3/8/8/8/8/8/3p4/4K2R w K - 0 1");
    const Move* castle = find_move(ctx, "e1g1");
    ASSERT_NE(castle, nullptr);
    make_move(ctx, castle);
    generate_moves(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 1);
    // The walk stopped at the pawn's capture to e1: the king's five moves and the
    // four promoting pushes to d1 were found before it.
    EXPECT_EQ(move_count(ctx.storage), 9u);
    unmake_move(ctx, castle);

    // Without the pawn the castling stands.
    fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    EXPECT_TRUE(make_and_test(ctx, find_move(ctx, "e1g1")));
}

TEST_F(Generation, BothGeneratorsStopAtTheFirstKingCapture) {
    fen("4r1k1/8/8/8/8/8/8/R3K3 w - - 0 1");
    // A fresh FEN has an empty king-capture mask: nothing is detected there.
    generate_moves(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 0);
    // a1a2 leaves the king on the rook's file.
    const Move* move = find_move(ctx, "a1a2");
    ASSERT_NE(move, nullptr);
    make_move(ctx, move);
    generate_captures(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 1);
    EXPECT_EQ(move_count(ctx.storage), 0u);
    generate_moves(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 1);
    // The rook on e8 comes first in the piece list: it stopped at e1 after its
    // moves along the eighth rank and down to e2 were listed.
    const auto& list = current_list(ctx.storage);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(move_text(*list.back().move), "e8e2");
}

TEST_F(Generation, CapturesAreTheMovesToOccupiedSquaresInTheSameOrder) {
    fen(KIWIPETE);
    generate_moves(ctx);
    std::vector<const Move*> expected;
    for (const MoveEntry& e : current_list(ctx.storage))
        if (e.move->to->mask & ctx.position.opponent_occupancy) expected.push_back(e.move);
    generate_captures(ctx);
    std::vector<const Move*> captures;
    for (const MoveEntry& e : current_list(ctx.storage)) captures.push_back(e.move);
    EXPECT_EQ(captures, expected);
    EXPECT_EQ(captures.size(), 8u);
}

TEST_F(Generation, PromotionsComeQueenFirstAndCapturingOnesAreCaptures) {
    fen("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(generated(ctx),
              (std::vector<std::string>{"e7e8Q", "e7e8N", "e7e8B", "e7e8R", "e7d8Q", "e7d8N",
                                        "e7d8B", "e7d8R", "a1b1", "a1b2", "a1a2"}));
    generate_captures(ctx);
    std::vector<std::string> captures;
    for (const MoveEntry& e : current_list(ctx.storage)) captures.push_back(move_text(*e.move));
    EXPECT_EQ(captures, (std::vector<std::string>{"e7d8Q", "e7d8N", "e7d8B", "e7d8R"}));
}

TEST_F(Generation, BlockedPawnSkipsItsDoublePush) {
    fen("4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1");
    const auto moves = generated(ctx);
    EXPECT_FALSE(contains(moves, "e2e3"));
    EXPECT_FALSE(contains(moves, "e2e4"));
    fen("4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1");
    const auto moves2 = generated(ctx);
    EXPECT_TRUE(contains(moves2, "e2e3"));
    EXPECT_FALSE(contains(moves2, "e2e4"));
}

// ---------------------------------------------------------------------------
// Making and unmaking
// ---------------------------------------------------------------------------

TEST_F(Generation, DoublePushRecordsThePawnsSquareAndRestartsTheWindow) {
    const Move* move = find_move(ctx, "e2e4");
    make_move(ctx, move);
    const PlyRecord& rec = current_record(ctx.storage);
    EXPECT_EQ(ctx.storage.ply, 1u);
    ASSERT_NE(rec.en_passant, nullptr);
    EXPECT_EQ(square_text(*rec.en_passant), "e4");
    EXPECT_EQ(rec.key, compute_key(ctx.keys, ctx.position));
    EXPECT_EQ(rec.first_repeatable_ply, 1u);
    EXPECT_EQ(ctx.position.side_to_move, BLACK);

    // A knight move that captures nothing keeps the window.
    make_move(ctx, find_move(ctx, "g8f6"));
    EXPECT_EQ(current_record(ctx.storage).first_repeatable_ply, 1u);
    EXPECT_EQ(current_record(ctx.storage).en_passant, nullptr);
}

TEST_F(Generation, KingsideCastlingMovesTheRookAndGuardsThePath) {
    fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Snapshot before(ctx);
    Piece* king = ctx.position.white_king;
    Piece* rook = ctx.position.board[sq("h1")].piece;
    const Move* castle = find_move(ctx, "e1g1");
    make_move(ctx, castle);
    const uint64_t expected = SQUARES.sq[sq("e1")].mask | SQUARES.sq[sq("f1")].mask |
                              SQUARES.sq[sq("g1")].mask | SQUARES.sq[sq("e8")].mask;
    EXPECT_EQ(current_record(ctx.storage).king_capture_mask, expected);
    EXPECT_EQ(ctx.position.board[sq("f1")].piece, rook);
    EXPECT_EQ(rook->moved, 1);
    EXPECT_EQ(king->moved, 0);  // castling itself leaves the king's flag alone
    EXPECT_EQ(current_record(ctx.storage).key, compute_key(ctx.keys, ctx.position));
    expect_sets_match_board(ctx, "after castling");
    unmake_move(ctx, castle);
    EXPECT_EQ(ctx.position.board[sq("h1")].piece, rook);
    EXPECT_EQ(rook->moved, 0);
    expect_same(before, Snapshot(ctx), "castling undone");
}

TEST_F(Generation, KingAndRookMovesSetAndRestoreTheMovedFlag) {
    fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Snapshot before(ctx);
    for (const char* text : {"e1f1", "a1a5", "h1h8"}) {
        SCOPED_TRACE(text);
        const Move* move = find_move(ctx, text);
        ASSERT_NE(move, nullptr);
        Piece* mover = ctx.position.board[square_index(*move->from)].piece;
        make_move(ctx, move);
        EXPECT_EQ(mover->moved, 1);
        unmake_move(ctx, move);
        EXPECT_EQ(mover->moved, 0);
        expect_same(before, Snapshot(ctx), text);
    }
}

TEST_F(Generation, PromotionKeepsThePieceAndUpdatesTheKey) {
    fen("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1");
    const Snapshot before(ctx);
    Piece* pawn = ctx.position.board[sq("e7")].piece;
    for (const char* text : {"e7e8Q", "e7e8N", "e7d8R", "e7d8B"}) {
        SCOPED_TRACE(text);
        const Move* move = find_move(ctx, text);
        ASSERT_NE(move, nullptr);
        make_move(ctx, move);
        const Piece* promoted = ctx.position.board[square_index(*move->to)].piece;
        EXPECT_EQ(promoted, pawn);
        EXPECT_EQ(promoted->code, WHITE | move->promotion);
        EXPECT_EQ(current_record(ctx.storage).key, compute_key(ctx.keys, ctx.position));
        // A promotion is a pawn move: the repetition window restarts.
        EXPECT_EQ(current_record(ctx.storage).first_repeatable_ply, 1u);
        unmake_move(ctx, move);
        EXPECT_EQ(pawn->code, WHITE | PAWN);
        expect_same(before, Snapshot(ctx), text);
    }
}

TEST_F(Generation, NullMoveAndTheCheckTest) {
    fen("4k3/8/8/3pP3/8/8/8/4K2r w - d6 0 1");
    const Snapshot before(ctx);
    const uint64_t key = current_record(ctx.storage).key;
    make_null_move(ctx);
    const PlyRecord& rec = current_record(ctx.storage);
    EXPECT_EQ(ctx.position.side_to_move, BLACK);
    EXPECT_EQ(rec.key, key ^ ctx.keys.side_key);
    EXPECT_EQ(rec.key, compute_key(ctx.keys, ctx.position));
    EXPECT_EQ(rec.en_passant, nullptr);
    EXPECT_EQ(rec.first_repeatable_ply, 1u);
    EXPECT_EQ(rec.king_capture_mask, SQUARES.sq[sq("e1")].mask | SQUARES.sq[sq("e8")].mask);
    expect_sets_match_board(ctx, "after null move");
    // The rook on h1 attacks the white king: the check test says so.
    generate_moves(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 1);
    unmake_null_move(ctx);
    expect_same(before, Snapshot(ctx), "null move undone");

    // Black to move is not in check.
    fen("4k3/8/8/8/8/8/8/4K2r b - - 0 1");
    make_null_move(ctx);
    generate_moves(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 0);
    unmake_null_move(ctx);
}

TEST_F(Generation, OnlyKingAndPawns) {
    fen("4k3/pppp4/8/8/8/8/PPPP4/4K1N1 w - - 0 1");
    EXPECT_FALSE(only_king_and_pawns(ctx));
    fen("4k3/pppp4/8/8/8/8/PPPP4/4K1N1 b - - 0 1");
    EXPECT_TRUE(only_king_and_pawns(ctx));
    // A captured piece no longer counts.
    fen("4k3/8/8/8/8/8/8/4K1Nr b - - 0 1");
    make_move(ctx, find_move(ctx, "h1g1"));
    EXPECT_TRUE(only_king_and_pawns(ctx));
}

// Random legal play from several positions: every generated move, made and
// unmade, keeps the incremental key equal to the recomputed one and restores
// everything; the capture generator lists exactly the moves onto opposing
// pieces, in the same order.
TEST(GenerationProperty, MakeUnmakeRestoresAndKeysStayExact) {
    const char* const starts[] = {
        START_FEN,
        KIWIPETE,
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    };
    TestEngine engine;
    EngineContext& ctx = *engine;
    std::mt19937 random(20240613);
    int positions = 0, moves_checked = 0;
    for (const char* start : starts) {
        for (int game = 0; game < 4; ++game) {
            read_fen(ctx, start);
            for (int ply = 0; ply < 80; ++ply) {
                const std::string where = std::string(start) + " game " +
                                          std::to_string(game) + " ply " + std::to_string(ply);
                generate_moves(ctx);
                ASSERT_EQ(ctx.storage.king_capture_flag, 0) << where;
                const std::vector<MoveEntry> list = current_list(ctx.storage);

                std::vector<const Move*> onto_opponent;
                for (const MoveEntry& e : list)
                    if (e.move->to->mask & ctx.position.opponent_occupancy) onto_opponent.push_back(e.move);
                generate_captures(ctx);
                std::vector<const Move*> captures;
                for (const MoveEntry& e : current_list(ctx.storage)) captures.push_back(e.move);
                EXPECT_EQ(captures, onto_opponent) << where;

                const Snapshot before(ctx);
                std::vector<const Move*> legal;
                for (const MoveEntry& e : list) {
                    make_move(ctx, e.move);
                    EXPECT_EQ(current_record(ctx.storage).key, compute_key(ctx.keys, ctx.position))
                        << where << " " << move_text(*e.move);
                    expect_sets_match_board(ctx, where + " " + move_text(*e.move));
                    generate_moves(ctx);
                    if (!ctx.storage.king_capture_flag) legal.push_back(e.move);
                    unmake_move(ctx, e.move);
                    expect_same(before, Snapshot(ctx), where + " " + move_text(*e.move));
                    ++moves_checked;
                }
                ++positions;
                if (legal.empty() || HasFailure()) break;
                make_move(ctx, legal[random() % legal.size()]);
            }
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(positions, 1000);
    EXPECT_GT(moves_checked, 20000);
}

// ---------------------------------------------------------------------------
// Playing moves by their squares, and the "position" command
// ---------------------------------------------------------------------------

TEST_F(Generation, PositionCommandPlaysItsMoves) {
    EXPECT_EQ(handle_line(ctx, "position startpos moves e2e4 e7e5 g1f3"), CONTINUE);
    EXPECT_EQ(engine.take_output(), "");
    EXPECT_EQ(ctx.storage.ply, 3u);
    EXPECT_EQ(ctx.position.side_to_move, BLACK);
    ASSERT_NE(ctx.position.board[sq("f3")].piece, nullptr);
    EXPECT_EQ(ctx.position.board[sq("f3")].piece->code, WHITE | KNIGHT);
    EXPECT_EQ(ctx.position.board[sq("g1")].piece, nullptr);
    EXPECT_EQ(ctx.position.board[sq("e5")].piece->code, BLACK | PAWN);
}

TEST_F(Generation, IllegalAndForeignMoves) {
    const uint64_t start_key = current_record(ctx.storage).key;
    handle_line(ctx, "position startpos moves e2e5");
    EXPECT_EQ(engine.take_output(), "error: illegal move e2e5\n");
    EXPECT_EQ(ctx.storage.ply, 0u);
    EXPECT_EQ(current_record(ctx.storage).key, start_key);

    // A black piece while White is to move: refused without a word.
    handle_line(ctx, "position startpos moves e7e5");
    EXPECT_EQ(engine.take_output(), "");
    EXPECT_EQ(ctx.storage.ply, 0u);
    EXPECT_EQ(ctx.position.board[sq("e7")].piece->code, BLACK | PAWN);

    // Taking an own piece or the opposing king is refused silently too.
    EXPECT_FALSE(play(ctx, "d1d2"));
    read_fen(ctx, "4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(play(ctx, "e7e8"));
    EXPECT_EQ(engine.take_output(), "");
    EXPECT_EQ(ctx.storage.ply, 0u);

    // The move is still played later in the same list.
    handle_line(ctx, "position startpos moves e2e5 e2e4");
    EXPECT_EQ(engine.take_output(), "error: illegal move e2e5\n");
    EXPECT_EQ(ctx.storage.ply, 1u);
}

TEST_F(Generation, PromotionChoiceWhenPlayedBySquares) {
    struct Case {
        const char* word;
        int code;
    };
    const Case cases[] = {{"e7e8", WHITE | QUEEN}, {"e7e8n", WHITE | KNIGHT},
                          {"e7e8r", WHITE | ROOK}, {"e7e8b", WHITE | BISHOP},
                          {"e7e8q", WHITE | QUEEN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        read_fen(ctx, "8/4P3/8/8/8/k7/8/K7 w - - 0 1");
        EXPECT_TRUE(play(ctx, c.word));
        ASSERT_NE(ctx.position.board[sq("e8")].piece, nullptr);
        EXPECT_EQ(ctx.position.board[sq("e8")].piece->code, c.code);
    }
}

TEST_F(Generation, GameLineStopsShortOfTheStorage) {
    // Knights going out and back: any number of plies.
    const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (uint32_t i = 0; i < GAME_PLY_LIMIT; ++i) ASSERT_TRUE(play(ctx, cycle[i % 4])) << i;
    EXPECT_EQ(ctx.storage.ply, GAME_PLY_LIMIT);
    EXPECT_EQ(engine.take_output(), "");
    const Snapshot before(ctx);

    EXPECT_FALSE(play(ctx, cycle[GAME_PLY_LIMIT % 4]));
    EXPECT_EQ(engine.take_output(), std::string("error: game line too long, move not played ") +
                                        cycle[GAME_PLY_LIMIT % 4] + "\n");
    expect_same(before, Snapshot(ctx), "refused move");

    // A search above the game line still has room: generation and a make at the
    // last game ply stay inside the storage.
    generate_moves(ctx);
    EXPECT_EQ(move_count(ctx.storage), 20u);
    EXPECT_LT(ctx.storage.ply + 1, PLY_CAPACITY);
}

TEST(GenerationEndToEnd, PromotionLetterChoosesThePiece) {
    const std::string fen = "position fen 8/4P3/8/8/8/k7/8/K7 w - - 0 1 moves ";
    struct Case {
        const char* word;
        const char* board;
    };
    const Case cases[] = {{"e7e8n", "4N3/8/8/8/8/k7/8/K7 b "},
                          {"e7e8b", "4B3/8/8/8/8/k7/8/K7 b "},
                          {"e7e8", "4Q3/8/8/8/8/k7/8/K7 b "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const RunResult r = run_engine(fen + c.word + "\ninfo\nquit\n");
        EXPECT_EQ(r.status, 0);
        const auto lines = split_lines(r.out);
        bool found = false;
        // The report's move list may end on the line that "FEN: " closes.
        const std::string label = "FEN: ";
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            const std::string& l = lines[i];
            if (l.size() >= label.size() && l.compare(l.size() - label.size(), label.size(), label) == 0)
                found = lines[i + 1] == c.board;
        }
        EXPECT_TRUE(found) << r.out.substr(0, 2000);
    }
}

}  // namespace
