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
#include "strong/engine.h"
#include "strong/search.h"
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
    // corvane-strong only: each move searched to this many nodes in place of
    // the depth (0: to the depth), on one thread, where the limit is exact.
    // nodes_spread (per cent) adds to each move's budget a draw of the game's
    // own generator in [0, nodes * spread / 100]: two games from one book line
    // then part ways, which a fixed budget and empty tables would not let them.
    uint64_t nodes = 0;
    int nodes_spread = 0;
};

// What one move's search reached, for measuring a node budget.
struct MoveSearch {
    int depth;     // the last completed iteration
    int material;  // strong::wdl_material of the position searched
};

struct GameRecord {
    float result = 0.5f;                    // from White's side
    int plies = 0;                          // plies played, the random ones included
    std::string ending;                     // "mate", "stalemate", "repetition", ...
    std::vector<LabelledPosition> positions;  // quiet positions, labelled, no repeats within the game
    std::vector<MoveSearch> searches;         // corvane-strong's games: every search of the game
};

// ---- Opening books ----

// The lines of a PGN file of openings (tag pairs, move numbers, comments,
// variations and the result left out; the moves in SAN as written), each
// game one line, in the file's order.
struct OpeningBook {
    std::vector<std::vector<std::string>> lines;
    std::vector<int> file_lines;  // the file line each opening's moves start on
    uint64_t checksum = 0;        // of the moves alone, which name the book in a run
};
// False, with the reason, for a file that cannot be read or holds no line.
bool read_book(const std::string& file_name, OpeningBook& book, std::string& error);
// The line game g of a run of this seed starts from: the lines in the order
// of a shuffle of the seed, all of them once before any again (each round
// through the book shuffled anew).
size_t book_line_of(const OpeningBook& book, uint64_t seed, uint64_t game);
// The legal move that a SAN move ("Nbd7", "exd6", "O-O", "e8=Q+") names, or
// none: a move no legal one matches, or more than one.
const Move* san_move(Position& pos, MoveStorage& storage, const MoveTable& lists, const ZobristKeys& keys,
                     const std::string& san);
// Plays every line from the initial position on ctx; false, naming the first
// line (its number in the book, from 1, and its file line) and move that is
// not legal, or a line that ends the game.
bool check_book(strong::Engine& ctx, const OpeningBook& book, const std::string& name, std::string& error);

// The random legal plies that open a game, played on ctx from the initial
// position; returns their number.
int play_random_opening(EngineContext& ctx, std::mt19937_64& rng, const SelfPlayOptions& options);
// The opening of the game of this seed, as a FEN (for match start positions).
std::string opening_fen(EngineContext& ctx, uint64_t seed, const SelfPlayOptions& options);
// Plays one game of the engine against itself on ctx from its own random
// opening (the seed decides everything, so a game can be replayed).
GameRecord play_selfplay_game(EngineContext& ctx, uint64_t seed, const SelfPlayOptions& options,
                              const std::vector<std::string>* opening = nullptr);
// The same with corvane-strong's search and evaluation as ctx's features set
// them (its table and heuristics emptied first, kept from move to move) and
// its own test of a quiet position.
// With an opening line, the game starts from its end instead of from random
// plies (the line must be legal: check_book).
GameRecord play_strong_game(strong::Engine& ctx, uint64_t seed, const SelfPlayOptions& options,
                            const std::vector<std::string>* opening = nullptr);

// ---- Engine checksums ----
// The pieces of the checksums that name the engine a data run was played by
// (corvane-selfplay's shards, corvane-datagen's runs): one FNV-1a step over a
// 64-bit word's bytes, low first, and the positions searched to a fixed depth.
constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
uint64_t fnv1a(uint64_t hash, uint64_t value);
constexpr int CHECKSUM_FEN_COUNT = 3;
extern const char* const CHECKSUM_FENS[CHECKSUM_FEN_COUNT];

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
// strong::is_quiet judges with ctx's features (its own evaluation on).
bool load_strong_samples(const std::string& file_name, strong::Engine& ctx, StrongTuneSet& set, LoadStats& stats,
                         std::ostream& log);
