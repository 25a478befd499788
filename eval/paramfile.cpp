// The evaluation parameter file: read once at start-up, adopted only when
// every one of its 31 entries could be read.
#include <fstream>
#include <string>

#include "eval/eval.h"
#include "frontend/uci.h"
#include "position/engine.h"
#include "position/position.h"

// The doubled separator is part of the name; it still names custom.txt in the
// directory autotuning.
const char* const CUSTOM_EVAL_FILE = "autotuning//custom.txt";

namespace {

void print_not_found(EngineContext& ctx, const std::string& key) {
    *ctx.out << "Error! not found '" << key << "' in the config file" << std::endl;
}

void print_parse_error(EngineContext& ctx, const std::string& key) {
    *ctx.out << "Error! while parsing '" << key << "' in the config file" << std::endl;
}

// Position just after the first occurrence of the key anywhere in the text
// (it may stand inside other text), or npos.
size_t value_start(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    return at == std::string::npos ? std::string::npos : at + key.size();
}

int32_t parse_between(const std::string& text, size_t after, size_t before) {
    return parse_int(text.substr(after + 1, before - after - 1));
}

}  // namespace

bool read_value(EngineContext& ctx, const std::string& text, const std::string& key, int32_t& dest) {
    const size_t start = value_start(text, key);
    if (start == std::string::npos) {
        print_not_found(ctx, key);
        return false;
    }
    // The value runs from the last "=" before the first ";" up to that ";".
    // A ";" met before any "=" fails as soon as an "=" follows.
    size_t equals = std::string::npos, semicolon = std::string::npos;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] == '=') equals = i;
        else if (text[i] == ';') semicolon = i;
        else continue;
        if (equals == std::string::npos || semicolon == std::string::npos) continue;
        if (semicolon < equals) break;
        dest = parse_between(text, equals, semicolon);
        return true;
    }
    print_parse_error(ctx, key);
    return false;
}

bool read_list(EngineContext& ctx, const std::string& text, const std::string& key, int32_t* dest,
               int count) {
    const size_t start = value_start(text, key);
    if (start == std::string::npos) {
        print_not_found(ctx, key);
        return false;
    }
    // From the first "{" on, every "," or "}" ends an entry; nothing else is special.
    size_t separator = text.find('{', start);
    int stored = 0;
    for (size_t i = separator + 1; separator != std::string::npos && i < text.size(); ++i) {
        const char c = text[i];
        if (c != ',' && c != '}') continue;
        dest[stored++] = parse_between(text, separator, i);
        if (c == '}') {
            if (stored == count) return true;
            break;  // the list closed early
        }
        if (stored == count) break;  // a further entry follows the last one
        separator = i;
    }
    print_parse_error(ctx, key);
    return false;
}

bool read_table(EngineContext& ctx, const std::string& text, const std::string& key, int32_t* dest) {
    const size_t start = value_start(text, key);
    if (start == std::string::npos) {
        print_not_found(ctx, key);
        return false;
    }
    // Eight rows of eight cells, both in reading order from White's side: row 0
    // is the eighth rank, column 0 the a-file. Only the last row's length is
    // checked; a short earlier row leaves its missing cells as they were.
    int depth = 0, row = 0, column = 0;
    size_t separator = std::string::npos;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            ++depth;
            separator = i;
            if (depth > 2) break;
        } else if (c == '}') {
            --depth;
            if (depth == 0) {
                if (row == 7 && column == 7) return true;
                break;
            }
            if (depth < 0) break;
            // Depth 1: the "}" ends a row and its last cell. The "{" that
            // opened the row set the separator, so it is always known here.
            dest[63 - (8 * row + column)] = parse_between(text, separator, i);
        } else if (c == ',') {
            if (depth == 2) {
                dest[63 - (8 * row + column)] = parse_between(text, separator, i);
                ++column;
            } else if (depth == 1) {
                ++row;
                column = 0;
            }
            separator = i;
            if (row > 7 || column > 7) break;
        }
    }
    print_parse_error(ctx, key);
    return false;
}

bool parse_eval_file(EngineContext& ctx, const std::string& file_name, EvalParams& target) {
    std::ifstream file(file_name);
    if (!file.is_open()) return false;
    // Chunked istream reads turn a read error (such as a directory by that
    // name) into badbit instead of an exception; such a file counts as one
    // that cannot be opened.
    std::string text;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) text.append(chunk, size_t(file.gcount()));
    if (file.bad()) return false;

    // Every key is tried, whatever the earlier ones gave, so that one run
    // reports every faulty entry. The order is also the order of the errors.
    bool ok = true;
    EvalParams& t = target;
    ok &= read_value(ctx, text, "BP_value ", t.material[BLACK | PAWN]);
    ok &= read_value(ctx, text, "WP_value ", t.material[WHITE | PAWN]);
    ok &= read_value(ctx, text, "BKn_value ", t.material[BLACK | KNIGHT]);
    ok &= read_value(ctx, text, "WKn_value ", t.material[WHITE | KNIGHT]);
    ok &= read_value(ctx, text, "BB_value ", t.material[BLACK | BISHOP]);
    ok &= read_value(ctx, text, "WB_value ", t.material[WHITE | BISHOP]);
    ok &= read_value(ctx, text, "BR_value ", t.material[BLACK | ROOK]);
    ok &= read_value(ctx, text, "WR_value ", t.material[WHITE | ROOK]);
    ok &= read_value(ctx, text, "BQ_value ", t.material[BLACK | QUEEN]);
    ok &= read_value(ctx, text, "WQ_value ", t.material[WHITE | QUEEN]);
    ok &= read_table(ctx, text, "pawn_bonuses_MG", t.bonuses_MG[PAWN]);
    ok &= read_table(ctx, text, "knight_bonuses_MG", t.bonuses_MG[KNIGHT]);
    ok &= read_table(ctx, text, "bishop_bonuses_MG", t.bonuses_MG[BISHOP]);
    ok &= read_table(ctx, text, "rook_bonuses_MG", t.bonuses_MG[ROOK]);
    ok &= read_table(ctx, text, "queen_bonuses_MG", t.bonuses_MG[QUEEN]);
    ok &= read_table(ctx, text, "king_bonuses_MG", t.bonuses_MG[KING]);
    ok &= read_table(ctx, text, "pawn_bonuses_EG", t.bonuses_EG[PAWN]);
    ok &= read_table(ctx, text, "knight_bonuses_EG", t.bonuses_EG[KNIGHT]);
    ok &= read_table(ctx, text, "bishop_bonuses_EG", t.bonuses_EG[BISHOP]);
    ok &= read_table(ctx, text, "rook_bonuses_EG", t.bonuses_EG[ROOK]);
    ok &= read_table(ctx, text, "queen_bonuses_EG", t.bonuses_EG[QUEEN]);
    ok &= read_table(ctx, text, "king_bonuses_EG", t.bonuses_EG[KING]);
    ok &= read_value(ctx, text, "double_pawn_penalty", t.double_pawn_penalty);
    ok &= read_list(ctx, text, "pawn_islands_penalty", t.pawn_islands_penalty, 5);
    ok &= read_value(ctx, text, "passed_pawn_bonus", t.passed_pawn_bonus);
    ok &= read_value(ctx, text, "unstopable_pawn_bonus", t.unstopable_pawn_bonus);
    ok &= read_value(ctx, text, "close_to_enemy_king_bonus", t.close_to_enemy_king_bonus);
    ok &= read_value(ctx, text, "knight_outpost_bonus", t.knight_outpost_bonus);
    ok &= read_value(ctx, text, "rook_on_semi_opened_file", t.rook_on_semi_opened_file);
    ok &= read_value(ctx, text, "rook_on_opened_file", t.rook_on_opened_file);
    ok &= read_value(ctx, text, "bishop_pair_bonus ", t.bishop_pair_bonus);

    // Rebuilt even after a failure, so the target is always self-consistent.
    t.build_derived_tables();
    return ok;
}

void load_eval_file(EngineContext& ctx) {
    // Read into a separate record and adopt it whole, or not at all: a partly
    // valid file changes nothing.
    EvalParams fresh{};
    fresh.set_defaults();
    if (!parse_eval_file(ctx, CUSTOM_EVAL_FILE, fresh)) return;
    ctx.eval_params = fresh;
    *ctx.out << "PAY ATTENTION : " << CUSTOM_EVAL_FILE
             << " file found in the directory and custom evaluation is loaded "
             << "from it by default. If this isn't what you want delete it from the directory or rename"
             << std::endl;
}
