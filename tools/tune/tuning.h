// The data for fitting the evaluation parameters to the engine's own games:
// the self-play generator that writes labelled quiet positions, and the loader
// that turns a data file into the fit's samples (tools/tune/fit.h).
//
// A tool library: builds on the whole engine (frontend for engine_init) and
// the fit.
#pragma once

#include <cstdint>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/uci.h"
#include "strong/strong.h"
#include "tools/tune/fit.h"
#include "tools/tune/strong_fit.h"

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
// The same with corvane-strong's search and evaluation as ctx's features set
// them (its table and heuristics emptied first, kept from move to move) and
// its own test of a quiet position.
GameRecord play_strong_game(StrongContext& ctx, uint64_t seed, const SelfPlayOptions& options);

// ---- Samples for the fit ----

struct LoadStats {
    uint64_t lines = 0, unreadable = 0, unplayable = 0, not_quiet = 0, kept = 0;
};
// Reads a data file into the set, keeping only positions that are quiet under
// params (quiet_position); ctx is a scratch engine for the capture search.
// Every sample is checked on the way in: its exact score (sample_score) must
// be evaluate's, or the load fails.
bool load_samples(const std::string& file_name, EngineContext& ctx, const EvalParams& params, TuneSet& set,
                  LoadStats& stats, std::ostream& log);
// The same for corvane-strong's evaluation at ctx.strong_params, quiet as
// strong_quiet judges with ctx's features (its own evaluation on).
bool load_strong_samples(const std::string& file_name, StrongContext& ctx, StrongTuneSet& set, LoadStats& stats,
                         std::ostream& log);
