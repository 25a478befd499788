// Shared helpers for the tests: a small engine context, the move-word player,
// common positions, and a pipe to the real binary.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/uci.h"
#include "strong/bench.h"
#include "strong/engine.h"
#include "strong/report.h"
#include "strong/search.h"
#include "strong/search_params.h"
#include "strong/tablebase.h"
#include "strong/time.h"
#include "strong/tt.h"
#include "strong/wdl.h"
#include "strong/level.h"

// ---- Files and directories ----

// What the engine prints at start-up when it adopts autotuning/custom.txt
// from its working directory.
extern const char* const CUSTOM_FILE_NOTICE;
// Where the engine looks for that file, relative to its working directory.
extern const char* const CUSTOM_FILE;
// The whole text of a file, or an empty string when it cannot be read.
std::string read_file(const std::string& path);
// The text of the default parameter file shipped in the source tree
// (eval/default-params.txt): every key, with the values the engine starts with.
const std::string& default_params_text();

// A fresh directory under /tmp, removed with everything in it when the
// fixture goes, so that no test sees another's files. With enter, it is also
// the working directory until then (the start-up step looks for CUSTOM_FILE
// there), and the former working directory comes back at the end. The
// removal goes through the file system, not a shell, so that no path can be
// misread as a command.
struct ScratchDir {
    std::string path;  // empty when the directory could not be made (a test failure)
    static constexpr bool AS_WORKING_DIRECTORY = true;  // the constructor's enter
    explicit ScratchDir(bool enter = false);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    // The full path of a file inside, with its directories made.
    std::string file(const std::string& name) const;
    // Writes the file (name inside, directories made as needed) afresh with
    // text, and returns its full path.
    std::string write(const std::string& name, const std::string& text) const;
    std::string saved_cwd;  // the working directory to come back to; empty when not entered
};

// Positions with published perft figures, used by several test files.
extern const char* const KIWIPETE;
extern const char* const PERFT_POSITION_3;
extern const char* const PERFT_POSITION_4;
extern const char* const PERFT_POSITION_4_MIRRORED;
extern const char* const PERFT_POSITION_5;
extern const char* const PERFT_POSITION_6;

// The colour-reversed mirror image of a FEN: ranks in reverse order, piece
// colours swapped, the other side to move, castling rights and en passant
// square carried over to the other colour.
std::string mirror_fen(const std::string& fen);

// A context with a small hash table and the initial position, writing its
// output into `out`.
struct TestEngine {
    std::unique_ptr<EngineContext> ctx;
    std::ostringstream out;
    explicit TestEngine(int hash_bits = 10);
    ~TestEngine();
    EngineContext& operator*() { return *ctx; }
    EngineContext* operator->() { return ctx.get(); }
    std::string take_output();  // returns and clears what was written so far
};

// Plays one move word ("e2e4", "e7e8n") on the context's position exactly as
// the "position ... moves" command does; true when the move was made.
bool play_word(EngineContext& ctx, const std::string& word);
// Plays space-separated move words; false at the first word not made.
bool play_words(EngineContext& ctx, const std::string& words);

// The context's records, for the move generator's functions.
void generate(EngineContext& ctx);                 // generate_moves into the current list
void make(EngineContext& ctx, const Move* move);   // make_move
void unmake(EngineContext& ctx, const Move* move); // unmake_move
// The move of the current list whose text (upper-case promotion letter) is
// this, after a fresh generation; or none.
const Move* find_move(EngineContext& ctx, const std::string& text);
// The generated moves that the reply generation does not refute by a king
// capture (the engine's own legality, as perft and the search judge it), in
// generation order. The position is left as it was.
std::vector<const Move*> legal_moves(EngineContext& ctx);
// The legal moves after "position fen FEN moves MOVES" (MOVES may be
// empty), as the engine writes them: lowercase promotions.
std::vector<std::string> legal_words(const std::string& fen, const std::string& moves = "");
// The index of a square given as text ("e4").
int square_of(const std::string& text);
// FENs met along random games from varied starts (with promotions, castling
// and captures on the way): games_per_start games of up to plies plies each.
std::vector<std::string> random_game_fens(uint64_t seed, int games_per_start, int plies);

// Result of running a program with some standard input.
struct RunResult {
    std::string out;   // standard output
    int status = -1;   // exit status, or -1 when killed by a signal
};

// Runs program (with args) in working directory dir (empty: current), feeds it
// input and closes its standard input, waits at most timeout_s seconds.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const std::string& dir = "", int timeout_s = 60);
// The engine the end-to-end tests talk to: this build's binary, or, when the
// environment variable CORVANE_ENGINE_COMMAND holds a shell command, that
// command (the Windows build under wine, behind its pipe relay). Such an
// engine ends its lines with a carriage return and a line feed; run_engine and
// run_shell hand its output back with the carriage returns of the line ends
// removed, so that every test reads the same lines on both systems.
bool foreign_engine();
// The engine as a shell command, for the scripts given to run_shell.
std::string engine_command();
// Runs the engine with the given input.
RunResult run_engine(const std::string& input, const std::string& dir = "", int timeout_s = 60);
// Runs a shell script (for pipelines that pace their input with sleeps).
RunResult run_shell(const std::string& script, int timeout_s = 60);
// Runs the engine and sends it input in turns: turn k (from 0) is written once
// the engine has answered k "go" commands with "bestmove" lines, so that no
// turn arrives during a search however slow the build. Then the input ends.
RunResult run_engine_in_turns(const std::vector<std::string>& turns, int timeout_s = 120);
// The same with a condition of its own for each turn: it is written once the
// engine's output holds after_count lines containing after_prefix (0: at once).
struct Turn {
    std::string text;
    std::string after_prefix;
    int after_count;
};
RunResult run_engine_paced(const std::vector<Turn>& turns, int timeout_s = 120);
// The same for corvane-strong: this build's binary, or, when the environment
// variable CORVANE_STRONG_COMMAND holds a shell command, that command (its
// Windows build under wine), with the carriage returns of its line ends removed.
std::string strong_command();
// Whether that is another build's corvane-strong (CORVANE_STRONG_COMMAND).
bool foreign_strong_engine();
RunResult run_strong(const std::string& input, const std::string& dir = "", int timeout_s = 60);
RunResult run_strong_paced(const std::vector<Turn>& turns, int timeout_s = 120);
std::vector<std::string> split_lines(const std::string& text);
// Lines that begin with prefix.
int count_prefix(const std::vector<std::string>& lines, const std::string& prefix);
// The lines that begin with prefix, in their order.
std::vector<std::string> lines_with(const std::vector<std::string>& lines, const std::string& prefix);

// Waits until the process or thread `task` (a process id, or a thread id of
// this process, from /proc) is asleep with more than `after` sleeps of its own
// accord behind it, and returns how many it has had; -1 when it ended first.
// A reader found asleep has met an empty input (again), and so input written
// then meets a waiting reader, however busy the machine: a fixed pause before
// writing is no such proof, as a loaded machine may start the reader later.
long wait_until_asleep(long task, long after = -1);

// A game result drawn for a position a teacher expects White to score p in:
// with u uniform in [0, 1), a win with chance 0.8 p, a draw with 0.2, else a
// loss (so that the results are noisy, as games are).
inline float drawn_result(double p, double u) { return u < p * 0.8 ? 1.0f : u < p * 0.8 + 0.2 ? 0.5f : 0.0f; }

// Positions whose quietness (the side to move not in check, and the capture
// search standing pat) both engines' data tools must judge alike.
struct QuietCase {
    const char* fen;
    bool quiet;
};
extern const std::vector<QuietCase> QUIET_CASES;

// ---- corvane-strong in process ----

// A board of its own, read from a FEN (for the evaluation alone).
struct TestBoard {
    std::unique_ptr<Position> pos = std::make_unique<Position>();
    TestBoard();
    const Position& set(const std::string& fen);
};

// corvane-strong's built-in evaluation values, and values with every cell
// drawn in [-limit, limit].
StrongEvalParams strong_defaults();
StrongEvalParams random_strong_params(std::mt19937_64& rng, int32_t limit);

// corvane-strong's engine object with a small table, writing into `out`.
struct TestStrong {
    std::unique_ptr<strong::Engine> ctx = std::make_unique<strong::Engine>();
    std::ostringstream out;
    TestStrong();
    ~TestStrong();
    strong::Engine& operator*() { return *ctx; }
    strong::Engine* operator->() { return ctx.get(); }
    // Sets the position from a FEN and plays the move words after it.
    void position(const std::string& fen, const std::string& moves = "");
    strong::Result search(int depth, uint64_t nodes = 0);
};
