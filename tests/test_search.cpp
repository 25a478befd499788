// Node rules of the search, the score text, the "go" budgets, killers and history.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "frontend/uci.h"
#include "tests/support.h"

namespace {

std::string score_text(int32_t score, uint32_t root_ply) {
    std::ostringstream out;
    format_score(out, score, root_ply);
    return out.str();
}

// The entry of the current list as the last search left it (with its score),
// without generating it again.
const MoveEntry* find_entry(EngineContext& ctx, const std::string& text) {
    for (const MoveEntry& e : current_list(ctx.storage))
        if (move_text(*e.move) == text) return &e;
    return nullptr;
}

}  // namespace

TEST(FormatScore, CentipawnsAndMates) {
    struct Case {
        int32_t score;
        uint32_t root;
        const char* text;
    } cases[] = {
        {0, 0, "cp 0"},
        {35, 0, "cp 35"},
        {-120, 4, "cp -120"},
        {MATE_SCORE - 1, 0, "mate 1"},
        {MATE_SCORE - 6, 5, "mate 1"},  // 10000000 - (r + 1) at root ply r
        {7 - MATE_SCORE, 5, "mate -1"},  // (r + 2) - 10000000
        {MATE_SCORE - 3, 0, "mate 2"},
        {MATE_SCORE - 4, 0, "mate 2"},
        {4 - MATE_SCORE, 0, "mate -2"},
        {MATE_BAND - 1, 0, "cp 9998975"},
    };
    for (const Case& c : cases) EXPECT_EQ(score_text(c.score, c.root), c.text) << c.score;
}

TEST(AlphaBeta, MateInOneAtTheRootScoresByAbsolutePly) {
    TestEngine e;
    set_position(*e, "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    EXPECT_EQ(iterative_deepening(*e, false, 4, 0), MATE_SCORE - 1);
    EXPECT_EQ(move_text(*first_move(last_root_result(e->pv))), "d1d8");

    // The same mate two plies into the game line scores 10000000 - (r + 1).
    set_position(*e, "6k1/5ppp/8/8/8/8/5PPP/3R1K2 w - - 0 1");
    ASSERT_TRUE(play_words(*e, "f1g1 g8h8 g1f1 h8g8"));
    const uint32_t r = e->storage.ply;
    ASSERT_EQ(r, 4u);
    EXPECT_EQ(iterative_deepening(*e, false, 4, 0), MATE_SCORE - int32_t(r + 1));
}

TEST(AlphaBeta, CheckmateAndStalemateScoresWriteNoHashEntry) {
    struct Case {
        const char* fen;
        int32_t score;
    } cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", -MATE_SCORE},  // mated at ply 0
        {"7k/5K2/6Q1/8/8/8/8/8 b - - 0 1", 0},           // stalemate
    };
    for (const Case& c : cases) {
        TestEngine e(1);
        set_position(*e, c.fen);
        hash_clear(e->hash);
        reset_pv(e->pv);  // the root at ply 0
        EXPECT_EQ(alpha_beta(*e, 3, true, -MATE_SCORE, MATE_SCORE, true, 0), c.score) << c.fen;
        EXPECT_EQ(hashfull(e->hash), 0) << c.fen;
    }
}

TEST(AlphaBeta, CheckExtendsDepthZeroInsteadOfQuiescence) {
    // Mated side to move at depth 0: quiescence would stand pat, the extended
    // node sees that every move is illegal.
    TestEngine e;
    set_position(*e, "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(alpha_beta(*e, 0, false, -MATE_SCORE, MATE_SCORE, false, 0), -MATE_SCORE);
    // Not in check: depth 0 is the quiescence search, i.e. the stand-pat score.
    set_position(*e, "7k/8/5K2/8/8/8/8/6R1 b - - 0 1");
    const int32_t static_eval = evaluate(e->position, e->eval_params);
    EXPECT_EQ(alpha_beta(*e, 0, false, -MATE_SCORE, MATE_SCORE, false, 0), static_eval);
}

TEST(AlphaBeta, RepetitionScoresZeroAndCountsAsLegal) {
    TestEngine e;
    ASSERT_TRUE(play_words(*e, "g1f3 g8f6 f3g1"));
    iterative_deepening(*e, false, 1, 0);
    const MoveEntry* back = find_entry(*e, "f6g8");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->score, 0);
}

TEST(AlphaBeta, RootDepthReportedIsTheExtendedDepth) {
    TestEngine e;
    // Black to move in check from the rook.
    set_position(*e, "4k3/8/8/8/8/8/8/K3R3 b - - 0 1");
    iterative_deepening(*e, false, 2, 0);
    EXPECT_EQ(last_root_result(e->pv).depth, 3);
}

TEST(NullMove, ConditionsInOrder) {
    TestEngine e;
    // White to move, a rook up: the evaluation is far above a beta of 0.
    set_position(*e, "4k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1");
    ASSERT_TRUE(play_words(*e, "a1b1 e8f8"));  // the null move is never tried at ply 0
    const int32_t beta = 0;
    struct Case {
        unsigned flags;
        bool in_check;
        int depth;
        int32_t beta;
        bool allowed;
    } cases[] = {
        {SCOUT, false, 2, beta, true},
        {NULL_SUBTREE, false, 4, beta, true},
        {0, false, 4, beta, false},  // a PV node
        {SCOUT | AFTER_NULL, false, 4, beta, false},
        {SCOUT, true, 4, beta, false},
        {SCOUT, false, 1, beta, false},
        {SCOUT, false, 4, 5000, false},  // evaluation not above beta
    };
    for (const Case& c : cases)
        EXPECT_EQ(null_move_allowed(*e, c.flags, c.in_check, c.depth, c.beta), c.allowed)
            << c.flags << " " << c.in_check << " " << c.depth << " " << c.beta;

    // Only king and pawns: never.
    set_position(*e, "4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1");
    ASSERT_TRUE(play_words(*e, "e1f1 e8f8"));
    EXPECT_GT(evaluate(e->position, e->eval_params), -1000);
    EXPECT_FALSE(null_move_allowed(*e, SCOUT, false, 4, -1000));
    // At ply 0 the same rook-up position is refused.
    set_position(*e, "4k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1");
    EXPECT_FALSE(null_move_allowed(*e, SCOUT, false, 4, beta));
}

TEST(Quiescence, StandPatWithoutCaptures) {
    TestEngine e;
    set_position(*e, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const int32_t eval = evaluate(e->position, e->eval_params);
    EXPECT_EQ(quiescence(*e, -MATE_SCORE, MATE_SCORE), eval);
    EXPECT_EQ(quiescence(*e, eval + 10, eval + 20), eval + 10);  // alpha kept
    EXPECT_EQ(quiescence(*e, eval - 20, eval - 10), eval - 10);  // beta returned
    // In check the side to move still stands pat.
    set_position(*e, "4k3/8/8/8/8/8/8/4R1K1 b - - 0 1");
    EXPECT_EQ(quiescence(*e, -MATE_SCORE, MATE_SCORE), evaluate(e->position, e->eval_params));
}

TEST(Quiescence, WinsTheHangingPiece) {
    TestEngine e;
    set_position(*e, "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
    const int32_t before = evaluate(e->position, e->eval_params);
    EXPECT_GT(quiescence(*e, -MATE_SCORE, MATE_SCORE), before + 800);
}

TEST(Killers, UpdateRules) {
    TestEngine e;
    generate(*e);
    const Move* a = current_list(e->storage)[0].move;
    const Move* b = current_list(e->storage)[1].move;
    clear_killers(e->killers);
    update_killers(e->killers, 3, a);
    update_killers(e->killers, 3, a);  // the same move twice leaves killer2 alone
    EXPECT_EQ(e->killers.killer1[3], a);
    EXPECT_EQ(e->killers.killer2[3], nullptr);
    update_killers(e->killers, 3, b);
    EXPECT_EQ(e->killers.killer1[3], b);
    EXPECT_EQ(e->killers.killer2[3], a);
    update_killers(e->killers, 3, a);  // the old killer2 comes back first: they swap
    EXPECT_EQ(e->killers.killer1[3], a);
    EXPECT_EQ(e->killers.killer2[3], b);

    std::ostringstream out;
    print_killers(e->killers, out);
    EXPECT_EQ(out.str(), "killer heuristic\ndepth 3 :1.    " + move_text(*a) + " 2.    " +
                             move_text(*b) + "\n");
    clear_killers(e->killers);
    update_killers(e->killers, 0, b);
    out.str("");
    print_killers(e->killers, out);
    EXPECT_EQ(out.str(), "killer heuristic\ndepth 0 :1.    " + move_text(*b) + " 2.       none \n");
}

TEST(History, AddsDepthAndHalvesOnOverflow) {
    TestEngine e;
    generate(*e);
    const Move* a = current_list(e->storage)[0].move;  // a2a3
    const Move* b = current_list(e->storage)[1].move;  // a2a4
    clear_history(e->history);
    std::ostringstream out;
    print_history(e->history, out);
    EXPECT_EQ(out.str(), "history heuristic:\n");

    std::ostringstream overflow;
    add_history(e->history, a, 5, overflow);
    add_history(e->history, b, 3, overflow);
    const int ia = square_index(*a->from) * 64 + square_index(*a->to);
    const int ib = square_index(*b->from) * 64 + square_index(*b->to);
    EXPECT_EQ(e->history.counters[ia], 5u);
    EXPECT_EQ(e->history.counters[ib], 3u);
    out.str("");
    print_history(e->history, out);
    EXPECT_EQ(out.str(), "history heuristic:\n best move in history heuristic array " +
                             move_text(*a) + "\n poorest move in history heuristic array " +
                             move_text(*b) + "\n");

    EXPECT_EQ(overflow.str(), "");
    e->history.counters[ia] = HISTORY_LIMIT - 10;
    add_history(e->history, a, 10, overflow);  // reaches the limit: everything is halved once
    EXPECT_EQ(e->history.counters[ia], HISTORY_LIMIT / 2);
    EXPECT_EQ(e->history.counters[ib], 1u);
    EXPECT_EQ(overflow.str(), "history table overflow\n");

    e->history.counters[ib] = HISTORY_LIMIT;
    out.str("");
    print_history(e->history, out);
    EXPECT_EQ(out.str(), "history heuristic:\n history array is corrupted!!!\n");
}

TEST(GoLimits, BudgetsAndDepths) {
    TestEngine e;
    struct Case {
        const char* fen;
        const char* line;
        uint32_t depth;
        uint32_t budget;
        bool infinite;
        bool until_stopped;  // no limit of its own: the end of input stops it
        uint64_t nodes;
    } cases[] = {
        {START_FEN, "go depth 5", 5, 0, false, false, 0},
        {START_FEN, "go", 200, 0, false, true, 0},
        {START_FEN, "go infinite", 100, 0, true, true, 0},
        {START_FEN, "go infinite wtime 1000 depth 3", 100, 0, true, true, 0},
        {START_FEN, "go wtime 60000 btime 60000", 200, 1500, false, false, 0},
        {START_FEN, "go wtime 60000 btime 60000 winc 1000 binc 1000", 200, 2500, false, false, 0},
        {START_FEN, "go wtime 60000 btime 60000 movestogo 10 winc 1000", 200, 7000, false, false, 0},
        {START_FEN, "go movetime 2000 winc 1000", 200, 2000, false, false, 0},
        {START_FEN, "go wtime 60000 btime 30000 depth 7", 7, 1500, false, false, 0},
        {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", "go wtime 60000 btime 30000", 200, 750, false, false, 0},
        // The clock is a hard limit: never 0, never past what is left.
        {START_FEN, "go wtime 30 btime 30", 200, 1, false, false, 0},
        {START_FEN, "go wtime 1000 btime 1000 winc 5000", 200, 950, false, false, 0},
        {START_FEN, "go wtime 100 btime 100 movetime 5000", 200, 75, false, false, 0},
        {START_FEN, "go wtime -500 btime 100", 200, 1, false, false, 0},
        {START_FEN, "go movestogo 5", 200, 0, false, true, 0},
        {START_FEN, "go depth 0", 0, 0, false, false, 0},
        {START_FEN, "go depth -4", 0, 0, false, false, 0},
        // Nodes and mates are limits of their own; a mate in N lies within 2N - 1 plies.
        {START_FEN, "go nodes 5000", 200, 0, false, false, 5000},
        {START_FEN, "go nodes 6000000000 wtime 1000 btime 1000", 200, 25, false, false, 6000000000},
        {START_FEN, "go nodes 0", 200, 0, false, false, 1},
        {START_FEN, "go mate 3", 5, 0, false, false, 0},
        {START_FEN, "go mate 4 depth 3", 3, 0, false, false, 0},
        {START_FEN, "go mate 0", 1, 0, false, false, 0},
        {START_FEN, "go mate 2 movetime 500", 3, 500, false, false, 0},
    };
    for (const Case& c : cases) {
        set_position(*e, c.fen);
        const GoLimits limits = go_limits(*e, c.line);
        EXPECT_EQ(limits.max_depth, c.depth) << c.line;
        EXPECT_EQ(limits.budget_ms, c.budget) << c.line;
        EXPECT_EQ(limits.infinite, c.infinite) << c.line;
        EXPECT_EQ(limits.until_stopped, c.until_stopped) << c.line;
        EXPECT_EQ(limits.nodes, c.nodes) << c.line;
    }
}

TEST(Driver, EveryGoAnswersOnceAndPlaysItsMove) {
    TestEngine e;
    go_command(*e, "go depth 3");
    const std::vector<std::string> lines = split_lines(e.take_output());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
    EXPECT_EQ(e->storage.ply, 1u);  // the engine's own move stays played
    EXPECT_EQ(e->position.side_to_move, BLACK);

    // No legal move: "bestmove 0000" and nothing else.
    set_position(*e, "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    go_command(*e, "go depth 3");
    EXPECT_EQ(e.take_output(), "bestmove 0000\n");

    // No iteration at all: the first legal move still answers.
    set_position(*e, START_FEN);
    go_command(*e, "go depth 0");
    const std::string out = e.take_output();
    EXPECT_EQ(out.rfind("bestmove ", 0), 0u);
    EXPECT_EQ(split_lines(out).size(), 1u);
}

TEST(Driver, PlaysItsOwnUnderPromotion) {
    TestEngine e;
    set_position(*e, "rn6/kpP5/pp6/8/8/8/8/7K w - - 0 1");
    go_command(*e, "go depth 3");
    const std::vector<std::string> lines = split_lines(e.take_output());
    EXPECT_EQ(lines.back(), "bestmove c7c8n");
    const Piece* promoted = e->position.board[square_index(7, 5)].piece;
    ASSERT_NE(promoted, nullptr);
    EXPECT_EQ(promoted->code, WHITE | KNIGHT);
}

TEST(Driver, NeverWritesPastThePlyStorage) {
    TestEngine e(18);
    // Only kings: iterative deepening runs as deep as it is allowed to.
    set_position(*e, "8/8/4k3/8/8/4K3/8/8 w - - 0 1");
    go_command(*e, "go depth 300");
    EXPECT_EQ(split_lines(e.take_output()).back().rfind("bestmove ", 0), 0u);
    EXPECT_EQ(e->storage.ply, 1u);

    // A search that starts late in a long game.
    set_position(*e, "8/8/4k3/8/8/4K3/8/8 w - - 0 1");
    const char* shuffle[] = {"e3e2", "e6e7", "e2e3", "e7e6"};
    for (int i = 0; e->storage.ply + 1 < GAME_PLY_LIMIT; ++i) ASSERT_TRUE(play_word(*e, shuffle[i % 4]));
    go_command(*e, "go depth 60");
    EXPECT_EQ(split_lines(e.take_output()).back().rfind("bestmove ", 0), 0u);

    // Nodes on the very last plies of the storage: pushed there move by move,
    // past what a "position" command may fill.
    while (e->storage.ply + 3 < PLY_CAPACITY) {
        const std::string want = shuffle[e->storage.ply % 4];
        const Move* chosen = find_move(*e, want);
        ASSERT_NE(chosen, nullptr) << want << " at ply " << e->storage.ply;
        make(*e, chosen);
    }
    e->pv.root_ply = e->storage.ply;
    const int32_t score = alpha_beta(*e, 12, true, -MATE_SCORE, MATE_SCORE, false, 0);
    EXPECT_LT(std::abs(score), 1000);
    EXPECT_EQ(e->storage.ply, PLY_CAPACITY - 3);
}

TEST(CheckTest, ShortCutsAgreeWithTheFullGeneration) {
    // Random play from varied positions; at every position the direct test must
    // give the answer of a null move, the opponent's generation and its flag.
    const char* starts[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    };
    TestEngine e;
    uint64_t seed = 12345;
    int checks = 0, positions = 0, illegal = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 20; ++game) {
            set_position(*e, fen);
            for (int move_no = 0; move_no < 60; ++move_no) {
                make_null_move(e->position, e->storage, e->keys);
                generate(*e);
                const bool by_generation = e->storage.king_capture_flag != 0;
                unmake_null_move(e->position, e->storage);
                ASSERT_EQ(in_check(e->position, e->move_lists), by_generation) << write_fen(e->position);
                checks += by_generation;
                ++positions;
                // A random legal move.
                generate(*e);
                std::vector<const Move*> legal;
                for (const MoveEntry& m : current_list(e->storage)) {
                    make(*e, m.move);
                    // The list-free verdict the perft leaves use must agree too,
                    // illegal moves and castling through check included.
                    const bool verdict = reply_captures_king(e->position, e->move_lists, e->storage);
                    generate(*e);
                    ASSERT_EQ(verdict, e->storage.king_capture_flag != 0)
                        << write_fen(e->position);
                    illegal += verdict;
                    if (!e->storage.king_capture_flag) legal.push_back(m.move);
                    unmake(*e, m.move);
                }
                if (legal.empty() || e->storage.ply + 2 >= GAME_PLY_LIMIT) break;
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                make(*e, legal[(seed >> 33) % legal.size()]);
            }
        }
    }
    EXPECT_GT(checks, 50);  // the walk met enough checks to mean something
    EXPECT_GT(positions, 5000);
    EXPECT_GT(illegal, 500);
}

TEST(HashFull, KeptCountMatchesTheTable) {
    // hashfull keeps a count instead of scanning; the report still scans.
    TestEngine e(10);
    for (const char* fen : {START_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
        set_position(*e, fen);
        iterative_deepening(*e, false, 5, 0);
        std::ostringstream report;
        print_hash_info(e->hash, report);
        std::istringstream lines(report.str());
        std::string header, counts;
        std::getline(lines, header);
        std::getline(lines, counts);
        const uint64_t filled = std::stoull(counts.substr(counts.find(", ") + 2));
        EXPECT_GT(filled, 100u);
        EXPECT_EQ(hashfull(e->hash), int(float(double(filled) / 1024.0) * 1000));
        hash_clear(e->hash);
        EXPECT_EQ(hashfull(e->hash), 0);
    }
}
