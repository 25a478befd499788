// Evaluation: the static evaluation, its parameters with the default tables,
// and the parameter file that may replace them at start-up.
//
// Builds on position only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "position/position.h"

// Every number the evaluation uses. A plain value: copied whole, owns nothing.
// The field names of the tunable part follow the parameter file's own keys
// (misspellings such as "unstopable" included), so keep them as they are.
struct EvalParams {
    // Tunable: set_defaults, or a complete parameter file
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
    // Derived (build_derived_tables), after every change of the tunable part
    int32_t total_material;          // both initial armies, kings excluded: the phase's divisor
    int32_t king_proximity[64][64];  // [king square][piece square]
    // Working fields, overwritten by every evaluate call (the "eval" diagnostics read them)
    int32_t white_material;
    int32_t black_material;
    uint64_t white_pawns;
    uint64_t black_pawns;
    // Stamped by build_derived_tables with a number no other build has had, so
    // that a cache filled under other values (another set, or this one before a
    // change) can never answer for this one.
    uint32_t revision;

    void set_defaults();
    void build_derived_tables();
};

// Score of the position from the side to move's point of view (White's for a
// position without a side). Writes the working fields of params.
int32_t evaluate(const Position& pos, EvalParams& params);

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
int32_t evaluate(const Position& pos, EvalParams& params, PawnCache& cache);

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
struct ParamKey {
    const char* key;
    ParamShape shape;
    int count;                            // numbers it holds: 1, the list's length, or 64
    int32_t* (*cells)(EvalParams& params);  // where they go (a table: by square index)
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
// The evaluation as a weighted sum, for fitting the parameters to games
// ---------------------------------------------------------------------------

// Every tunable number of EvalParams in one index space. Black's material is
// tied to White's (one value per type) so that a fitted set stays symmetric;
// close_to_enemy_king_bonus is left out because it reaches the score only
// through the truncated square-root table (see EvalTerms::proximity).
enum TermIndex {
    TERM_MATERIAL = 0,                       // pawn .. queen, by type - 1
    TERM_MG = TERM_MATERIAL + 5,             // bonuses_MG[type][square], (type - 1) * 64 + square
    TERM_EG = TERM_MG + 6 * 64,              // bonuses_EG, the same layout
    TERM_DOUBLED = TERM_EG + 6 * 64,
    TERM_ISLANDS,                            // pawn_islands_penalty[0..4]
    TERM_PASSED = TERM_ISLANDS + 5,
    TERM_UNSTOPPABLE,
    TERM_OUTPOST,
    TERM_ROOK_SEMI_OPEN,
    TERM_ROOK_OPEN,
    TERM_BISHOP_PAIR,
    TERM_COUNT
};
constexpr int STRUCTURE_TERMS = TERM_COUNT - TERM_DOUBLED;

// The structure rules, one home for evaluate and the weighted-sum form.
// Runs of adjacent files holding pawns of the set (0..4).
int pawn_islands(uint64_t pawns);
// The term a pawn on square s earns, dir 0 for White (ahead is towards rank 8):
// own pawn ahead on its file TERM_DOUBLED, enemy pawn ahead on it -1 (blocked,
// nothing), enemy pawn ahead on a neighbouring file TERM_PASSED, nothing ahead
// at all TERM_UNSTOPPABLE.
int pawn_structure_term(int s, int dir, uint64_t own, uint64_t enemy);
// A rook's file: -1 with an own pawn on it, else TERM_ROOK_SEMI_OPEN or TERM_ROOK_OPEN.
int rook_structure_term(int file, uint64_t own, uint64_t enemy);

// One position reduced to what the evaluation reads of it. With the pieces
// alone, both the linear terms and the two non-linear ones (the phase, from
// the material values, and the proximity sum, from the truncated table) can
// be recomputed for any parameter set without the position.
struct EvalTerms {
    // Each piece as (type - 1) * 64 + the square seen from its owner's side
    // (Black's mirrored), plus PIECE_IS_BLACK: the index of its piece-square
    // cells in TERM_MG and TERM_EG. Kings included (tables, proximity).
    static constexpr uint16_t PIECE_IS_BLACK = 0x8000;
    uint16_t pieces[32];
    uint8_t piece_count;
    int8_t white_king;  // square index, -1 when missing
    int8_t black_king;
    // Net count (White's minus Black's) of each structure term, TERM_DOUBLED on.
    int8_t structure[STRUCTURE_TERMS];
    // Set by refresh_terms for one parameter set: the phase exactly as
    // evaluate rounds it, and the proximity sum from the params' table.
    float phase;
    int32_t proximity;
};

// The terms of the position (at most 32 pieces); false for a position the
// form cannot hold (more pieces). Calls refresh_terms with params.
bool eval_terms(const Position& pos, const EvalParams& params, EvalTerms& terms);
// Recomputes phase and proximity for another parameter set.
void refresh_terms(EvalTerms& terms, const EvalParams& params);
// White's view of the score from the terms and the values of TermIndex, with
// the phase and proximity of the last refresh: equal to evaluate (White's
// view) for the params of that refresh, and for any set that differs from it
// only in the linear terms (piece-square tables and structure terms).
int32_t evaluate_terms(const EvalTerms& terms, const int32_t* values);
// The tunable fields as values of TermIndex (White's material), and back:
// the material of both colours from one value, then the derived tables.
void params_to_terms(const EvalParams& params, int32_t* values);
void terms_to_params(const int32_t* values, EvalParams& params);
// Name of a term for reports ("knight_bonuses_EG e4", "WR_value").
std::string term_name(int index);
