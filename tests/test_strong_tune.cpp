// The fit of corvane-strong's evaluation: its samples against the evaluation
// for any values, the gradient against the error it descends, a fit that must
// find a teacher's values, the term table, the source file it writes, and
// corvane-strong's self-play positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tools/tune/tuning.h"

using namespace strong;

namespace {

int64_t white_view(const Position& pos, const StrongEvalParams& params) {
    const int32_t score = strong_evaluate(pos, params);
    return pos.side_to_move == BLACK ? -int64_t(score) : score;
}

StrongTuneSet samples_of(const std::vector<std::string>& fens, const StrongEvalParams& params) {
    StrongTuneSet set;
    TestBoard board;
    auto trace = std::make_unique<StrongEvalTrace>();
    for (const std::string& fen : fens) {
        strong_evaluate(board.set(fen), params, *trace);
        add_strong_sample(set, *trace, 0.5f);
    }
    return set;
}

TEST(StrongTuneSamples, ScoreExactlyAsTheEvaluationForAnyValues) {
    const std::vector<std::string> fens = random_game_fens(0x57F17ULL, 4, 100);
    const StrongTuneSet set = samples_of(fens, strong_defaults());
    ASSERT_EQ(set.samples.size(), fens.size());
    std::mt19937_64 rng(41);
    // The defaults, moderate values, and values large enough that the sums
    // pass the 32-bit range and the score is clamped.
    const std::vector<StrongEvalParams> sets = {strong_defaults(), random_strong_params(rng, 300), random_strong_params(rng, 5000),
                                                random_strong_params(rng, 2000000000)};
    TestBoard board;
    for (size_t k = 0; k < sets.size(); ++k)
        for (size_t i = 0; i < fens.size(); ++i)
            ASSERT_EQ(strong_sample_score(set, set.samples[i], sets[k]), white_view(board.set(fens[i]), sets[k]))
                << "values " << k << ": " << fens[i];
}

TEST(StrongTuneGradient, MatchesFiniteDifferencesForEveryTerm) {
    std::vector<std::string> fens = random_game_fens(0x6EAD5ULL, 3, 80);
    StrongTuneSet set = samples_of(fens, strong_defaults());
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (StrongTuneSample& s : set.samples) {
        const double u = uniform(rng);
        s.result = u < 0.4 ? 1.0f : u < 0.7 ? 0.5f : 0.0f;
    }
    const StrongEvalParams params = strong_defaults();
    std::vector<double> theta;
    for (int cell = 0; cell < STRONG_PARAM_CELLS; ++cell) theta.push_back(param_cell_value(params, cell));
    const double scale = 1.1;
    std::vector<double> grad(theta.size()), ignored(theta.size());
    strong_model_error(set, theta.data(), scale, grad.data());
    // Of each term and half, the cell the samples use most.
    std::vector<int> uses(theta.size(), 0);
    for (const StrongTuneEntry& e : set.entries) ++uses[e.cell];
    int checked = 0;
    for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
        const StrongTermShape& term = STRONG_TERMS[t];
        const int half_cells = term.rows * term.columns;
        for (int half = 0; half < 2; ++half) {
            int best = -1;
            for (int c = term.first + half * half_cells; c < term.first + (half + 1) * half_cells; ++c)
                if (uses[size_t(c)] > 0 && (best < 0 || uses[size_t(c)] > uses[size_t(best)])) best = c;
            if (best < 0) continue;
            ++checked;
            // Small enough that the curvature of the error along a cell
            // counted many times a position (the space) stays under the
            // tolerance; a power of two, so that theta +- h is exact.
            const double h = 0.125;
            std::vector<double> up = theta, down = theta;
            up[size_t(best)] += h;
            down[size_t(best)] -= h;
            const double numeric = (strong_model_error(set, up.data(), scale, ignored.data()) -
                                    strong_model_error(set, down.data(), scale, ignored.data())) /
                                   (2 * h);
            EXPECT_NEAR(grad[size_t(best)], numeric, 1e-3 * std::abs(numeric) + 1e-9)
                << term.name << " half " << half;
            EXPECT_NE(numeric, 0.0) << term.name << " half " << half;
        }
    }
    // Every term in both halves (random games keep both kings on the board,
    // pawns, passers and open files in play).
    EXPECT_EQ(checked, 2 * STRONG_TERM_COUNT);
}

// Positions labelled by a teacher whose knights are worth 420 and bishops 220
// in both halves: a fit from the defaults must lower the error and move both
// values toward the teacher's; a strong pull toward the start holds them.
TEST(StrongTuneFit, FindsTheTeachersValuesUnlessPulledBack) {
    const std::vector<std::string> fens = random_game_fens(0x7EAC4ULL, 30, 100);
    StrongEvalParams teacher = strong_defaults();
    for (int half : {STRONG_MG, STRONG_EG}) {
        teacher.material[half][KNIGHT] = 420;
        teacher.material[half][BISHOP] = 220;
    }
    StrongTuneSet set = samples_of(fens, strong_defaults());
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> uniform(0, 1);
    TestBoard board;
    for (size_t i = 0; i < fens.size(); ++i) {
        const double p = win_probability(double(white_view(board.set(fens[i]), teacher)), 1.0);
        set.samples[i].result = drawn_result(p, uniform(rng));
    }
    // Shuffled, the held-out blocks are a fair sample of all the games.
    std::shuffle(set.samples.begin(), set.samples.end(), rng);
    const StrongEvalParams start = strong_defaults();
    for (const double pull : {StrongTuneOptions{}.pull, 1e-2}) {
        SCOPED_TRACE(pull);
        StrongEvalParams params = start;
        StrongTuneOptions options;
        options.passes = 150;
        options.rate = 3;
        options.min_share = 0.01;
        options.pull = pull;
        // The teacher differs in material only; with a few thousand positions
        // the tables would learn the held-out positions' noise.
        options.fit_tables = false;
        std::ostringstream log;
        const TuneReport report = strong_tune(set, params, options, log);
        // The report's errors are the exact errors of the values returned.
        EXPECT_DOUBLE_EQ(strong_mean_error(set, params, report.scale, HELD_OUT_SAMPLES), report.holdout_after);
        EXPECT_DOUBLE_EQ(strong_mean_error(set, params, report.scale, FITTED_SAMPLES), report.error_after);
        if (pull > 1e-3) {
            for (int half : {STRONG_MG, STRONG_EG})
                for (int type : {KNIGHT, BISHOP})
                    EXPECT_NEAR(params.material[half][type], start.material[half][type], 2) << log.str();
            continue;
        }
        EXPECT_LT(report.holdout_after, report.holdout_before) << log.str();
        EXPECT_LT(report.error_after, report.error_before) << log.str();
        for (int half : {STRONG_MG, STRONG_EG}) {
            EXPECT_GT(params.material[half][KNIGHT], start.material[half][KNIGHT] + 20) << log.str();
            EXPECT_LT(params.material[half][BISHOP], start.material[half][BISHOP] - 20) << log.str();
        }
    }
}

// A rarely used cell of a table by count or rank (its uses weighed by its
// half's phase share) follows its nearest fitted neighbour (the lower
// first); one never used keeps its value.
TEST(StrongTuneFit, RareCellsOfATableTakeTheirNearestFittedNeighbours) {
    const std::vector<std::string> fens = random_game_fens(0x5A4EULL, 4, 100);
    StrongTuneSet set = samples_of(fens, strong_defaults());
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (StrongTuneSample& sample : set.samples) sample.result = drawn_result(0.5, uniform(rng));
    StrongTuneOptions options;
    options.passes = 20;
    options.rate = 5;
    options.min_share = 0.05;
    options.fit_tables = false;
    StrongEvalParams params = strong_defaults();
    std::ostringstream log;
    strong_tune(set, params, options, log);

    // Uses weighed by the phase share of the cell's half.
    std::vector<uint64_t> seen(STRONG_PARAM_CELLS, 0);
    std::vector<double> used(STRONG_PARAM_CELLS, 0.0);
    uint64_t fitted = 0;
    for (size_t i = 0; i < set.samples.size(); ++i) {
        if (held_out(i)) continue;
        ++fitted;
        const StrongTuneSample& sample = set.samples[i];
        const double mg = double(sample.phase) / STRONG_PHASE_MAX;
        for (uint32_t k = sample.first; k < sample.first + sample.count; ++k) {
            const StrongTuneEntry& e = set.entries[k];
            ++seen[e.cell];
            used[e.cell] += e.part == STRONG_PART_MG ? mg : e.part == STRONG_PART_EG ? 1 - mg : 1;
        }
    }
    const double threshold = options.min_share * double(fitted);
    const StrongEvalParams start = strong_defaults();
    int rare = 0, unused = 0;
    for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
        const StrongTermShape& term = STRONG_TERMS[t];
        if (term.rows != 1 || term.columns <= 2) continue;
        for (int half = 0; half < 2; ++half) {
            const int first = term.first + half * term.columns;
            for (int i = 0; i < term.columns; ++i) {
                const int cell = first + i;
                if (seen[size_t(cell)] == 0) {
                    ++unused;
                    EXPECT_EQ(param_cell_value(params, cell), param_cell_value(start, cell)) << term.name << ' ' << i;
                    continue;
                }
                if (used[size_t(cell)] >= threshold) continue;
                ++rare;
                int nearest = -1;
                for (int d = 1; d < term.columns && nearest < 0; ++d) {
                    if (i - d >= 0 && used[size_t(cell - d)] >= threshold) nearest = cell - d;
                    else if (i + d < term.columns && used[size_t(cell + d)] >= threshold) nearest = cell + d;
                }
                if (nearest >= 0) {
                    EXPECT_EQ(param_cell_value(params, cell), param_cell_value(params, nearest)) << term.name << ' ' << i;
                }
            }
        }
    }
    EXPECT_GT(rare, 10);
    EXPECT_GT(unused, 0);
}

TEST(StrongTuneTerms, NameEveryCellOnceInOrder) {
    int next = 0;
    for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
        const StrongTermShape& term = STRONG_TERMS[t];
        EXPECT_EQ(term.first, next) << term.name;
        for (int c = term.first; c < term.first + 2 * term.rows * term.columns; ++c)
            ASSERT_EQ(strong_term_of_cell(c), t) << term.name << " cell " << c;
        next = term.first + 2 * term.rows * term.columns;
    }
    EXPECT_EQ(next, STRONG_PARAM_CELLS) << "a field of StrongEvalParams is missing from the term table";
    // Spot checks against the record itself.
    const StrongEvalParams p{};
    EXPECT_EQ(STRONG_TERMS[strong_term_of_cell(param_cell(p, &p.psqt[STRONG_EG][KING][63]))].name,
              std::string("psqt"));
    EXPECT_EQ(STRONG_TERMS[strong_term_of_cell(param_cell(p, &p.tempo[STRONG_MG]))].name, std::string("tempo"));
}

TEST(StrongTuneSource, WrittenValuesReadBackAndOnlyWhole) {
    std::mt19937_64 rng(5);
    const StrongEvalParams values = random_strong_params(rng, 50000);
    std::ostringstream text;
    write_strong_initializer(values, text);
    StrongEvalParams back = strong_defaults();
    ASSERT_TRUE(read_strong_initializer(text.str(), back));
    for (int cell = 0; cell < STRONG_PARAM_CELLS; ++cell)
        ASSERT_EQ(param_cell_value(back, cell), param_cell_value(values, cell)) << cell;
    // The comments name the terms; a number lost or added is refused.
    EXPECT_NE(text.str().find("// passed_enemy_king_distance"), std::string::npos);
    const std::string one_short = text.str().substr(0, text.str().rfind(','));
    EXPECT_FALSE(read_strong_initializer(one_short + "}}\n", back));
    EXPECT_FALSE(read_strong_initializer(text.str() + " 7", back));
}

TEST(StrongTuneData, SelfPlayGamesGiveQuietRepeatablePositions) {
    TestStrong ctx;
    SelfPlayOptions options;
    options.depth = 3;
    std::set<std::string> openings;
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        const GameRecord game = play_strong_game(*ctx, seed, options);
        EXPECT_FALSE(game.ending.empty());
        ASSERT_FALSE(game.positions.empty());
        for (const LabelledPosition& p : game.positions) {
            EXPECT_EQ(p.result, game.result);
            ctx.position(p.fen);
            EXPECT_TRUE(is_quiet(*ctx)) << p.fen;
        }
        // The seed decides the whole game, whatever the table held before.
        const GameRecord again = play_strong_game(*ctx, seed, options);
        EXPECT_EQ(again.plies, game.plies);
        ASSERT_EQ(again.positions.size(), game.positions.size());
        EXPECT_EQ(again.positions.back().fen, game.positions.back().fen);
        openings.insert(game.positions.front().fen);
    }
    EXPECT_EQ(openings.size(), 3u);
    EXPECT_EQ(ctx.out.str(), "");
}

TEST(StrongTuneData, QuietMeansTheCaptureSearchStandsPat) {
    TestStrong ctx;
    for (const QuietCase& c : QUIET_CASES) {
        ctx.position(c.fen);
        EXPECT_EQ(is_quiet(*ctx), c.quiet) << c.fen;
    }
}

// The tool end to end: corvane-strong's games in a data file, the fit, and
// a source file whose values are the fitted ones, in the record's order.
TEST(StrongTuneTool, WritesTheSourceOfItsFittedValues) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string data_file = scratch.file("data.txt"), source = scratch.file("defaults.cpp");
    {
        TestStrong ctx;
        SelfPlayOptions options;
        options.depth = 2;
        std::ofstream data(data_file);
        for (uint64_t seed = 1; seed <= 8; ++seed)
            for (const LabelledPosition& p : play_strong_game(*ctx, seed, options).positions)
                data << format_labelled(p) << '\n';
    }
    const RunResult run = run_program(CORVANE_TUNE_BINARY,
                                      {"--strong", data_file, "--out", source, "--passes", "20", "--report-every", "5"},
                                      "", "", 120);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(" not quiet, 0 unplayable, 0 unreadable"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("its values read back: identical"), std::string::npos) << run.out;
    const std::string text = read_file(source);
    EXPECT_NE(text.find("void set_strong_defaults(StrongEvalParams& params)"), std::string::npos) << text;
    const size_t open = text.find("FITTED = {"), close = text.rfind("};");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    StrongEvalParams written;
    ASSERT_TRUE(read_strong_initializer(text.substr(open + 10, close - open - 10), written));
    // Only what the games used may move: a queen's 28th square of mobility
    // is never reached from these openings at depth 2.
    EXPECT_EQ(written.queen_mobility[STRONG_MG][27], strong_defaults().queen_mobility[STRONG_MG][27]);
    EXPECT_EQ(run_program(CORVANE_TUNE_BINARY, {"--strong", data_file, "--start", source}, "", "", 30).status, 2);
}

}  // namespace
