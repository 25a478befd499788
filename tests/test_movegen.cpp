// Move generation with king-capture detection, making and unmaking moves and
// the null move, the game's consistency check through random games and the
// problems it names, move text and move words, and playing moves given by words.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

std::vector<std::string> texts_of(const std::vector<MoveEntry>& list) {
    std::vector<std::string> texts;
    for (const MoveEntry& e : list) texts.push_back(move_text(*e.move));
    return texts;
}

std::vector<std::string> generated(EngineContext& ctx) {
    generate(ctx);
    return texts_of(current_list(ctx.storage));
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const auto& t : texts)
        if (t == text) return true;
    return false;
}

// Makes the move and tells whether the reply generation finds it legal; the
// move stays made.
bool make_and_test(EngineContext& ctx, const Move* move) {
    make(ctx, move);
    generate(ctx);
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

uint64_t current_key(const EngineContext& ctx) { return current_record(ctx.storage).key; }
uint64_t recomputed_key(const EngineContext& ctx) { return compute_key(ctx.keys, ctx.position); }

class Generation : public ::testing::Test {
protected:
    TestEngine engine;
    EngineContext& ctx = *engine;
    void fen(const std::string& text) { set_position(ctx, text); }
    const Piece* at(const char* square) { return ctx.position.board[square_of(square)].piece; }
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
    ASSERT_TRUE(play_word(ctx, "d7d5"));
    const Move* ep = find_move(ctx, "e5d6");
    ASSERT_NE(ep, nullptr);
    ASSERT_NE(ep->en_passant_victim, nullptr);

    // The capture takes the pawn from d5, not from d6, and unmaking puts it back.
    const Piece* victim = at("d5");
    const Snapshot before(ctx);
    make(ctx, ep);
    EXPECT_EQ(at("d5"), nullptr);
    EXPECT_EQ(victim->square, nullptr);
    EXPECT_NE(at("d6"), nullptr);
    EXPECT_EQ(current_key(ctx), recomputed_key(ctx));
    expect_sets_match_board(ctx, "after en passant");
    unmake(ctx, ep);
    EXPECT_EQ(at("d5"), victim);
    expect_same(before, Snapshot(ctx), "en passant undone");

    // One move later the chance is gone.
    ASSERT_TRUE(play_words(ctx, "e1e2 e8e7"));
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
    ASSERT_TRUE(play_words(ctx, "h1h2 e8e7 h2h1 e7e8"));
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
    make(ctx, castle);
    generate(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 1);
    // The walk stopped at the pawn's capture to e1: the king's five moves and the
    // four promoting pushes to d1 were found before it.
    EXPECT_EQ(move_count(ctx.storage), 9u);
    unmake(ctx, castle);

    // Without the pawn the castling stands.
    fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    EXPECT_TRUE(make_and_test(ctx, find_move(ctx, "e1g1")));
}

TEST_F(Generation, BothGeneratorsStopAtTheFirstKingCapture) {
    fen("4r1k1/8/8/8/8/8/8/R3K3 w - - 0 1");
    // A fresh FEN has an empty king-capture mask: nothing is detected there.
    generate(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 0);
    // a1a2 leaves the king on the rook's file.
    const Move* move = find_move(ctx, "a1a2");
    ASSERT_NE(move, nullptr);
    make(ctx, move);
    generate_captures(ctx.position, ctx.move_lists, ctx.storage);
    EXPECT_EQ(ctx.storage.king_capture_flag, 1);
    EXPECT_EQ(move_count(ctx.storage), 0u);
    generate(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 1);
    // The rook on e8 comes first in the piece list: it stopped at e1 after its
    // moves along the eighth rank and down to e2 were listed.
    const auto& list = current_list(ctx.storage);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(move_text(*list.back().move), "e8e2");
}

TEST_F(Generation, CapturesAreTheMovesToOccupiedSquaresInTheSameOrder) {
    fen(KIWIPETE);
    generate(ctx);
    std::vector<const Move*> expected;
    for (const MoveEntry& e : current_list(ctx.storage))
        if (e.move->to->mask & ctx.position.opponent_occupancy) expected.push_back(e.move);
    generate_captures(ctx.position, ctx.move_lists, ctx.storage);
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
    generate_captures(ctx.position, ctx.move_lists, ctx.storage);
    EXPECT_EQ(texts_of(current_list(ctx.storage)),
              (std::vector<std::string>{"e7d8Q", "e7d8N", "e7d8B", "e7d8R"}));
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
    make(ctx, find_move(ctx, "e2e4"));
    const PlyRecord& rec = current_record(ctx.storage);
    EXPECT_EQ(ctx.storage.ply, 1u);
    ASSERT_NE(rec.en_passant, nullptr);
    EXPECT_EQ(square_text(*rec.en_passant), "e4");
    EXPECT_EQ(rec.key, recomputed_key(ctx));
    EXPECT_EQ(rec.first_repeatable_ply, 1u);
    EXPECT_EQ(ctx.position.side_to_move, BLACK);

    // A knight move that captures nothing keeps the window.
    make(ctx, find_move(ctx, "g8f6"));
    EXPECT_EQ(current_record(ctx.storage).first_repeatable_ply, 1u);
    EXPECT_EQ(current_record(ctx.storage).en_passant, nullptr);
}

TEST_F(Generation, KingsideCastlingMovesTheRookAndGuardsThePath) {
    fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Snapshot before(ctx);
    const Piece* king = ctx.position.white_king;
    const Piece* rook = at("h1");
    const Move* castle = find_move(ctx, "e1g1");
    make(ctx, castle);
    uint64_t expected = 0;
    for (const char* s : {"e1", "f1", "g1", "e8"}) expected |= SQUARES.sq[square_of(s)].mask;
    EXPECT_EQ(current_record(ctx.storage).king_capture_mask, expected);
    EXPECT_EQ(at("f1"), rook);
    EXPECT_EQ(rook->moved, 1);
    EXPECT_EQ(king->moved, 0);  // castling itself leaves the king's flag alone
    EXPECT_EQ(current_key(ctx), recomputed_key(ctx));
    expect_sets_match_board(ctx, "after castling");
    unmake(ctx, castle);
    EXPECT_EQ(at("h1"), rook);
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
        const Piece* mover = ctx.position.board[square_index(*move->from)].piece;
        make(ctx, move);
        EXPECT_EQ(mover->moved, 1);
        unmake(ctx, move);
        EXPECT_EQ(mover->moved, 0);
        expect_same(before, Snapshot(ctx), text);
    }
}

TEST_F(Generation, PromotionKeepsThePieceAndUpdatesTheKey) {
    fen("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1");
    const Snapshot before(ctx);
    const Piece* pawn = at("e7");
    for (const char* text : {"e7e8Q", "e7e8N", "e7d8R", "e7d8B"}) {
        SCOPED_TRACE(text);
        const Move* move = find_move(ctx, text);
        ASSERT_NE(move, nullptr);
        make(ctx, move);
        const Piece* promoted = ctx.position.board[square_index(*move->to)].piece;
        EXPECT_EQ(promoted, pawn);
        EXPECT_EQ(promoted->code, WHITE | move->promotion);
        EXPECT_EQ(current_key(ctx), recomputed_key(ctx));
        // A promotion is a pawn move: the repetition window restarts.
        EXPECT_EQ(current_record(ctx.storage).first_repeatable_ply, 1u);
        unmake(ctx, move);
        EXPECT_EQ(pawn->code, WHITE | PAWN);
        expect_same(before, Snapshot(ctx), text);
    }
}

TEST_F(Generation, NullMoveAndTheCheckTest) {
    fen("4k3/8/8/3pP3/8/8/8/4K2r w - d6 0 1");
    const Snapshot before(ctx);
    const uint64_t key = current_key(ctx);
    make_null_move(ctx.position, ctx.storage, ctx.keys);
    const PlyRecord& rec = current_record(ctx.storage);
    EXPECT_EQ(ctx.position.side_to_move, BLACK);
    EXPECT_EQ(rec.key, key ^ ctx.keys.side_key);
    EXPECT_EQ(rec.key, recomputed_key(ctx));
    EXPECT_EQ(rec.en_passant, nullptr);
    EXPECT_EQ(rec.first_repeatable_ply, 1u);
    EXPECT_EQ(rec.king_capture_mask, SQUARES.sq[SQ_E1].mask | SQUARES.sq[SQ_E8].mask);
    expect_sets_match_board(ctx, "after null move");
    // The rook on h1 attacks the white king: the check test says so.
    generate(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 1);
    unmake_null_move(ctx.position, ctx.storage);
    expect_same(before, Snapshot(ctx), "null move undone");

    // Black to move is not in check.
    fen("4k3/8/8/8/8/8/8/4K2r b - - 0 1");
    make_null_move(ctx.position, ctx.storage, ctx.keys);
    generate(ctx);
    EXPECT_EQ(ctx.storage.king_capture_flag, 0);
    unmake_null_move(ctx.position, ctx.storage);
}

TEST_F(Generation, OnlyKingAndPawns) {
    fen("4k3/pppp4/8/8/8/8/PPPP4/4K1N1 w - - 0 1");
    EXPECT_FALSE(only_king_and_pawns(ctx.position));
    fen("4k3/pppp4/8/8/8/8/PPPP4/4K1N1 b - - 0 1");
    EXPECT_TRUE(only_king_and_pawns(ctx.position));
    // A captured piece no longer counts.
    fen("4k3/8/8/8/8/8/8/4K1Nr b - - 0 1");
    make(ctx, find_move(ctx, "h1g1"));
    EXPECT_TRUE(only_king_and_pawns(ctx.position));
}

// Random legal play from several positions: every generated move, made and
// unmade, keeps the incremental key equal to the recomputed one and restores
// everything; the reply test without a list gives the reply generation's
// verdict; the capture generator lists exactly the moves onto opposing pieces,
// in the same order.
TEST(GenerationProperty, MakeUnmakeRestoresAndKeysStayExact) {
    const char* const starts[] = {START_FEN,        KIWIPETE,         PERFT_POSITION_3,
                                  PERFT_POSITION_4, PERFT_POSITION_5, PERFT_POSITION_6};
    TestEngine engine;
    EngineContext& ctx = *engine;
    std::mt19937 random(20240613);
    int positions = 0, moves_checked = 0, refuted = 0;
    for (const char* start : starts) {
        for (int game = 0; game < 4; ++game) {
            set_position(ctx, start);
            for (int ply = 0; ply < 80; ++ply) {
                const std::string where = std::string(start) + " game " +
                                          std::to_string(game) + " ply " + std::to_string(ply);
                generate(ctx);
                ASSERT_EQ(ctx.storage.king_capture_flag, 0) << where;
                const std::vector<MoveEntry> list = current_list(ctx.storage);

                std::vector<const Move*> onto_opponent;
                for (const MoveEntry& e : list)
                    if (e.move->to->mask & ctx.position.opponent_occupancy) onto_opponent.push_back(e.move);
                generate_captures(ctx.position, ctx.move_lists, ctx.storage);
                std::vector<const Move*> captures;
                for (const MoveEntry& e : current_list(ctx.storage)) captures.push_back(e.move);
                EXPECT_EQ(captures, onto_opponent) << where;

                const Snapshot before(ctx);
                std::vector<const Move*> legal;
                for (const MoveEntry& e : list) {
                    const std::string what = where + " " + move_text(*e.move);
                    make(ctx, e.move);
                    EXPECT_EQ(current_key(ctx), recomputed_key(ctx)) << what;
                    expect_sets_match_board(ctx, what);
                    const bool verdict = reply_captures_king(ctx.position, ctx.move_lists, ctx.storage);
                    generate(ctx);
                    EXPECT_EQ(verdict, ctx.storage.king_capture_flag != 0) << what;
                    if (!ctx.storage.king_capture_flag) legal.push_back(e.move);
                    refuted += ctx.storage.king_capture_flag;
                    unmake(ctx, e.move);
                    expect_same(before, Snapshot(ctx), what);
                    ++moves_checked;
                }
                ++positions;
                if (legal.empty() || HasFailure()) break;
                make(ctx, legal[random() % legal.size()]);
            }
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(positions, 1000);
    EXPECT_GT(moves_checked, 20000);
    // Both verdicts were met often, so the agreement above means something.
    EXPECT_GT(refuted, 500);
}

// ---------------------------------------------------------------------------
// The consistency check through random games
// ---------------------------------------------------------------------------

// The whole state that unmaking a move or a null move must give back: the
// position copied whole (its pointers still point into the live position, so
// they compare as they are) and the current ply with its record.
struct WholeState {
    Position pos;
    uint32_t ply;
    PlyRecord record;
    explicit WholeState(const EngineContext& ctx)
        : pos(ctx.position), ply(ctx.storage.ply), record(current_record(ctx.storage)) {}
};

// The first field in which the context differs from the state, or "".
std::string difference(const WholeState& state, const EngineContext& ctx) {
    const Position& a = state.pos;
    const Position& b = ctx.position;
    const auto at = [](const char* field, int i) { return std::string(field) + "[" + std::to_string(i) + "]"; };
    for (int s = 0; s < 64; ++s)
        if (a.board[s].piece != b.board[s].piece || a.board[s].square != b.board[s].square) return at("board", s);
    if (a.piece_count != b.piece_count) return "piece_count";
    for (int i = 0; i < a.piece_count; ++i)
        if (a.pieces[i] != b.pieces[i]) return at("pieces", i);
    for (int side = 0; side < 2; ++side) {
        if (a.side_piece_count[side] != b.side_piece_count[side]) return at("side_piece_count", side);
        for (int i = 0; i < a.side_piece_count[side]; ++i)
            if (a.side_pieces[side][i] != b.side_pieces[side][i])
                return at(side ? "black's pieces" : "white's pieces", i);
    }
    if (a.pool_used != b.pool_used) return "pool_used";
    for (int i = 0; i < a.pool_used; ++i) {
        const Piece& p = a.piece_pool[i];
        const Piece& q = b.piece_pool[i];
        if (p.code != q.code) return at("code of record", i);
        if (p.square != q.square) return at("square of record", i);
        if (p.moved != q.moved) return at("moved flag of record", i);
    }
    if (a.side_to_move != b.side_to_move) return "side_to_move";
    if (a.own_occupancy != b.own_occupancy) return "own_occupancy";
    if (a.opponent_occupancy != b.opponent_occupancy) return "opponent_occupancy";
    if (a.white_king != b.white_king) return "white_king";
    if (a.black_king != b.black_king) return "black_king";
    for (int code = 0; code < 32; ++code)
        if (a.code_squares[code] != b.code_squares[code]) return at("code_squares", code);
    if (state.ply != ctx.storage.ply) return "ply";
    // captured and moved of the current record are the unmake's scratch fields.
    const PlyRecord& r = current_record(ctx.storage);
    if (state.record.key != r.key) return "key";
    if (state.record.first_repeatable_ply != r.first_repeatable_ply) return "first_repeatable_ply";
    if (state.record.en_passant != r.en_passant) return "en_passant";
    if (state.record.king_capture_mask != r.king_capture_mask) return "king_capture_mask";
    return "";
}

std::string game_problem(const EngineContext& ctx) { return game_problem(ctx.position, ctx.storage, ctx.keys); }

// Random games from the initial position, from the perft positions (castling,
// en passant, promotions and under-promotions) and from a position where
// double pushes meet pawns that can take them en passant at once on both
// sides: at every position of a game,
// every generated move (legal or not) is made and unmade, and so is the null
// move; the check finds nothing after any make or unmake, and unmaking gives
// back the whole state. Then the game is unmade move by move back to its
// start, each unmake giving back the state before that move.
TEST(GenerationProperty, RandomGamesKeepEveryInvariant) {
    const char* const starts[] = {START_FEN,        KIWIPETE,         PERFT_POSITION_3,
                                  PERFT_POSITION_4, PERFT_POSITION_5, PERFT_POSITION_6,
                                  "rnbqkbnr/1p1p1p1p/8/P1P1P1P1/1p1p1p1p/8/P1P1P1P1/RNBQKBNR w KQkq - 0 1"};
    TestEngine engine;
    EngineContext& ctx = *engine;
    std::mt19937_64 random(0x5EEDC0A7A9E5ULL);
    int makes = 0, null_moves = 0, captures = 0, en_passant = 0, castles = 0, promotions = 0, under = 0;
    for (const char* start : starts) {
        for (int game = 0; game < 8; ++game) {
            set_position(ctx, start);
            ASSERT_EQ(game_problem(ctx), "") << start;
            std::vector<WholeState> line;        // the state before each move of the game
            std::vector<const Move*> played;
            for (int ply = 0; ply < 100; ++ply) {
                const std::string where = std::string(start) + " game " + std::to_string(game) + " ply " +
                                          std::to_string(ply);
                const WholeState before(ctx);

                make_null_move(ctx.position, ctx.storage, ctx.keys);
                ASSERT_EQ(game_problem(ctx), "") << where << " null move";
                unmake_null_move(ctx.position, ctx.storage);
                ASSERT_EQ(game_problem(ctx), "") << where << " null move undone";
                ASSERT_EQ(difference(before, ctx), "") << where << " null move undone";
                ++null_moves;

                generate(ctx);
                ASSERT_EQ(ctx.storage.king_capture_flag, 0) << where;
                const std::vector<MoveEntry> list = current_list(ctx.storage);
                std::vector<const Move*> legal;
                for (const MoveEntry& e : list) {
                    const Move* move = e.move;
                    const std::string what = where + " " + move_text(*move);
                    const bool capture =
                        (move->to->mask & ctx.position.opponent_occupancy) || move->en_passant_victim;
                    make(ctx, move);
                    ASSERT_EQ(game_problem(ctx), "") << what;
                    generate(ctx);
                    if (!ctx.storage.king_capture_flag) legal.push_back(move);
                    unmake(ctx, move);
                    ASSERT_EQ(game_problem(ctx), "") << what << " undone";
                    ASSERT_EQ(difference(before, ctx), "") << what << " undone";
                    ++makes;
                    captures += capture;
                    en_passant += move->en_passant_victim != nullptr;
                    castles += move->castle != nullptr;
                    promotions += move->promotion != 0;
                    under += move->promotion != 0 && move->promotion != QUEEN;
                }
                if (legal.empty()) break;
                const Move* chosen = legal[random() % legal.size()];
                line.push_back(before);
                played.push_back(chosen);
                make(ctx, chosen);
                ASSERT_EQ(game_problem(ctx), "") << where << " played " << move_text(*chosen);
            }
            while (!played.empty()) {
                unmake(ctx, played.back());
                const std::string what = std::string(start) + " game " + std::to_string(game) + " back to ply " +
                                         std::to_string(played.size() - 1);
                ASSERT_EQ(game_problem(ctx), "") << what;
                ASSERT_EQ(difference(line.back(), ctx), "") << what;
                played.pop_back();
                line.pop_back();
            }
        }
    }
    // Every kind of move was met often enough for the agreement to mean something.
    EXPECT_GT(makes, 150000);
    EXPECT_GT(null_moves, 5000);
    EXPECT_GT(captures, 20000);
    EXPECT_GT(en_passant, 25);
    EXPECT_GT(castles, 250);
    EXPECT_GT(under, 750);
    EXPECT_GT(promotions, under);
}

// A move that captures a king (possible at the first ply after a FEN, whose
// king-capture mask is empty) leaves the pointer on a captured record: the
// check accepts it, and unmaking puts the king back.
TEST_F(Generation, ACapturedKingIsAcceptedUntilUnmade) {
    fen("4k2R/8/8/8/8/8/8/4K3 w - - 0 1");
    const WholeState before(ctx);
    const Move* capture = find_move(ctx, "h8e8");
    ASSERT_NE(capture, nullptr);
    Piece* king = ctx.position.black_king;
    make(ctx, capture);
    EXPECT_EQ(king->square, nullptr);
    EXPECT_EQ(ctx.position.black_king, king);
    EXPECT_EQ(game_problem(ctx), "");
    unmake(ctx, capture);
    EXPECT_EQ(game_problem(ctx), "");
    EXPECT_EQ(difference(before, ctx), "");
}

// The game's check adds the key and the en passant square to the position's.
TEST_F(Generation, GameCheckNamesTheKeyAndTheEnPassantSquare) {
    EXPECT_EQ(game_problem(ctx), "");
    current_record(ctx.storage).key ^= 1;
    EXPECT_EQ(game_problem(ctx), "key differs from compute_key (ply 0)");
    current_record(ctx.storage).key ^= 1;

    ASSERT_TRUE(play_words(ctx, "e2e4 g8f6"));
    EXPECT_EQ(game_problem(ctx), "");
    current_record(ctx.storage).en_passant = &SQUARES.sq[square_of("e4")];  // White's pawn, White to move
    EXPECT_EQ(game_problem(ctx),
              "the en passant square e4 of ply 2 holds no pawn of the side that is not to move");
    current_record(ctx.storage).en_passant = &SQUARES.sq[square_of("f6")];  // a knight
    EXPECT_EQ(game_problem(ctx),
              "the en passant square f6 of ply 2 holds no pawn of the side that is not to move");
    current_record(ctx.storage).en_passant = nullptr;

    // The position's own problems come first.
    ctx.position.opponent_occupancy ^= SQUARES.sq[square_of("f6")].mask;
    current_record(ctx.storage).key ^= 1;
    EXPECT_EQ(game_problem(ctx),
              "opponent_occupancy differs from the board: lacks f6, which the board has (to move: White)");
}

#ifdef CORVANE_CHECKS
// The checked build runs the check after every make and stops on a problem,
// naming the caller.
TEST(GenerationDeathTest, CheckedBuildStopsAfterTheMakeThatBrokeTheKey) {
    EXPECT_DEATH(
        {
            TestEngine engine;
            EngineContext& ctx = *engine;
            const Move* move = find_move(ctx, "e2e4");
            current_record(ctx.storage).key ^= 1;
            make(ctx, move);
        },
        "position check failed after make_move: key differs from compute_key \\(ply 1\\)");
}
#endif

// ---------------------------------------------------------------------------
// Move text and move words
// ---------------------------------------------------------------------------

TEST(MoveText, SquaresThenThePromotionLetterInEitherCase) {
    struct Case { int from, to, promotion; const char* upper; const char* lower; };
    const Case cases[] = {
        {square_of("e2"), square_of("e4"), 0, "e2e4", "e2e4"},
        {SQ_E1, square_of("g1"), 0, "e1g1", "e1g1"},
        {square_of("b7"), SQ_A8, KNIGHT, "b7a8N", "b7a8n"},
        {square_of("e7"), SQ_E8, QUEEN, "e7e8Q", "e7e8q"},
        {square_of("h2"), SQ_H1, ROOK, "h2h1R", "h2h1r"},
        {square_of("h2"), square_of("g1"), BISHOP, "h2g1B", "h2g1b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upper);
        Move move{};
        move.from = &SQUARES.sq[c.from];
        move.to = &SQUARES.sq[c.to];
        move.promotion = c.promotion;
        EXPECT_EQ(move_text(move), c.upper);  // the engine's own texts by default
        EXPECT_EQ(move_text(move, PROMOTION_UPPER), c.upper);
        EXPECT_EQ(move_text(move, PROMOTION_LOWER), c.lower);
        std::ostringstream out;
        move_text(move, out) << "|";  // returns the stream for more output
        move_text(move, out, PROMOTION_LOWER) << "|";
        EXPECT_EQ(out.str(), std::string(c.upper) + "|" + c.lower + "|");
    }
}

TEST(MoveWord, SquaresAndThePromotionLetter) {
    struct Case {
        const char* word;
        bool read;
        const char* from;
        const char* to;
        int promotion;
        bool extra_letter;
    };
    const Case cases[] = {
        {"e2e4", true, "e2", "e4", 0, false},
        {"a1h8", true, "a1", "h8", 0, false},
        {"h8a1", true, "h8", "a1", 0, false},
        {"e7e8n", true, "e7", "e8", KNIGHT, false},
        {"e7e8N", true, "e7", "e8", KNIGHT, false},
        {"b2b1q", true, "b2", "b1", QUEEN, false},
        {"e7e8R", true, "e7", "e8", ROOK, false},
        {"e7e8b", true, "e7", "e8", BISHOP, false},
        // A fifth character that names no piece is reported, not refused.
        {"e7e8x", true, "e7", "e8", 0, true},
        {"e7e8k", true, "e7", "e8", 0, true},
        // Nothing after the fifth character is read.
        {"e7e8qxyz", true, "e7", "e8", QUEEN, false},
        // Too short, or a square off the board.
        {"e2e", false, "", "", 0, false},
        {"", false, "", "", 0, false},
        {"i2e4", false, "", "", 0, false},
        {"e0e4", false, "", "", 0, false},
        {"e2e9", false, "", "", 0, false},
        {"E2E4", false, "", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        MoveWord word{};
        ASSERT_EQ(parse_move_word(c.word, word), c.read);
        if (!c.read) continue;
        EXPECT_EQ(square_index(word.from_rank, word.from_file), square_of(c.from));
        EXPECT_EQ(square_index(word.to_rank, word.to_file), square_of(c.to));
        EXPECT_EQ(word.promotion, c.promotion);
        EXPECT_EQ(word.extra_letter, c.extra_letter);
    }
}

// ---------------------------------------------------------------------------
// Playing moves by their words, and the "position" command
// ---------------------------------------------------------------------------

TEST_F(Generation, PositionCommandPlaysItsMoves) {
    EXPECT_EQ(handle_line(ctx, "position startpos moves e2e4 e7e5 g1f3"), KEEP_RUNNING);
    EXPECT_EQ(engine.take_output(), "");
    EXPECT_EQ(ctx.storage.ply, 3u);
    EXPECT_EQ(ctx.position.side_to_move, BLACK);
    ASSERT_NE(at("f3"), nullptr);
    EXPECT_EQ(at("f3")->code, WHITE | KNIGHT);
    EXPECT_EQ(at("g1"), nullptr);
    EXPECT_EQ(at("e5")->code, BLACK | PAWN);
}

TEST_F(Generation, IllegalAndForeignMoves) {
    const uint64_t start_key = current_key(ctx);
    handle_line(ctx, "position startpos moves e2e5");
    EXPECT_EQ(engine.take_output(), "error: illegal move e2e5\n");
    EXPECT_EQ(ctx.storage.ply, 0u);
    EXPECT_EQ(current_key(ctx), start_key);

    // A black piece while White is to move: refused without a word.
    handle_line(ctx, "position startpos moves e7e5");
    EXPECT_EQ(engine.take_output(), "");
    EXPECT_EQ(ctx.storage.ply, 0u);
    EXPECT_EQ(at("e7")->code, BLACK | PAWN);

    // Taking an own piece or the opposing king is refused silently too.
    EXPECT_FALSE(play_word(ctx, "d1d2"));
    set_position(ctx, "4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(play_word(ctx, "e7e8"));
    EXPECT_EQ(engine.take_output(), "");
    EXPECT_EQ(ctx.storage.ply, 0u);

    // The move is still played later in the same list.
    handle_line(ctx, "position startpos moves e2e5 e2e4");
    EXPECT_EQ(engine.take_output(), "error: illegal move e2e5\n");
    EXPECT_EQ(ctx.storage.ply, 1u);
}

TEST_F(Generation, PromotionChoiceWhenPlayedByWord) {
    struct Case {
        const char* word;
        int code;
    };
    const Case cases[] = {{"e7e8", WHITE | QUEEN}, {"e7e8n", WHITE | KNIGHT},
                          {"e7e8r", WHITE | ROOK}, {"e7e8b", WHITE | BISHOP},
                          {"e7e8q", WHITE | QUEEN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        fen("8/4P3/8/8/8/k7/8/K7 w - - 0 1");
        EXPECT_TRUE(play_word(ctx, c.word));
        ASSERT_NE(at("e8"), nullptr);
        EXPECT_EQ(at("e8")->code, c.code);
    }
}

TEST_F(Generation, AGameLineOfAnyLengthIsPlayedAndItsRecordTrimmed) {
    // Knights going out and back: every ply reversible, any number of plies.
    const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (uint32_t i = 0; i < GAME_PLY_LIMIT; ++i) ASSERT_TRUE(play_word(ctx, cycle[i % 4])) << i;
    EXPECT_EQ(ctx.storage.ply, GAME_PLY_LIMIT);

    // At the limit the oldest reversible plies go; the move is still played.
    EXPECT_TRUE(play_word(ctx, cycle[GAME_PLY_LIMIT % 4]));
    EXPECT_EQ(engine.take_output(), "");
    EXPECT_EQ(ctx.storage.ply, GAME_PLY_KEEP + 1);
    EXPECT_EQ(current_key(ctx), compute_key(ctx.keys, ctx.position));
    EXPECT_EQ(ctx.storage.records[ctx.storage.ply].first_repeatable_ply, 0u);
    EXPECT_TRUE(is_repetition(ctx.storage));  // the cycle still repeats within the kept plies
    EXPECT_EQ(at("f3")->code, WHITE | KNIGHT);

    // After an irreversible move only the plies since it are kept.
    for (uint32_t i = GAME_PLY_LIMIT + 1; ctx.storage.ply < GAME_PLY_LIMIT - 1; ++i)
        ASSERT_TRUE(play_word(ctx, cycle[i % 4])) << i;
    ASSERT_EQ(ctx.position.side_to_move, BLACK);
    // A pawn move just below the limit; the next move meets the limit and the
    // record restarts at the pawn move's position.
    ASSERT_TRUE(play_words(ctx, "e7e5 g1f3"));
    EXPECT_EQ(ctx.storage.ply, 1u);
    EXPECT_EQ(at("e5")->code, BLACK | PAWN);
    EXPECT_EQ(current_key(ctx), compute_key(ctx.keys, ctx.position));
    EXPECT_FALSE(is_repetition(ctx.storage));

    // A search above the game line always has room.
    generate(ctx);
    EXPECT_GT(move_count(ctx.storage), 0u);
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
