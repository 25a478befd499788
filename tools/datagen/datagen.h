// corvane-strong's self-play games for training a neural evaluation: where a
// game starts, which of its positions are kept, when it is adjudicated, and
// the run's shards, which resume where a killed run stopped.
//
// A game of the run of seed S is numbered g = 0, 1, ... and depends on
// nothing but S, g, the options, the book and the engine: its generator is
// seeded from (S, g), it starts from empty tables, and each move is searched
// on one thread to a node budget, which one thread meets exactly. So a run
// cut into shards (shard k of M plays the games g with g % M == k - 1) gives
// the same games however the shards are spread over processes, machines or
// sittings.
//
// A tool library on corvane-strong and the opening books of tools/tune.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "strong/engine.h"
#include "strong/search.h"
#include "tools/datagen/record.h"
#include "tools/tune/tuning.h"

// ---- The games ----

// Everything that decides a game besides the seed, the game's number, the
// book and the engine. The defaults are the field's (see the README of
// tools/datagen).
struct DatagenOptions {
    // Each move: nodes, plus a draw of the game's generator in
    // [0, nodes * nodes_spread / 100], so that two games from one start part
    // ways.
    uint64_t nodes = 5000;
    int nodes_spread = 10;
    // The start: the end of a book line (or a Chess960 array), then this many
    // random legal plies, drawn per game.
    int min_random_plies = 2;
    int max_random_plies = 8;
    // A start whose search of start_check_nodes scores beyond start_max_cp
    // for either side is drawn again (new random plies), up to start_tries
    // times; then the game is given up (ending "no-start", no position).
    uint64_t start_check_nodes = 5000;
    int32_t start_max_cp = 400;
    int start_tries = 20;
    // Per cent of games from a Chess960 array (drawn per game) in place of a
    // book line.
    int chess960_percent = 0;
    // A win once the searches of win_plies plies in a row (both sides', so
    // half of them each) score at least win_cp for the same side.
    int32_t win_cp = 1000;
    int win_plies = 8;
    // A draw once, from move draw_from_move on, the searches of draw_plies
    // plies in a row score within draw_cp of equal.
    int32_t draw_cp = 10;
    int draw_plies = 16;
    int draw_from_move = 40;
    // A longer game (plies from the initial position) is called a draw.
    int max_plies = 600;
};

// How a game ended; the names are those of the progress files.
enum GameEnding {
    ENDING_MATE,
    ENDING_STALEMATE,
    ENDING_REPETITION,   // a position again, as the search scores it
    ENDING_FIFTY,        // the hundredth reversible ply
    ENDING_MATERIAL,     // no mating material: kings and at most one minor
    ENDING_LENGTH,       // max_plies
    ENDING_WIN_SCORE,    // win adjudicated from the scores
    ENDING_DRAW_SCORE,   // draw adjudicated from the scores
    ENDING_TABLEBASE,    // the tables' result, where they are loaded
    ENDING_NO_START,     // no start within start_max_cp: no game
    ENDING_COUNT
};
const char* ending_name(int ending);

struct GameData {
    std::vector<DataRecord> records;  // the kept positions, result filled in
    int result = RESULT_DRAW;         // White's view
    int ending = ENDING_LENGTH;
    int plies = 0;                    // from the initial position, book and random plies included
    int start_tries = 0;              // starts drawn, the one played included
    bool chess960 = false;
};

// Whether a searched position goes into the data: not when the side to move
// is in check, when the best move captures (en passant too) or promotes,
// or when the score is a mate or a tablebase result.
bool keep_position(const Position& pos, bool in_check, const Move* best, int32_t score);

// The score adjudication's state, carried from ply to ply of a game.
struct Adjudication {
    int white_ahead = 0;  // plies in a row scored >= win_cp for White
    int black_ahead = 0;
    int level = 0;        // plies in a row scored within draw_cp
};
// The search of the position at fullmove number `fullmove` scored
// white_score (White's view): the result the game is adjudicated to, or -1.
int adjudicate(Adjudication& state, const DatagenOptions& options, int32_t white_score, int fullmove);

// The back rank of Chess960 array n (0..959) in the standard numbering,
// files a to h, White's pieces ("RNBQKBNR" for 518).
std::string chess960_rank(int n);
std::string chess960_fen(int n);

// Plays the game from the board ctx holds (its own FEN's counters given:
// the halfmove clock and the fullmove number) to its end, with the game's
// generator for the node budgets. Tables emptied first.
GameData play_from(strong::Engine& ctx, const DatagenOptions& options, std::mt19937_64& rng, int halfmove,
                   int fullmove);
// Game g of the run of this seed: its start (book line book_line_of(book,
// seed, g) or a Chess960 array, random plies, the start check), then the game.
GameData datagen_game(strong::Engine& ctx, const OpeningBook& book, const DatagenOptions& options, uint64_t seed,
                      uint64_t game);

// A checksum of the evaluation's values and of the node counts of a few
// fixed searches: a build that evaluates or searches otherwise almost surely
// gives another.
std::string engine_checksum(strong::Engine& ctx);

// ---- The run's files ----
//
// A run lives in a folder of its own:
//   run.txt            what decides its games, one "key value" a line; a
//                      later sitting must match it line for line
//   shard-K.bin        shard K's records, its games in order, whole games only
//   shard-K.progress   shard K's progress, rewritten (by renaming a new file
//                      over it) after each game: only what it counts is
//                      the shard's; records past its count in shard-K.bin are
//                      the start of a game that a kill cut off, and go.

// Shard k (1..m)'s games among games 0..n-1.
uint64_t shard_games(uint64_t n, int k, int m);

struct ShardProgress {
    uint64_t games = 0;      // done: the next is k - 1 + games * m
    uint64_t positions = 0;  // records of those games in the data file
    uint64_t plies = 0;
    uint64_t results[3] = {0, 0, 0};  // by RESULT_*
    uint64_t endings[ENDING_COUNT] = {};
    double seconds = 0;      // playing time, summed over the sittings
};
std::string progress_text(const ShardProgress& progress);
bool parse_progress(const std::string& text, ShardProgress& progress, std::string& error);
// A missing file is a shard not started (all zero).
bool read_progress(const std::string& path, ShardProgress& progress, std::string& error);
bool write_progress(const std::string& path, const ShardProgress& progress, std::string& error);
// Cuts the data file back to the records the progress counts (creating it
// when there is none); false when it holds fewer: then the progress is not
// the file's, and nothing is changed.
bool trim_shard(const std::string& data_path, const ShardProgress& progress, std::string& error);
// The first line where two run.txt texts differ, for the refusal.
std::string identity_difference(const std::string& was, const std::string& now);

struct ShardRun {
    std::string folder;
    int shard = 1, shards = 1;
    uint64_t games = 0;  // of the whole run
    uint64_t seed = 1;
    DatagenOptions options;
    const OpeningBook* book = nullptr;
};
std::string shard_data_path(const std::string& folder, int k);
std::string shard_progress_path(const std::string& folder, int k);
// Plays the shard's remaining games on ctx, each written whole to the data
// file and then counted in the progress file. Returns 0 when the shard is
// complete, 1 on an error (written to log).
int play_shard(strong::Engine& ctx, const ShardRun& run, std::ostream& log);
