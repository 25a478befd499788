// Fitting the evaluation parameters to the engine's own games: the self-play
// generator that writes labelled quiet positions, the compact store of those
// positions, and the logistic-error fit over the evaluation's weighted-sum form
// (EvalTerms in eval/eval.h).
//
// A tool library: builds on the whole engine (frontend for engine_init).
#pragma once

#include <cstdint>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/uci.h"

// ---- Labelled positions ----

// One line of a data file: "<FEN> | <result>", the result 1, 0.5 or 0 from
// White's side.
struct LabelledPosition {
    std::string fen;
    float result;
};
std::string format_labelled(const LabelledPosition& position);
bool parse_labelled(const std::string& line, LabelledPosition& position);

// A position worth learning from: the side to move is not in check and the
// capture search stands pat, so the static evaluation is the score of its own
// quiet leaf. Uses the context's search records above the current ply.
bool quiet_position(EngineContext& ctx);

// ---- Self-play ----

struct SelfPlayOptions {
    int depth = 4;             // fixed search depth of every move
    int min_random_plies = 6;  // the opening: this many random legal plies ...
    int max_random_plies = 9;  // ... up to this many, drawn per game
    int skip_plies = 10;       // positions before this ply are not written
    int max_plies = 400;       // a longer game is called a draw
    // A game is called for one side once the searches of this many plies in a
    // row agree that it is ahead by at least adjudicate_cp.
    int adjudicate_plies = 6;
    int32_t adjudicate_cp = 1500;
};

struct GameRecord {
    float result = 0.5f;                    // from White's side
    int plies = 0;                          // plies played, the random ones included
    std::string ending;                     // "mate", "stalemate", "repetition", ...
    std::vector<LabelledPosition> positions;  // quiet positions, labelled, no repeats within the game
};

// The random legal plies that open a game, played on ctx from the initial
// position; returns their number.
int play_random_opening(EngineContext& ctx, std::mt19937_64& rng, const SelfPlayOptions& options);
// The opening of the game of this seed, as a FEN (for match start positions).
std::string opening_fen(EngineContext& ctx, uint64_t seed, const SelfPlayOptions& options);
// Plays one game of the engine against itself on ctx from its own random
// opening (the seed decides everything, so a game can be replayed).
GameRecord play_selfplay_game(EngineContext& ctx, uint64_t seed, const SelfPlayOptions& options);

// ---- The compact store ----

struct TuneSample {
    EvalTerms terms;
    float result;
};

struct LoadStats {
    uint64_t lines = 0, unreadable = 0, unplayable = 0, not_quiet = 0, kept = 0;
};
// Reads a data file into samples, keeping only positions that are quiet under
// params (quiet_position); ctx is a scratch engine for the capture search.
bool load_samples(const std::string& file_name, EngineContext& ctx, const EvalParams& params,
                  std::vector<TuneSample>& samples, LoadStats& stats, std::ostream& log);

// ---- The fit ----

// Positions of one game stand together in a data file and resemble each
// other, so the fit holds out whole blocks: every tenth run of 256 samples.
bool held_out(size_t index);
// Expected result from White's side for a White-view score:
// 1 / (1 + 10^(-scale * score / 400)).
double win_probability(double score, double scale);
// Mean squared error of the exact scores (evaluate_terms) of the samples,
// whose phase and proximity must be refreshed for these values.
double mean_error(const std::vector<TuneSample>& samples, const int32_t* values, double scale);
// The logistic scale that minimises mean_error for these values.
double fit_scale(const std::vector<TuneSample>& samples, const int32_t* values);

struct TuneOptions {
    int rounds = 4;           // gradient-descent rounds, each followed by the non-linear refit
    int passes = 150;         // passes over all positions per round
    double rate = 2.0;        // step of the first pass, in centipawns (Adam)
    double min_share = 1e-4;  // a value seen in fewer than this share of positions is left alone
    int report_every = 25;    // passes between progress lines
    bool fit_tables = true;   // false: the piece-square tables keep their values
};

struct TuneReport {
    double scale = 0;
    double error_before = 0, error_after = 0;                  // fitted positions
    double holdout_before = 0, holdout_after = 0;              // positions kept out of the fit
    int passes = 0;
    double seconds = 0;
};

// Fits params to samples: the scale first (then fixed), then rounds of
// gradient descent on the linear values with the phase and proximity held,
// each followed by rounding to integers within PARAM_LIMIT, a refresh of the
// phase and proximity and a local search of close_to_enemy_king_bonus through
// the exact form. Every tenth block of 256 samples is held out to watch for
// over-fitting (none in a set of fewer than 2304).
// Progress lines (pass, error, time) go to log.
TuneReport tune(std::vector<TuneSample>& samples, EvalParams& params, const TuneOptions& options,
                std::ostream& log);
