// Evaluation: the static evaluation, its parameters with the default tables,
// and the parameter file that may replace them at start-up.
//
// Builds on position, and on cells for the numbering of its parameter cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cells/cells.h"
#include "position/position.h"

// Every number the evaluation uses: a plain value, copied whole, owning
// nothing, and never written by an evaluation. The field names of the tunable
// part follow the parameter file's own keys (misspellings such as "unstopable"
// included), so keep them as they are.
struct EvalParams {
    // Tunable: set_defaults, or a complete parameter file. Only int32 cells,
    // before the derived part: a tunable cell is named by its offset.
    int32_t material[32];  // by piece code; kings and unused codes 0
    int32_t double_pawn_penalty;
    int32_t pawn_islands_penalty[5];  // by number of islands 0..4
    int32_t passed_pawn_bonus;        // an enemy pawn ahead on a neighbouring file only
    int32_t unstopable_pawn_bonus;    // no pawn ahead on its own or a neighbouring file
    int32_t close_to_enemy_king_bonus;
    int32_t knight_outpost_bonus;
    int32_t rook_on_semi_opened_file;
    int32_t rook_on_opened_file;
    int32_t bishop_pair_bonus;
    int32_t bonuses_MG[7][64];  // by type, then square index (White's view; Black mirrors)
    int32_t bonuses_EG[7][64];
    // Derived from the tunable part by build_derived_tables, which every change
    // of it must be followed by. The checked build holds the evaluation to
    // this: its cached part is compared with a fresh one on every call, so a
    // change without a rebuild shows as a disagreement.
    int32_t total_material;          // both initial armies, kings excluded: the phase's divisor
    int32_t king_proximity[64][64];  // [king square][piece square]
    // A number no other build has had, so that a cache filled under other
    // values (another set, or this one before a change) never answers for it.
    uint32_t revision;
};

// The tunable cells, numbered in field order from the first (material[0]).
constexpr int PARAM_CELLS = int(offsetof(EvalParams, total_material) / sizeof(int32_t));
// The built-in values, then build_derived_tables.
void set_defaults(EvalParams& params);
// Recomputes the derived fields from the tunable part and stamps a new revision.
void build_derived_tables(EvalParams& params);
// The king-proximity bonus of a piece at this squared distance (ranks squared
// plus files squared) from the enemy king: the cells of king_proximity.
int32_t king_proximity_value(int squared_distance, int32_t bonus);
// The game phase from the material on the board: 1 with both initial armies
// (capped there: promotions can lift it higher), falling to 0 with none.
// Rounded to single precision, which every score made from it relies on.
float game_phase(int64_t material, int32_t total_material);
// The middle-game and end-game sums blended by the phase, truncated toward
// zero (and bounded for absurd parameter files).
int64_t blend_phases(int64_t mg, int64_t eg, float phase);

// What one evaluation added up, use by use, for the tuner: which tunable cell
// it took, how, and with which sign (+1 for White's pieces, -1 for Black's).
// The engine's own evaluations record nothing; only the traced evaluate does.
enum TracePart : uint8_t {
    PART_FLAT,       // added as it is (material, pawn structure, pieces' terms)
    PART_MG,         // weighted by the phase
    PART_EG,         // weighted by one minus the phase
    PART_PHASE,      // a material cell counted into the phase (both colours +1)
    PART_PROXIMITY,  // a piece near the enemy king: `cell` is the squared distance,
                     // worth king_proximity_value, weighted by the phase
};
struct TraceUse {
    uint16_t cell;
    uint8_t part;  // TracePart
    int8_t sign;
};
// Six uses a piece at most (material, phase, two tables, proximity, a term)
// for the 64 pieces a position can hold, plus the islands and bishop pairs.
constexpr int TRACE_CAPACITY = 6 * MAX_PIECES + 4;
struct EvalTrace {
    TraceUse uses[TRACE_CAPACITY];
    int count;
    // The sums the score was made of, White's view.
    int64_t white_material, black_material;  // the pieces' material values
    float phase;
    int64_t flat, mg, eg;  // mg includes the proximity
};

// Score of the position from the side to move's point of view (White's for a
// position without a side).
int32_t evaluate(const Position& pos, const EvalParams& params);
// The same score, recording every use of a parameter in trace.
int32_t evaluate(const Position& pos, const EvalParams& params, EvalTrace& trace);

// The part of the evaluation that depends on the pawns and the two king
// squares alone (their material and piece-square values, their proximity,
// the islands and the pawn terms), kept for the structures seen last. The
// search meets few pawn structures and sees each one again and again, and the
// pawns are half of what the evaluation walks. A slot is found from the pawn
// sets and king squares and answers only for exactly those and for the
// parameters' revision, so the score is always the full evaluation's.
struct PawnKingEntry {
    uint64_t white_pawns;
    uint64_t black_pawns;
    uint32_t revision;  // of the parameters it was computed with; 0: empty
    uint8_t white_king;
    uint8_t black_king;
    int64_t white_material;
    int64_t black_material;
    int64_t mg_near;    // middle-game piece-square values plus proximity
    int64_t eg;         // end-game piece-square values
    int64_t structure;  // islands and pawn terms
};
struct PawnCache {
    std::vector<PawnKingEntry> entries;  // a power of two in size, or none: no caching
};
// 8192 slots of 64 bytes: 512 KiB.
constexpr size_t PAWN_CACHE_ENTRIES = 8192;
// Sizes (a power of two) and empties the cache.
void pawn_cache_init(PawnCache& cache, size_t entries);
// The same score as evaluate, with the pawn-and-king part from the cache when
// it holds it (and stored there when not).
int32_t evaluate(const Position& pos, const EvalParams& params, PawnCache& cache);

// ---------------------------------------------------------------------------
// The parameter file
// ---------------------------------------------------------------------------

// The one table of the file's keys, in the order the reader tries them (and so
// the order of its error lines). A key is found as text anywhere in the file,
// so the keys that would otherwise be found inside a longer one carry a
// trailing space: it is part of the key.
enum ParamShape {
    PARAM_VALUE,  // key = N;
    PARAM_LIST,   // key = {N, N, ...};  (count numbers)
    PARAM_TABLE,  // key = {{8 numbers}, ... 8 rows};  first row rank 8, first column the a-file
};
// How a fit treats a key's values (see term_count).
enum ParamFit {
    FIT_LINEAR,  // its own terms
    FIT_TIED,    // the terms of the key named by tied_to
    FIT_NONE,    // no terms: not linear in the score
};
struct ParamKey {
    const char* key;
    ParamShape shape;
    int count;                            // numbers it holds: 1, the list's length, or 64
    int32_t* (*cells)(EvalParams& params);  // where they go (a table: by square index)
    ParamFit fit;
    const char* tied_to;                  // FIT_TIED: the key whose terms it shares
    int32_t least;                        // the smallest value a fit may give it
};
constexpr int PARAM_KEY_COUNT = 31;
extern const ParamKey PARAM_KEYS[PARAM_KEY_COUNT];
inline const int32_t* param_cells(const EvalParams& params, const ParamKey& key) {
    return key.cells(const_cast<EvalParams&>(params));
}

// The largest magnitude a file may give a number. Far beyond any sane
// evaluation, and small enough that no sum overflows: move ordering adds a
// victim's and an attacker's value to its capture score, and a position of
// 32 pieces evaluates below the mate scores (about 132 times this at most).
constexpr int32_t PARAM_LIMIT = 50000;
// Larger files are not parameter files (the complete default file is 4 KiB).
constexpr size_t MAX_PARAM_FILE_BYTES = 1 << 20;

// The file the engine reads at start-up. The doubled separator is part of the
// name; it still names custom.txt in the directory autotuning.
extern const char* const CUSTOM_EVAL_FILE;
// Start-up: adopts CUSTOM_EVAL_FILE whole into params, with its notice line, or
// changes nothing (a missing file silently, a faulty one after its error lines).
void load_eval_file(EvalParams& params, std::ostream& out);
// Reads every key into target (defaults first is the caller's choice) and
// rebuilds its derived tables; true when all 31 were read. A number that is not
// a plain integer of at most PARAM_LIMIT is a parse error of its key. A file
// that is missing, unreadable, not a regular file or larger than
// MAX_PARAM_FILE_BYTES gives false with no line.
bool parse_eval_file(const std::string& file_name, EvalParams& target, std::ostream& out);
// Readers over the loaded text; each prints its own error line to out.
bool read_value(const std::string& text, const std::string& key, int32_t& dest, std::ostream& out);
bool read_list(const std::string& text, const std::string& key, int32_t* dest, int count,
               std::ostream& out);
bool read_table(const std::string& text, const std::string& key, int32_t* dest, std::ostream& out);
// Writes every key with its values in the file's format, which the reader
// reads back to the same parameters.
void write_eval_file(const EvalParams& params, std::ostream& out);

// ---------------------------------------------------------------------------
// The parameters as one index space, for fitting them to games
// ---------------------------------------------------------------------------

// Every cell of every key of PARAM_KEYS that the score takes linearly gets a
// term index, in the table's order; a key tied to another shares its terms
// (Black's material is White's, so that a fitted set stays symmetric), and a
// key that reaches the score otherwise has none (close_to_enemy_king_bonus,
// through the truncated square roots of its table).
int term_count();
// The term of a tunable cell, or -1.
int term_of_cell(int cell);
// The key whose cells hold the term, and the term's place among them.
const ParamKey& term_key(int term);
int term_place(int term);
// The term's name for reports: the key, and the square of a table cell
// ("knight_bonuses_EG e4", "WR_value").
std::string term_name(int term);
// The tunable cells as terms, and back (every tied key too, then the derived
// tables).
void params_to_terms(const EvalParams& params, int32_t* values);
void terms_to_params(const int32_t* values, EvalParams& params);
