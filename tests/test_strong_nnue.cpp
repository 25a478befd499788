// corvane-strong's neural evaluation against the trainer's (tools/trainer),
// on nets made here (no net has been trained yet): the file the trainer
// writes read field for field, the engine's integer evaluation equal to the
// trainer's quantised_eval, the float network near it, the accumulators
// kept through the door (every kind of move, null moves, perft walks) equal
// to ones refreshed from the board, and each SIMD set equal to the portable
// one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "strong/makemove.h"
#include "strong/nnue.h"
#include "strong/nnue_simd.h"
#include "tests/nnue_nets.h"
#include "tests/support.h"
#include "tools/trainer/features.h"
#include "tools/trainer/netfile.h"
#include "tools/trainer/network.h"

using namespace strong;

namespace {

// A trainer's network with weights `spread` times its initial ones (so that
// units reach both ends of their clamp), quantised with its own QB.
QuantisedNet trainer_net(int hidden, Activation activation, uint64_t seed, float spread, Network* floats = nullptr) {
    Network net;
    init_network(net, hidden, activation, seed);
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> bias(-0.3f, 0.6f);
    for (float& w : net.w1) w *= spread;
    for (float& b : net.b1) b = bias(rng);
    for (float& w : net.out_w) w *= spread;
    net.out_b = 0.05f;
    QuantisedNet q;
    QuantBounds bounds;
    std::string error;
    EXPECT_TRUE(quantise_network(net, DEFAULT_QA, 0, DEFAULT_SCALE, q, bounds, error)) << error;
    if (floats) *floats = net;
    return q;
}

// The engine's reading of the trainer's file of q.
std::shared_ptr<const Net> engine_net(const QuantisedNet& q) {
    const std::vector<uint8_t> bytes = net_bytes(q);
    auto net = std::make_shared<Net>();
    std::string error;
    EXPECT_TRUE(parse_net(bytes.data(), bytes.size(), *net, error)) << error;
    return net;
}

std::vector<std::string> test_fens() {
    std::vector<std::string> fens = random_game_fens(77, 6, 120);
    for (const char* f : {START_FEN, KIWIPETE, PERFT_POSITION_3, PERFT_POSITION_4, PERFT_POSITION_5,
                          PERFT_POSITION_6, "4k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 2"})
        fens.push_back(f);
    return fens;
}

// ---- the engine's evaluation against the trainer's ----

TEST(StrongNnue, TheFeatureIndexIsTheTrainers) {
    // Every piece on every square from both sides: the engine's square q is
    // the record's (q & ~7) | (7 - (q & 7)).
    for (int perspective = 0; perspective < 2; ++perspective)
        for (int colour : {WHITE, BLACK})
            for (int type = PAWN; type <= KING; ++type)
                for (int q = 0; q < 64; ++q)
                    ASSERT_EQ(nnue_feature(perspective, colour | type, q),
                              feature_index(perspective, colour == BLACK, type - 1, (q & ~7) | (7 - (q & 7))))
                        << perspective << " " << colour << " " << type << " " << q;
    // The trainer's worked examples: White's e2 pawn, Black's e8 king.
    EXPECT_EQ(nnue_feature(0, WHITE | PAWN, square_of("e2")), 12);
    EXPECT_EQ(nnue_feature(1, WHITE | PAWN, square_of("e2")), 436);
    EXPECT_EQ(nnue_feature(0, BLACK | KING, square_of("e8")), 764);
    EXPECT_EQ(nnue_feature(1, BLACK | KING, square_of("e8")), 324);
}

TEST(StrongNnue, TheEnginesFileIsTheTrainersByteForByte) {
    for (const Activation a : {ACTIVATION_SCRELU, ACTIVATION_CRELU}) {
        const QuantisedNet q = trainer_net(24, a, 5 + a, 3.0f);
        const std::vector<uint8_t> bytes = net_bytes(q);
        const std::shared_ptr<const Net> net = engine_net(q);
        EXPECT_EQ(net->hidden, q.hidden);
        EXPECT_EQ(net->activation, int(q.activation));
        EXPECT_EQ(net->qa, q.qa);
        EXPECT_EQ(net->qb, q.qb);
        EXPECT_EQ(net->scale, q.scale);
        EXPECT_EQ(net->w1, q.w1);
        EXPECT_EQ(net->b1, q.b1);
        EXPECT_EQ(net->out_w, q.out_w);
        EXPECT_EQ(net->out_b, q.out_b);
        EXPECT_EQ(net_file(*net), bytes);
        EXPECT_EQ(nnue_file_bytes(24), net_file_bytes(24));
    }
}

// The integer evaluation, from scratch and through the accumulators the
// search keeps, is quantised_eval's exactly, on trained-looking nets of
// several sizes (N not a multiple of the SIMD width among them) and on
// random integer nets at the edges of the bounds.
TEST(StrongNnue, TheEnginesEvaluationIsTheTrainersQuantisedEvalExactly) {
    const std::vector<std::string> fens = test_fens();
    std::vector<std::pair<QuantisedNet, std::string>> nets;
    for (const int n : {8, 37, 256})
        for (const Activation a : {ACTIVATION_SCRELU, ACTIVATION_CRELU})
            nets.emplace_back(trainer_net(n, a, uint64_t(n) * 3 + a, 4.0f), "trainer N=" + std::to_string(n));
    for (const int n : {16, 48, 256})
        for (const int a : {NNUE_SCRELU, NNUE_CRELU}) {
            const Net r = random_net(n, a, uint64_t(n) + 100 * a);
            const std::vector<uint8_t> bytes = net_file(r);
            QuantisedNet q;
            std::string error;
            ASSERT_TRUE(::parse_net(bytes, q, error)) << error;  // the trainer reads the engine's file
            nets.emplace_back(q, "random N=" + std::to_string(n));
        }
    TestBoard board;
    int nonzero = 0;
    for (const auto& [q, name] : nets) {
        const std::shared_ptr<const Net> net = engine_net(q);
        for (const std::string& fen : fens) {
            Sample sample;
            std::string error;
            ASSERT_TRUE(sample_of_fen(fen, sample, error)) << error;
            const int want = quantised_eval(q, sample);
            ASSERT_EQ(net_evaluate(*net, board.set(fen)), want) << name << " " << fen;
            nonzero += want != 0;
        }
    }
    EXPECT_GT(nonzero, int(fens.size() * nets.size()) * 9 / 10);  // the nets say something
}

// The float network the trainer learns against its quantised form as the
// engine evaluates it: the rounding of the weights is the only difference.
// Bound: 20 cp at most, 4 cp on average, on these positions for nets of
// N = 256 with four times the initial weights (evaluations up to 900 cp,
// units across their whole clamp); the first layer's rounding (half a step
// of 1/255 on each of up to 32 rows) is most of it. Measured: 16.3 and
// 14.3 cp at most, 2.8 and 2.5 on average. A real net's own figure is in
// its record (corvane-train writes it).
TEST(StrongNnue, TheQuantisedEvaluationIsNearTheFloatNetwork) {
    const std::vector<std::string> fens = test_fens();
    TestBoard board;
    for (const Activation a : {ACTIVATION_SCRELU, ACTIVATION_CRELU}) {
        Network floats;
        const QuantisedNet q = trainer_net(256, a, 41 + a, 4.0f, &floats);
        const std::shared_ptr<const Net> net = engine_net(q);
        double worst = 0, sum = 0, spread = 0;
        for (const std::string& fen : fens) {
            Sample sample;
            std::string error;
            ASSERT_TRUE(sample_of_fen(fen, sample, error)) << error;
            const double exact = network_eval_cp(floats, sample);
            const double d = std::fabs(exact - net_evaluate(*net, board.set(fen)));
            worst = std::max(worst, d);
            sum += d;
            spread = std::max(spread, std::fabs(exact));
        }
        EXPECT_LE(worst, 20.0) << "activation " << a;
        EXPECT_LE(sum / double(fens.size()), 4.0) << "activation " << a;
        EXPECT_GT(spread, 100.0);  // the net is not near zero everywhere
        std::printf("activation %d: largest |float - quantised| %.2f cp, mean %.3f, largest |float| %.0f cp\n", a,
                    worst, sum / double(fens.size()), spread);
    }
}

// ---- the accumulators through the door ----

// The kinds of move the walks made, so that each is known to be covered.
struct Kinds {
    int quiet = 0, captures = 0, en_passant = 0, promotions = 0, under_promotions = 0, kingside = 0, queenside = 0,
        king_takes_rook = 0, nulls = 0, checked = 0;
};

// The worker's accumulators at its ply against ones refreshed from its board.
void expect_fresh(Worker& w, const std::string& what, Kinds& kinds) {
    const Net& net = *w.net;
    const int n = net.hidden;
    const int ply = int(w.storage.ply - w.root_ply);
    const int16_t* kept = accumulators_at(w.accumulators, ply);
    std::vector<int16_t> fresh(2 * size_t(n));
    net_refresh(net, w.position, 0, fresh.data(), NNUE_PORTABLE);
    net_refresh(net, w.position, 1, fresh.data() + n, NNUE_PORTABLE);
    for (int i = 0; i < 2 * n; ++i) ASSERT_EQ(kept[i], fresh[size_t(i)]) << what << " unit " << i;
    ASSERT_EQ(evaluate(w), std::clamp(net_evaluate(net, w.position), -NET_EVAL_LIMIT, NET_EVAL_LIMIT)) << what;
    ++kinds.checked;
}

void count_kind(const Worker& w, const Move* move, Kinds& k) {
    if (move->castle) {
        const int king = square_index(*move->from);
        (square_index(*move->castle->king_to) < king ? k.kingside : k.queenside)++;
        if (move->to == move->castle->rook_from) ++k.king_takes_rook;
        return;
    }
    if (move->en_passant_victim) ++k.en_passant;
    else if (w.position.board[square_index(*move->to)].piece) ++k.captures;
    else ++k.quiet;
    if (move->promotion) ++k.promotions;
    if (move->promotion && move->promotion != QUEEN) ++k.under_promotions;
}

// A worker set to evaluate by net, on the engine's game.
struct NetWorker {
    SearchState run;
    Worker* w;
    NetWorker(TestStrong& s, std::shared_ptr<const Net> net) : w(s->pool.workers[0].get()) {
        s->shared.net = std::move(net);
        run.features = s->options.features;
        run.features.nnue = true;
        w->run = &run;
    }
    ~NetWorker() { w->run = nullptr; }
};

void start_at(TestStrong& s, Worker& w, const std::string& fen) {
    std::ostringstream refused;
    set_position(s->game.position, s->game.storage, s->shared.keys, fen, refused, castling_rules(*s));
    EXPECT_EQ(refused.str(), "") << fen;
    compact_piece_list(s->game.position);
    load_game(w, s->game);
    forget_moves(w);
}

// Random games through the door: every legal move of each position made in
// each mode the search uses (the accumulators then checked, or left
// unevaluated for the next ply to compute through), the null move, then
// one kept; the evaluation is asked at random plies only, so that the lazy
// update crosses several plies at once.
void walk_games(TestStrong& s, const std::vector<std::string>& starts, int games, uint64_t seed, Kinds& kinds) {
    std::mt19937_64 rng(seed);
    NetWorker nw(s, engine_net(trainer_net(40, ACTIVATION_SCRELU, seed, 4.0f)));
    Worker& w = *nw.w;
    for (int g = 0; g < games && !::testing::Test::HasFatalFailure(); ++g) {
        const std::string start = starts[size_t(g) % starts.size()];
        start_at(s, w, start);
        std::vector<const Move*> line;
        for (int ply = 0; ply < MAX_PLY - 8 && !::testing::Test::HasFatalFailure(); ++ply) {
            std::vector<const Move*> legal;
            const std::vector<const Move*> moves = legal_moves(w.position, w.storage, s->shared.move_lists,
                                                               s->shared.keys);
            for (const Move* move : moves) {
                const std::string what = start + " ply " + std::to_string(ply) + " " + move_text(*move, PROMOTION_LOWER);
                const DoMode mode = rng() % 2 ? DO_RECORD : DO_UNRECORDED;
                count_kind(w, move, kinds);
                bool gives_check = false;
                ASSERT_EQ(do_move(w, move, ply, mode, gives_check), DO_MADE) << what;
                expect_fresh(w, what, kinds);
                undo_move(w, move);
                // The futility door: made, taken back at once unless it checks.
                if (do_move(w, move, ply, DO_IF_CHECK, gives_check) == DO_MADE) {
                    expect_fresh(w, what + " (checks)", kinds);
                    undo_move(w, move);
                }
                legal.push_back(move);
            }
            if (legal.empty()) break;
            if (!in_check(w.position, s->shared.move_lists)) {
                do_null_move(w, ply);
                ++kinds.nulls;
                expect_fresh(w, start + " null move at ply " + std::to_string(ply), kinds);
                undo_null_move(w);
            }
            const Move* move = legal[rng() % legal.size()];
            for (const Move* m : legal)
                if ((m->castle || m->promotion) && rng() % 2) move = m;
            ASSERT_TRUE(do_move(w, move, ply, DO_RECORD)) << move_text(*move);
            line.push_back(move);
            if (rng() % 3 == 0) expect_fresh(w, start + " kept at ply " + std::to_string(ply), kinds);
        }
        // Back to the root through the door: its accumulators are as refreshed.
        for (size_t i = line.size(); i-- > 0;) undo_move(w, line[i]);
        expect_fresh(w, start + " back at the root", kinds);
    }
}

void expect_every_kind(const Kinds& k, bool chess960) {
    EXPECT_GT(k.quiet, 0);
    EXPECT_GT(k.captures, 0);
    EXPECT_GT(k.en_passant, 0);
    EXPECT_GT(k.promotions, 0);
    EXPECT_GT(k.under_promotions, 0);
    EXPECT_GT(k.kingside, 0);
    EXPECT_GT(k.queenside, 0);
    EXPECT_GT(k.nulls, 0);
    if (chess960) {
        EXPECT_GT(k.king_takes_rook, 0);
    }
    EXPECT_GT(k.checked, 1000);
}

TEST(StrongNnue, TheAccumulatorsFollowEveryMoveOfRandomStandardGames) {
    TestStrong s;
    Kinds k;
    walk_games(s, {START_FEN, KIWIPETE, "4k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 2",
                                   "r3k2r/1P4P1/8/8/8/8/p6p/1N2K1N1 b kq - 0 1"},
               40, 20260104, k);
    expect_every_kind(k, false);
}

TEST(StrongNnue, TheAccumulatorsFollowEveryMoveOfRandomChess960Games) {
    TestStrong s;
    set_chess960(*s, true);
    // Kings beside their rooks and on the rooks' targets, so that the king
    // takes its rook onto squares the two exchange.
    Kinds k;
    walk_games(s, {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAhb - 0 1",
                                   "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
                                   "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
                                   "r1k1r3/8/8/8/8/8/8/R1K1R3 w EAea - 0 1", "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1"},
               40, 960, k);
    expect_every_kind(k, true);
}

// Perft walks to depth 3 through the door, the evaluation asked only at the
// leaves: the lazy update computes every ply of the path there at once.
uint64_t perft_walk(TestStrong& s, Worker& w, int depth, int ply, Kinds& kinds, const std::string& fen) {
    if (depth == 0) {
        expect_fresh(w, fen + " leaf", kinds);
        return 1;
    }
    uint64_t leaves = 0;
    for (const Move* move : legal_moves(w.position, w.storage, s->shared.move_lists, s->shared.keys)) {
        count_kind(w, move, kinds);
        if (!do_move(w, move, ply, DO_UNRECORDED)) continue;
        leaves += perft_walk(s, w, depth - 1, ply + 1, kinds, fen);
        undo_move(w, move);
        if (::testing::Test::HasFatalFailure()) break;
    }
    return leaves;
}

TEST(StrongNnue, TheAccumulatorsFollowPerftWalks) {
    struct Case {
        const char* fen;
        bool chess960;
        uint64_t leaves;  // the published perft(3)
    };
    const Case CASES[] = {
        {START_FEN, false, 8902},
        {KIWIPETE, false, 97862},
        {PERFT_POSITION_3, false, 2812},
        {PERFT_POSITION_4, false, 9467},
        {PERFT_POSITION_5, false, 62379},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true, 12189},
    };
    for (const Case& c : CASES) {
        TestStrong s;
        if (c.chess960) set_chess960(*s, true);
        NetWorker nw(s, engine_net(trainer_net(32, ACTIVATION_SCRELU, 3, 4.0f)));
        start_at(s, *nw.w, c.fen);
        Kinds kinds;
        EXPECT_EQ(perft_walk(s, *nw.w, 3, 0, kinds, c.fen), c.leaves) << c.fen;
        EXPECT_EQ(uint64_t(kinds.checked), c.leaves) << c.fen;
    }
}

// ---- the net built into a program ----

}  // namespace

namespace strong {
// The bytes the build embedded from the net it made (tests/CMakeLists.txt).
extern const unsigned char TEST_NET[];
extern const size_t TEST_NET_BYTES;
}  // namespace strong

namespace {

TEST(StrongNnue, TheEmbeddedBytesAreTheNetFilesBytes) {
    const std::string file = read_file(CORVANE_TEST_NET_FILE);
    ASSERT_EQ(file.size(), nnue_file_bytes(48));
    ASSERT_EQ(TEST_NET_BYTES, file.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(TEST_NET), TEST_NET_BYTES), file);
    Net embedded, read;
    std::string error;
    ASSERT_TRUE(parse_net(TEST_NET, TEST_NET_BYTES, embedded, error)) << error;
    ASSERT_TRUE(read_net_file(CORVANE_TEST_NET_FILE, read, error)) << error;
    EXPECT_EQ(embedded.w1, read.w1);
    EXPECT_EQ(embedded.checksum, read.checksum);
    // The engine's own: nets/default.nnue when the tree has one, else none
    // (and nothing said of it).
    const std::string own = read_file(std::string(CORVANE_SOURCE_DIR) + "/nets/default.nnue");
    const std::shared_ptr<const Net> mine = embedded_net(error);
    EXPECT_EQ(error, "");
    if (own.empty()) {
        EXPECT_EQ(mine, nullptr);
    } else {
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(net_file(*mine), std::vector<uint8_t>(own.begin(), own.end()));
    }
}

// ---- the SIMD sets ----

TEST(StrongNnue, EachSimdSetGivesThePortableSetsIntegers) {
    std::vector<const NnueKernels*> sets;
#ifdef CORVANE_NNUE_AVX2
    sets.push_back(&NNUE_AVX2);
#endif
#ifdef CORVANE_NNUE_AVX512
    sets.push_back(&NNUE_AVX512);
#endif
    if (sets.empty()) GTEST_SKIP() << "this build has the portable set alone";
    std::mt19937_64 rng(512);
    auto draw = [&rng](int lo, int hi) { return int16_t(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    TestBoard board;
    const std::vector<std::string> fens = test_fens();
    for (const NnueKernels* set : sets) {
        for (const int n : {16, 32, 40, 256, 1000}) {
            // The loops on raw rows, wrapping sums among them.
            const size_t width = size_t(n);
            std::vector<int16_t> src(width), rows(4 * width), a(width), b(width), w(width);
            for (int trial = 0; trial < 20; ++trial) {
                for (auto& v : src) v = draw(-32768, 32767);
                for (auto& v : rows) v = draw(-32768, 32767);
                for (auto& v : w) v = draw(-128, 128);
                const int16_t* adds[2] = {&rows[0], &rows[size_t(n)]};
                const int16_t* subs[2] = {&rows[2 * size_t(n)], &rows[3 * size_t(n)]};
                const int add_count = trial % 3, sub_count = (trial / 3) % 3;
                NNUE_PORTABLE.update(a.data(), src.data(), adds, add_count, subs, sub_count, n);
                set->update(b.data(), src.data(), adds, add_count, subs, sub_count, n);
                ASSERT_EQ(a, b) << set->name << " N=" << n;
                for (auto& v : a) v = draw(-600, 600);
                // 255 * 128 within int16; the sum of n terms within int32 for these n.
                ASSERT_EQ(set->screlu(a.data(), w.data(), n, 255), NNUE_PORTABLE.screlu(a.data(), w.data(), n, 255))
                    << set->name;
                ASSERT_EQ(set->crelu(a.data(), w.data(), n, 255), NNUE_PORTABLE.crelu(a.data(), w.data(), n, 255))
                    << set->name;
            }
            // Whole nets on whole positions: accumulators and outputs.
            for (const int activation : {NNUE_SCRELU, NNUE_CRELU}) {
                const Net net = random_net(n, activation, uint64_t(n) * 7 + activation);
                std::vector<int16_t> mine(2 * size_t(n)), theirs(2 * size_t(n));
                for (size_t f = 0; f < fens.size(); f += 5) {
                    const Position& pos = board.set(fens[f]);
                    for (int p = 0; p < 2; ++p) {
                        net_refresh(net, pos, p, &mine[size_t(p * n)], NNUE_PORTABLE);
                        net_refresh(net, pos, p, &theirs[size_t(p * n)], *set);
                    }
                    ASSERT_EQ(mine, theirs) << set->name << " " << fens[f];
                    ASSERT_EQ(net_output(net, &mine[0], &mine[size_t(n)], *set),
                              net_output(net, &mine[0], &mine[size_t(n)], NNUE_PORTABLE))
                        << set->name << " " << fens[f];
                }
            }
        }
    }
}

}  // namespace
