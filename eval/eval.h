// Static evaluation, its parameters with the default tables, and the parameter file.
#pragma once

#include <cstdint>
#include <string>

struct EngineContext;

// Every number the evaluation uses. A plain value: copied whole, owns nothing.
struct EvalParams {
    // Tunable
    int32_t material[32];  // by piece code
    int32_t double_pawn_penalty;
    int32_t pawn_islands_penalty[5];  // by number of islands 0..4
    int32_t passed_pawn_bonus;
    int32_t unstopable_pawn_bonus;
    int32_t close_to_enemy_king_bonus;
    int32_t knight_outpost_bonus;
    int32_t rook_on_semi_opened_file;
    int32_t rook_on_opened_file;
    int32_t bishop_pair_bonus;
    int32_t bonuses_MG[7][64];  // by type, then square index (White's view)
    int32_t bonuses_EG[7][64];
    // Derived (build_derived_tables)
    int32_t total_material;
    int32_t king_proximity[64][64];  // [king square][piece square]
    // Working fields, overwritten by every evaluate call
    int32_t white_material;
    int32_t black_material;
    uint64_t white_pawns;
    uint64_t black_pawns;

    void set_defaults();
    void build_derived_tables();
};

// Score of the current position from the side to move's point of view.
int32_t evaluate(EngineContext& ctx);

// The parameter file, read once at start-up.
extern const char* const CUSTOM_EVAL_FILE;
void load_eval_file(EngineContext& ctx);
bool parse_eval_file(EngineContext& ctx, const std::string& file_name, EvalParams& target);
// Readers over the loaded text; each prints its own error line to ctx.out.
bool read_value(EngineContext& ctx, const std::string& text, const std::string& key, int32_t& dest);
bool read_list(EngineContext& ctx, const std::string& text, const std::string& key, int32_t* dest,
               int count);
bool read_table(EngineContext& ctx, const std::string& text, const std::string& key, int32_t* dest);
