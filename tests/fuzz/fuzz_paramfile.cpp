// libFuzzer target: the input bytes are an evaluation parameter file. They are
// written to a temporary file and read by parse_eval_file into a fresh
// EvalParams (defaults first, as the start-up does). When the file is adopted
// the parameters are put into the engine and the static evaluation runs on the
// start position and on a few positions that reach the other terms (passed
// and unstoppable pawns, islands, outposts, open files, the bishop pair, a
// bare endgame), so that absurd values meet every sum they feed.
//
// An adopted file must also survive a round trip: the parsed parameters,
// written back in the file format (first row the eighth rank, first column the
// a-file) and read again, give exactly the same record; a difference stops the
// process with a trap.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "position/engine.h"

namespace {

EngineContext* ctx = nullptr;
std::ostringstream* sink = nullptr;
std::string* file_name = nullptr;

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bq1rk1/pp3ppp/2n1p3/3pP3/1b1N4/2N5/PPP2PPP/R2QKB1R b KQ - 0 1",
    "8/5k2/8/1P6/8/8/6K1/8 w - - 0 1",
    "2r3k1/p4ppp/1p6/3N4/2P5/8/PP3PPP/3R2K1 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 b - - 0 1",
    "r3k2r/8/3B4/8/8/3b4/8/R3K2R w KQkq - 0 1",
};

struct ValueKey {
    const char* key;
    int32_t EvalParams::*field;
};

struct TableKey {
    const char* key;
    int32_t (EvalParams::*tables)[7][64];
    int type;
};

// Material keys by piece code; the material keys end in a space, which is part of the key.
struct MaterialKey {
    const char* key;
    int code;
};

const MaterialKey MATERIAL_KEYS[] = {
    {"BP_value ", BLACK | PAWN},    {"WP_value ", WHITE | PAWN},   {"BKn_value ", BLACK | KNIGHT},
    {"WKn_value ", WHITE | KNIGHT}, {"BB_value ", BLACK | BISHOP}, {"WB_value ", WHITE | BISHOP},
    {"BR_value ", BLACK | ROOK},    {"WR_value ", WHITE | ROOK},   {"BQ_value ", BLACK | QUEEN},
    {"WQ_value ", WHITE | QUEEN},
};

const ValueKey VALUE_KEYS[] = {
    {"double_pawn_penalty", &EvalParams::double_pawn_penalty},
    {"passed_pawn_bonus", &EvalParams::passed_pawn_bonus},
    {"unstopable_pawn_bonus", &EvalParams::unstopable_pawn_bonus},
    {"close_to_enemy_king_bonus", &EvalParams::close_to_enemy_king_bonus},
    {"knight_outpost_bonus", &EvalParams::knight_outpost_bonus},
    {"rook_on_semi_opened_file", &EvalParams::rook_on_semi_opened_file},
    {"rook_on_opened_file", &EvalParams::rook_on_opened_file},
    {"bishop_pair_bonus ", &EvalParams::bishop_pair_bonus},
};

const TableKey TABLE_KEYS[] = {
    {"pawn_bonuses_MG", &EvalParams::bonuses_MG, PAWN},
    {"knight_bonuses_MG", &EvalParams::bonuses_MG, KNIGHT},
    {"bishop_bonuses_MG", &EvalParams::bonuses_MG, BISHOP},
    {"rook_bonuses_MG", &EvalParams::bonuses_MG, ROOK},
    {"queen_bonuses_MG", &EvalParams::bonuses_MG, QUEEN},
    {"king_bonuses_MG", &EvalParams::bonuses_MG, KING},
    {"pawn_bonuses_EG", &EvalParams::bonuses_EG, PAWN},
    {"knight_bonuses_EG", &EvalParams::bonuses_EG, KNIGHT},
    {"bishop_bonuses_EG", &EvalParams::bonuses_EG, BISHOP},
    {"rook_bonuses_EG", &EvalParams::bonuses_EG, ROOK},
    {"queen_bonuses_EG", &EvalParams::bonuses_EG, QUEEN},
    {"king_bonuses_EG", &EvalParams::bonuses_EG, KING},
};

std::string write_params(const EvalParams& p) {
    std::ostringstream out;
    for (const MaterialKey& m : MATERIAL_KEYS) out << m.key << "= " << p.material[m.code] << ";\n";
    for (const ValueKey& v : VALUE_KEYS) {
        const bool has_space = v.key[std::strlen(v.key) - 1] == ' ';
        out << v.key << (has_space ? "" : " ") << "= " << p.*v.field << ";\n";
    }
    out << "pawn_islands_penalty = {";
    for (int i = 0; i < 5; ++i) out << (i ? ", " : "") << p.pawn_islands_penalty[i];
    out << "};\n";
    for (const TableKey& t : TABLE_KEYS) {
        const int32_t* cells = (p.*t.tables)[t.type];
        out << t.key << " = {\n";
        for (int row = 0; row < 8; ++row) {
            out << "{";
            for (int column = 0; column < 8; ++column)
                out << (column ? ", " : "") << cells[63 - (8 * row + column)];
            out << (row < 7 ? "},\n" : "}\n");
        }
        out << "};\n";
    }
    return out.str();
}

template <typename T>
bool same_bytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every field a file can set, and the derived tables built from them.
bool same_params(const EvalParams& a, const EvalParams& b) {
    if (!same_bytes(a.material, b.material) ||
        !same_bytes(a.pawn_islands_penalty, b.pawn_islands_penalty) ||
        !same_bytes(a.bonuses_MG, b.bonuses_MG) || !same_bytes(a.bonuses_EG, b.bonuses_EG) ||
        !same_bytes(a.king_proximity, b.king_proximity) || a.total_material != b.total_material)
        return false;
    for (const ValueKey& v : VALUE_KEYS)
        if (a.*v.field != b.*v.field) return false;
    return true;
}

bool write_file(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(file_name->c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void remove_file() {
    if (file_name) std::remove(file_name->c_str());
}

void set_up() {
    sink = new std::ostringstream;
    ctx = new EngineContext();
    if (!engine_init(*ctx, 10, false, *sink)) std::abort();
    build_pawn_masks();
    char name[] = "/tmp/corvane-fuzz-params-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    file_name = new std::string(name);
    std::atexit(remove_file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ctx == nullptr) set_up();
    if (!write_file(data, size)) std::abort();

    static EvalParams params, again;
    params = EvalParams{};
    params.set_defaults();
    if (parse_eval_file(*ctx, *file_name, params)) {
        const std::string text = write_params(params);
        if (!write_file(reinterpret_cast<const uint8_t*>(text.data()), text.size())) std::abort();
        again = EvalParams{};
        again.set_defaults();
        if (!parse_eval_file(*ctx, *file_name, again) || !same_params(params, again))
            __builtin_trap();

        ctx->eval_params = params;
        for (const char* fen : POSITIONS) {
            read_fen(*ctx, fen);
            volatile int32_t score = evaluate(*ctx);
            (void)score;
        }
        ctx->eval_params.set_defaults();
    }
    sink->str("");
    sink->clear();
    return 0;
}
