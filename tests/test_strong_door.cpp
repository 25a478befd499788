// corvane-strong's door to the board (strong/makemove.h): every move the
// search makes, taken back, leaves the board, its key, its records and the
// stack as they were, but for the stack entry the door is meant to write.
// Random games from the standard start and from Chess960 starts, every
// legal move of every position made and taken back in each of the door's
// modes, and the null move where the search would play it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hash/hash.h"
#include "strong/makemove.h"
#include "strong/move_facts.h"
#include "tests/support.h"

using namespace strong;

namespace {

// Everything a make and its unmake could leave behind, by value.
struct Snapshot {
    std::string fen;
    int32_t codes[64];  // the piece code on each square, 0: empty
    uint64_t own, opponent;
    uint64_t code_squares[32];
    int32_t side_to_move;
    std::vector<std::pair<const Square*, int32_t>> pieces;  // each record's square and code
    std::vector<uint8_t> moved;
    uint32_t ply;
    std::vector<PlyRecord> records;  // 0 .. ply
    uint64_t key;
    std::vector<StackEntry> stack;
};

Snapshot take(const Worker& w, bool chess960) {
    Snapshot s;
    const Position& pos = w.position;
    s.fen = chess960 ? write_fen_960(pos) : write_fen(pos);
    for (int sq = 0; sq < 64; ++sq) s.codes[sq] = pos.board[sq].piece ? pos.board[sq].piece->code : 0;
    s.own = pos.own_occupancy;
    s.opponent = pos.opponent_occupancy;
    for (int c = 0; c < 32; ++c) s.code_squares[c] = pos.code_squares[c];
    s.side_to_move = pos.side_to_move;
    for (int i = 0; i < pos.piece_count; ++i) {
        s.pieces.emplace_back(pos.pieces[i]->square, pos.pieces[i]->code);
        s.moved.push_back(pos.pieces[i]->moved);
    }
    s.ply = w.storage.ply;
    s.records.assign(w.storage.records, w.storage.records + w.storage.ply + 1);
    s.key = current_record(w.storage).key;
    s.stack.assign(std::begin(w.stack), std::end(w.stack));
    return s;
}

bool same_entry(const StackEntry& a, const StackEntry& b) {
    return a.move == b.move && a.moved_code == b.moved_code && a.static_eval == b.static_eval &&
           a.in_check == b.in_check && a.continuation == b.continuation && a.excluded == b.excluded;
}

bool same_record(const PlyRecord& a, const PlyRecord& b) {
    return a.key == b.key && a.first_repeatable_ply == b.first_repeatable_ply && a.en_passant == b.en_passant &&
           a.king_capture_mask == b.king_capture_mask;
}

// The board, key and records as before; the stack as before but at ply,
// which holds `entry`.
void expect_restored(const Snapshot& before, const Snapshot& after, int ply, const StackEntry& entry,
                     const std::string& what) {
    EXPECT_EQ(after.fen, before.fen) << what;
    for (int sq = 0; sq < 64; ++sq) EXPECT_EQ(after.codes[sq], before.codes[sq]) << what << " square " << sq;
    EXPECT_EQ(after.own, before.own) << what;
    EXPECT_EQ(after.opponent, before.opponent) << what;
    for (int c = 0; c < 32; ++c) EXPECT_EQ(after.code_squares[c], before.code_squares[c]) << what << " code " << c;
    EXPECT_EQ(after.side_to_move, before.side_to_move) << what;
    EXPECT_EQ(after.pieces, before.pieces) << what;
    EXPECT_EQ(after.moved, before.moved) << what;
    EXPECT_EQ(after.ply, before.ply) << what;
    ASSERT_EQ(after.records.size(), before.records.size()) << what;
    for (size_t i = 0; i < before.records.size(); ++i)
        EXPECT_TRUE(same_record(after.records[i], before.records[i])) << what << " record " << i;
    EXPECT_EQ(after.key, before.key) << what;
    ASSERT_EQ(after.stack.size(), before.stack.size());
    for (size_t i = 0; i < before.stack.size(); ++i)
        EXPECT_TRUE(same_entry(after.stack[i], int(i) == ply ? entry : before.stack[i])) << what << " stack " << i;
}

// The counts of each kind of move the walk made and took back.
struct Seen {
    int captures = 0, en_passant = 0, promotions = 0, kingside = 0, queenside = 0, nulls = 0, futile = 0;
};

// Every move of the position through the door in each mode, then back.
void try_every_move(Worker& w, int ply, bool chess960, Seen& seen, std::vector<const Move*>& legal) {
    const Engine& engine = *w.engine;
    generate_moves(w.position, engine.shared.move_lists, w.storage);
    const std::vector<MoveEntry> moves = current_list(w.storage);
    legal.clear();
    // Each do starts from an entry that names no move, so that an entry
    // written where none should be is seen.
    StackEntry base = w.stack[ply];
    base.move = nullptr;
    base.moved_code = -1;
    base.continuation = nullptr;
    for (const MoveEntry& e : moves) {
        const Move* move = e.move;
        const std::string name = (chess960 ? write_fen_960(w.position) : write_fen(w.position)) + " " +
                                 move_text(*move, PROMOTION_LOWER);
        const int code = mover_code(w.position, move);
        const bool capture = is_capture(w.position, move);
        StackEntry recorded = base;
        recorded.move = move;
        recorded.moved_code = code;
        recorded.continuation =
            w.run->features.continuation ? &w.continuation[size_t(continuation_index(code, move->to))] : nullptr;
        for (const DoMode mode : {DO_RECORD, DO_RECORD_CHECKED, DO_IF_CHECK, DO_UNRECORDED}) {
            w.stack[ply] = base;
            const Snapshot before = take(w, chess960);
            bool gives_check = false;
            const DoResult made = do_move(w, move, ply, mode, gives_check);
            if (made == DO_MADE) {
                EXPECT_EQ(game_problem(w.position, w.storage, engine.shared.keys), "") << name;
                EXPECT_EQ(current_record(w.storage).key, compute_key(engine.shared.keys, w.position)) << name;
                EXPECT_EQ(w.storage.ply, before.ply + 1) << name;
                if (mode == DO_RECORD_CHECKED || mode == DO_IF_CHECK) {
                    EXPECT_EQ(gives_check, in_check(w.position, engine.shared.move_lists)) << name;
                }
                undo_move(w, move);
            }
            if (made == DO_FUTILE) ++seen.futile;
            EXPECT_TRUE(made != DO_FUTILE || mode == DO_IF_CHECK) << name;
            const bool writes = made == DO_MADE && mode != DO_UNRECORDED;
            expect_restored(before, take(w, chess960), ply, writes ? recorded : before.stack[size_t(ply)],
                            name + " mode " + std::to_string(int(mode)));
            if (mode == DO_RECORD && made == DO_MADE) {
                legal.push_back(move);
                if (capture) ++seen.captures;
                if (move->en_passant_victim) ++seen.en_passant;
                if (move->promotion) ++seen.promotions;
                if (move->castle && square_index(*move->to) % 8 < square_index(*move->from) % 8) ++seen.kingside;
                if (move->castle && square_index(*move->to) % 8 > square_index(*move->from) % 8) ++seen.queenside;
            }
        }
    }
    // The null move where the search would pass: not in check.
    if (!in_check(w.position, engine.shared.move_lists)) {
        const Snapshot before = take(w, chess960);
        do_null_move(w, ply);
        EXPECT_NE(current_record(w.storage).key, before.key);
        EXPECT_EQ(current_record(w.storage).key, compute_key(engine.shared.keys, w.position));
        undo_null_move(w);
        StackEntry pass = before.stack[size_t(ply)];
        pass.move = nullptr;
        pass.continuation = nullptr;
        expect_restored(before, take(w, chess960), ply, pass, "the null move");
        ++seen.nulls;
    }
}

// Random games from the engine's game, each move chosen among the legal
// ones with the door and kept on the board; every position's moves tried first.
Seen walk_games(TestStrong& s, const std::vector<std::string>& starts, bool chess960, int games, uint32_t seed) {
    Seen seen;
    std::mt19937_64 rng(seed);
    Worker& w = *s->pool.workers[0];
    SearchState run;
    run.features = s->options.features;
    w.run = &run;
    for (int g = 0; g < games && !::testing::Test::HasFatalFailure(); ++g) {
        std::ostringstream refused;
        set_position(s->game.position, s->game.storage, s->shared.keys, starts[size_t(g) % starts.size()], refused,
                     castling_rules(*s));
        EXPECT_EQ(refused.str(), "");
        compact_piece_list(s->game.position);
        load_game(w, s->game);
        forget_moves(w);
        std::vector<const Move*> line;
        for (int ply = 0; ply < MAX_PLY - 8 && !::testing::Test::HasFatalFailure(); ++ply) {
            std::vector<const Move*> legal;
            try_every_move(w, ply, chess960, seen, legal);
            if (legal.empty()) break;
            const Move* move = legal[rng() % legal.size()];
            // Castling and promotions are rare among random moves: taken
            // whenever they come, so that the games reach their aftermath.
            for (const Move* m : legal)
                if ((m->castle || m->promotion) && rng() % 2) move = m;
            EXPECT_TRUE(do_move(w, move, ply, DO_RECORD)) << move_text(*move);
            line.push_back(move);
        }
        // The whole game taken back through the door: the start again.
        for (size_t i = line.size(); i-- > 0;) undo_move(w, line[i]);
        EXPECT_EQ(w.storage.ply, s->game.storage.ply);
        EXPECT_EQ(current_record(w.storage).key, current_record(s->game.storage).key);
        EXPECT_EQ(chess960 ? write_fen_960(w.position) : write_fen(w.position),
                  chess960 ? write_fen_960(s->game.position) : write_fen(s->game.position));
    }
    w.run = nullptr;
    return seen;
}

void expect_every_kind(const Seen& seen) {
    EXPECT_GT(seen.captures, 0);
    EXPECT_GT(seen.en_passant, 0);
    EXPECT_GT(seen.promotions, 0);
    EXPECT_GT(seen.kingside, 0);
    EXPECT_GT(seen.queenside, 0);
    EXPECT_GT(seen.nulls, 0);
    EXPECT_GT(seen.futile, 0);
}

}  // namespace

TEST(StrongDoor, RandomStandardGamesComeBackWholeThroughTheDoor) {
    TestStrong s;
    const Seen seen = walk_games(s, {START_FEN, KIWIPETE, "4k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 2",
                                     "r3k2r/1P4P1/8/8/8/8/p6p/1N2K1N1 b kq - 0 1"},
                                 false, 24, 20240611);
    expect_every_kind(seen);
}

TEST(StrongDoor, RandomChess960GamesComeBackWholeThroughTheDoor) {
    TestStrong s;
    set_chess960(*s, true);
    const Seen seen = walk_games(s, {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAhb - 0 1",
                                     "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
                                     "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
                                     "r1k1r3/8/8/8/8/8/8/R1K1R3 w EAea - 0 1"},
                                 true, 24, 960);
    expect_every_kind(seen);
}
