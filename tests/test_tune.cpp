// The tuner: its samples (evaluate's traces) against evaluate itself, the
// gradient against the error it descends, the self-play data, the fit, and the
// file it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "tests/support.h"
#include "tools/tune/tuning.h"

namespace {

// Material terms are the ones a fit keeps positive.
bool is_material(int term) { return term_key(term).least > 0; }

std::vector<int32_t> values_of(const EvalParams& params) {
    std::vector<int32_t> values(static_cast<size_t>(term_count()));
    params_to_terms(params, values.data());
    return values;
}

// The samples of these positions, traced under params, with their results
// (a draw each unless given).
TuneSet samples_of(const std::vector<std::string>& fens, const EvalParams& params) {
    TuneSet set;
    TestEngine engine;
    EvalTrace trace;
    for (const std::string& fen : fens) {
        set_position(*engine, fen);
        evaluate(engine->position, params, trace);
        add_sample(set, trace, params, 0.5f);
    }
    return set;
}

EvalParams defaults() {
    EvalParams p{};
    set_defaults(p);
    return p;
}

// A parameter set with every tunable value drawn in [-spread, spread] (material
// in [1, material_max], tied between the colours) and a proximity scale in
// [-proximity, proximity].
EvalParams random_params(std::mt19937_64& rng, int32_t spread, int32_t material_max, int32_t proximity) {
    std::vector<int32_t> values(static_cast<size_t>(term_count()));
    std::uniform_int_distribution<int32_t> any(-spread, spread), material(1, material_max),
        scale(-proximity, proximity);
    for (int i = 0; i < term_count(); ++i) values[size_t(i)] = is_material(i) ? material(rng) : any(rng);
    EvalParams p = defaults();
    p.close_to_enemy_king_bonus = scale(rng);
    terms_to_params(values.data(), p);
    return p;
}

int32_t white_view(EngineContext& ctx, const EvalParams& params) {
    const int32_t score = evaluate(ctx.position, params);
    return ctx.position.side_to_move == BLACK ? -score : score;
}

// Positions with every term of the evaluation in play: openings, middle games,
// promotions beyond the initial armies (phase capped), lone kings, doubled and
// isolated pawns, open files, outposts, bishop pairs; then positions of random
// games from each of them.
std::vector<std::string> varied_fens() {
    std::vector<std::string> fens = {
        START_FEN,
        KIWIPETE,
        PERFT_POSITION_3,
        PERFT_POSITION_4,
        PERFT_POSITION_5,
        "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1",
        "4k3/8/3p4/8/4P3/4P3/8/R3K2N w - - 0 1",
        "r3k3/1p6/8/8/8/8/P7/R1B1KB2 b - - 0 1",
        "1k6/8/8/8/8/8/8/QQQQK3 w - - 0 1",
        "QQQQkQQQ/8/8/8/8/8/8/4K2q b - - 0 1",
        "8/8/8/8/8/8/8/K6k w - - 0 1",
        "2r2rk1/pp3ppp/2n1b3/3pP3/3P4/P1N2N2/1P3PPP/2R2RK1 w - - 0 1",
        "r1b2rk1/1p3ppp/p1n5/3N4/8/1P6/P4PPP/2R2RK1 b - - 0 1",
        "8/p1p1p1p1/8/8/8/8/P1P1P1P1/4K2k w - - 0 1",
        "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 b - - 0 1",
    };
    TestEngine engine;
    std::mt19937_64 rng(20260101);
    const size_t seeds = fens.size();
    for (size_t i = 0; i < seeds; ++i) {
        for (int game = 0; game < 4; ++game) {
            set_position(*engine, fens[i]);
            for (int ply = 0; ply < 60; ++ply) {
                const std::vector<const Move*> legal = legal_moves(*engine);
                if (legal.empty()) break;
                const Move* m = legal[rng() % legal.size()];
                if (!play_word(*engine, move_text(*m))) break;
                fens.push_back(write_fen(engine->position));
            }
        }
    }
    return fens;
}

TEST(TuneSamples, ReproduceEvaluateExactly) {
    const std::vector<std::string> fens = varied_fens();
    ASSERT_GT(fens.size(), 2000u);
    std::mt19937_64 rng(7);
    const std::vector<EvalParams> sets = {defaults(), random_params(rng, 300, 1500, 60),
                                          random_params(rng, 300, 1500, 60),
                                          random_params(rng, PARAM_LIMIT, PARAM_LIMIT, PARAM_LIMIT)};
    TestEngine engine;
    for (size_t k = 0; k < sets.size(); ++k) {
        const EvalParams& params = sets[k];
        const std::vector<int32_t> values = values_of(params);
        const TuneSet set = samples_of(fens, params);
        ASSERT_EQ(set.samples.size(), fens.size());
        for (size_t i = 0; i < fens.size(); ++i) {
            set_position(*engine, fens[i]);
            ASSERT_EQ(sample_score(set, set.samples[i], values.data()), white_view(*engine, params))
                << "set " << k << ": " << fens[i];
        }
    }
}

TEST(TuneSamples, RefreshCarriesThemToAnyParameterSet) {
    // Samples taken under one set and refreshed for another must score as
    // evaluate does under the other: the phase and proximity follow the
    // material and the scale, and everything else is linear.
    const std::vector<std::string> fens = varied_fens();
    std::mt19937_64 rng(11);
    TestEngine engine;
    TuneSet set = samples_of(fens, defaults());
    for (int trial = 0; trial < 3; ++trial) {
        const EvalParams other = random_params(rng, 200, 1200, 80);
        const std::vector<int32_t> values = values_of(other);
        refresh(set, other);
        for (size_t i = 0; i < fens.size(); ++i) {
            set_position(*engine, fens[i]);
            ASSERT_EQ(sample_score(set, set.samples[i], values.data()), white_view(*engine, other)) << fens[i];
        }
    }
}

TEST(TuneSamples, LinearTermsNeedNoRefresh) {
    // Changing only piece-square and structure values keeps phase and
    // proximity, so the unrefreshed samples stay exact: the reason the fit may
    // take gradient steps on these values without recomputing anything.
    const std::vector<std::string> fens = varied_fens();
    std::mt19937_64 rng(13);
    TestEngine engine;
    const TuneSet set = samples_of(fens, defaults());
    std::vector<int32_t> values = values_of(defaults());
    std::uniform_int_distribution<int32_t> any(-400, 400);
    for (int i = 0; i < term_count(); ++i)
        if (!is_material(i)) values[size_t(i)] = any(rng);
    EvalParams changed = defaults();
    terms_to_params(values.data(), changed);
    for (size_t i = 0; i < fens.size(); ++i) {
        set_position(*engine, fens[i]);
        ASSERT_EQ(sample_score(set, set.samples[i], values.data()), white_view(*engine, changed)) << fens[i];
    }
}

// The fit descends model_error's gradient; a wrong sign or a swapped phase
// weight in it would send every step the wrong way. Each family of terms
// (material, both tables of every piece, every structure term) is checked
// against central differences of the error itself, and the error's model
// score against the exact score, which the tests above hold to evaluate.
TEST(TuneGradient, MatchesFiniteDifferencesForEveryFamily) {
    std::vector<std::string> fens = varied_fens();
    fens.resize(1500);
    TuneSet set = samples_of(fens, defaults());
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (TuneSample& s : set.samples) {
        const double u = uniform(rng);
        s.result = u < 0.4 ? 1.0f : u < 0.7 ? 0.5f : 0.0f;
    }
    const std::vector<int32_t> values = values_of(defaults());
    std::vector<double> theta(values.begin(), values.end());
    for (size_t i = 0; i < set.samples.size(); ++i) {
        const double model = model_score(set, set.samples[i], theta.data());
        ASSERT_NEAR(model, sample_score(set, set.samples[i], values.data()), 1.0) << fens[i];
    }
    const double scale = 1.1;
    std::vector<double> grad(theta.size()), ignored(theta.size());
    model_error(set, theta.data(), scale, grad.data());
    // The terms the samples use, and of each key the most used one.
    std::vector<int> uses(theta.size(), 0);
    for (const TuneEntry& e : set.entries)
        if (e.part <= PART_EG) ++uses[e.index];
    std::vector<int> checked;
    for (int k = 0; k < PARAM_KEY_COUNT; ++k) {
        int best = -1;
        for (int t = 0; t < term_count(); ++t)
            if (&term_key(t) == &PARAM_KEYS[k] && uses[size_t(t)] > 0 && (best < 0 || uses[size_t(t)] > uses[size_t(best)]))
                best = t;
        if (best >= 0) checked.push_back(best);
    }
    EXPECT_GE(checked.size(), 5u + 12u + 6u);  // material, the twelve tables, the structure terms in play
    for (const int t : checked) {
        const double h = 0.5;
        std::vector<double> up = theta, down = theta;
        up[size_t(t)] += h;
        down[size_t(t)] -= h;
        const double numeric = (model_error(set, up.data(), scale, ignored.data()) -
                                model_error(set, down.data(), scale, ignored.data())) /
                               (2 * h);
        EXPECT_NEAR(grad[size_t(t)], numeric, 1e-3 * std::abs(numeric) + 1e-9) << term_name(t);
        EXPECT_NE(numeric, 0.0) << term_name(t);
    }
}

TEST(TuneTerms, ValuesMapBothWaysWithBlackMaterialTied) {
    std::mt19937_64 rng(17);
    const EvalParams p = random_params(rng, PARAM_LIMIT, PARAM_LIMIT, 100);
    for (int type = PAWN; type <= QUEEN; ++type) EXPECT_EQ(p.material[BLACK | type], p.material[WHITE | type]);
    EXPECT_EQ(p.material[WHITE | KING], 0);
    EXPECT_EQ(p.material[BLACK | KING], 0);
    std::vector<int32_t> values = values_of(p), again(values.size());
    EvalParams q = defaults();
    q.close_to_enemy_king_bonus = p.close_to_enemy_king_bonus;
    terms_to_params(values.data(), q);
    params_to_terms(q, again.data());
    EXPECT_EQ(values, again);
    EXPECT_EQ(q.total_material, p.total_material);
}

TEST(TuneFile, WrittenFileReadsBackToTheSameParameters) {
    std::mt19937_64 rng(19);
    for (int trial = 0; trial < 3; ++trial) {
        const EvalParams p = random_params(rng, PARAM_LIMIT, PARAM_LIMIT, PARAM_LIMIT);
        std::ostringstream text;
        write_eval_file(p, text);
        const ScratchDir scratch;
        const std::string name = scratch.file("roundtrip.txt");
        {
            std::ofstream f(name);
            f << text.str();
        }
        EvalParams back = defaults();
        std::ostringstream lines;
        ASSERT_TRUE(parse_eval_file(name, back, lines)) << lines.str();
        EXPECT_EQ(lines.str(), "");
        for (const ParamKey& key : PARAM_KEYS)
            for (int i = 0; i < key.count; ++i)
                ASSERT_EQ(param_cells(back, key)[i], param_cells(p, key)[i]) << key.key << " cell " << i;
    }
}

TEST(TuneData, QuietPositionsAreThoseTheCaptureSearchLeavesAlone) {
    TestEngine engine;
    for (const QuietCase& c : QUIET_CASES) {
        set_position(*engine, c.fen);
        EXPECT_EQ(quiet_position(*engine), c.quiet) << c.fen;
    }
}

TEST(TuneData, SelfPlayWritesQuietLabelledPositionsOnce) {
    TestEngine engine(14);
    SelfPlayOptions options;
    options.depth = 2;
    std::set<std::string> first_positions;
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        const GameRecord game = play_selfplay_game(*engine, seed, options);
        EXPECT_TRUE(game.result == 0.0f || game.result == 0.5f || game.result == 1.0f);
        EXPECT_FALSE(game.ending.empty());
        ASSERT_FALSE(game.positions.empty());
        EXPECT_LE(game.positions.size(), size_t(game.plies - options.skip_plies + 1));
        std::set<std::string> seen;
        for (const LabelledPosition& p : game.positions) {
            EXPECT_EQ(p.result, game.result);
            EXPECT_TRUE(seen.insert(p.fen).second) << "repeated " << p.fen;
            LabelledPosition back;
            ASSERT_TRUE(parse_labelled(format_labelled(p), back));
            EXPECT_EQ(back.fen, p.fen);
            EXPECT_EQ(back.result, p.result);
            TestEngine check(10);
            set_position(*check, p.fen);
            EXPECT_TRUE(quiet_position(*check)) << p.fen;
        }
        // The seed decides the whole game.
        const GameRecord again = play_selfplay_game(*engine, seed, options);
        EXPECT_EQ(again.plies, game.plies);
        EXPECT_EQ(again.positions.size(), game.positions.size());
        EXPECT_EQ(again.positions.front().fen, game.positions.front().fen);
        first_positions.insert(game.positions.front().fen);
    }
    EXPECT_EQ(first_positions.size(), 3u) << "different seeds must open differently";
}

// Positions labelled by a teacher whose knights are worth 420 and bishops 220:
// a fit from the defaults must lower the error and move both values towards
// the teacher's.
TEST(TuneFit, FittingLowersTheErrorAndFindsTheTeachersValues) {
    const std::vector<std::string> fens = varied_fens();
    EvalParams teacher = defaults();
    teacher.material[WHITE | KNIGHT] = teacher.material[BLACK | KNIGHT] = 420;
    teacher.material[WHITE | BISHOP] = teacher.material[BLACK | BISHOP] = 220;
    build_derived_tables(teacher);
    TestEngine engine;
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> uniform(0, 1);
    TuneSet set = samples_of(fens, defaults());
    for (size_t i = 0; i < fens.size(); ++i) {
        set_position(*engine, fens[i]);
        const double p = win_probability(white_view(*engine, teacher), 1.0);
        set.samples[i].result = drawn_result(p, uniform(rng));
    }
    // The random games stand in the list one after another; shuffled, the
    // held-out block is a fair sample of all of them.
    std::shuffle(set.samples.begin(), set.samples.end(), rng);
    EvalParams params = defaults();
    TuneOptions options;
    options.rounds = 2;
    options.passes = 60;
    options.rate = 4;
    options.min_share = 0.01;
    // The teacher differs in material only; with a few thousand positions the
    // tables would learn the held-out positions' noise, and the fit keeps
    // only rounds that improve on those.
    options.fit_tables = false;
    std::ostringstream log;
    const TuneReport report = tune(set, params, options, log);
    EXPECT_LT(report.error_after, report.error_before - 0.002) << log.str();
    EXPECT_GT(params.material[WHITE | KNIGHT], 300) << log.str();
    EXPECT_LT(params.material[WHITE | BISHOP], 300) << log.str();
    EXPECT_EQ(params.material[BLACK | KNIGHT], params.material[WHITE | KNIGHT]);
    EXPECT_EQ(params.material[BLACK | BISHOP], params.material[WHITE | BISHOP]);
    // What the report calls the error after is the exact error of the result.
    const std::vector<int32_t> values = values_of(params);
    refresh(set, params);
    size_t held = 0;
    for (size_t i = 0; i < set.samples.size(); ++i) held += held_out(i);
    ASSERT_GT(held, 0u);
    const double n = double(set.samples.size());
    EXPECT_NEAR(mean_error(set, values.data(), report.scale),
                (report.error_after * (n - double(held)) + report.holdout_after * double(held)) / n, 1e-12);
    EXPECT_NE(log.str().find("pass 60"), std::string::npos) << log.str();
}

// The whole road: data file, the tuner binary, and the engine adopting its
// file from autotuning/custom.txt with the notice line and its values.
TEST(TuneTool, TunerFileIsAdoptedByTheEngine) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string data_file = scratch.file("data.txt"), custom_file = scratch.file(CUSTOM_FILE);
    {
        TestEngine engine(14);
        SelfPlayOptions options;
        options.depth = 1;
        std::ofstream data(data_file);
        for (uint64_t seed = 1; seed <= 8; ++seed)
            for (const LabelledPosition& p : play_selfplay_game(*engine, seed, options).positions)
                data << format_labelled(p) << '\n';
    }
    const RunResult run = run_program(CORVANE_TUNE_BINARY,
                                      {data_file, "--out", custom_file, "--rounds", "1", "--passes", "20"},
                                      "", "", 120);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("read back by the engine's reader: identical"), std::string::npos) << run.out;

    EvalParams tuned = defaults();
    std::ostringstream lines;
    ASSERT_TRUE(parse_eval_file(custom_file, tuned, lines)) << lines.str();
    for (int type = PAWN; type <= QUEEN; ++type) EXPECT_EQ(tuned.material[BLACK | type], tuned.material[WHITE | type]);
    const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    TestEngine engine;
    set_position(*engine, fen);
    const int32_t expected = evaluate(engine->position, tuned);
    const RunResult e = run_engine(std::string("position fen ") + fen + "\neval\nquit\n", scratch.path);
    const std::vector<std::string> out = split_lines(e.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], CUSTOM_FILE_NOTICE) << e.out;
    EXPECT_EQ(count_prefix(out, "position evaluation :" + std::to_string(expected)), 1) << e.out;
}

}  // namespace
