// The evaluation parameter file: read once at start-up, adopted only when
// every one of its 31 entries could be read.
#include <cstdint>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "eval/eval.h"

const char* const CUSTOM_EVAL_FILE = "autotuning//custom.txt";

// Material keys end in a space so that "BP_value" is not found inside a
// longer key; "bishop_pair_bonus " keeps the one it has always had.
const ParamKey PARAM_KEYS[PARAM_KEY_COUNT] = {
    {"BP_value ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.material[BLACK | PAWN]; },
     FIT_TIED, "WP_value ", 1},
    {"WP_value ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.material[WHITE | PAWN]; },
     FIT_LINEAR, nullptr, 1},
    {"BKn_value ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.material[BLACK | KNIGHT]; },
     FIT_TIED, "WKn_value ", 1},
    {"WKn_value ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.material[WHITE | KNIGHT]; },
     FIT_LINEAR, nullptr, 1},
    {"BB_value ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.material[BLACK | BISHOP]; },
     FIT_TIED, "WB_value ", 1},
    {"WB_value ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.material[WHITE | BISHOP]; },
     FIT_LINEAR, nullptr, 1},
    {"BR_value ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.material[BLACK | ROOK]; },
     FIT_TIED, "WR_value ", 1},
    {"WR_value ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.material[WHITE | ROOK]; },
     FIT_LINEAR, nullptr, 1},
    {"BQ_value ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.material[BLACK | QUEEN]; },
     FIT_TIED, "WQ_value ", 1},
    {"WQ_value ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.material[WHITE | QUEEN]; },
     FIT_LINEAR, nullptr, 1},
    {"pawn_bonuses_MG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_MG[PAWN]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"knight_bonuses_MG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_MG[KNIGHT]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"bishop_bonuses_MG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_MG[BISHOP]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"rook_bonuses_MG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_MG[ROOK]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"queen_bonuses_MG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_MG[QUEEN]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"king_bonuses_MG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_MG[KING]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"pawn_bonuses_EG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_EG[PAWN]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"knight_bonuses_EG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_EG[KNIGHT]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"bishop_bonuses_EG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_EG[BISHOP]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"rook_bonuses_EG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_EG[ROOK]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"queen_bonuses_EG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_EG[QUEEN]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"king_bonuses_EG", PARAM_TABLE, 64, [](EvalParams& p) { return p.bonuses_EG[KING]; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"double_pawn_penalty", PARAM_VALUE, 1, [](EvalParams& p) { return &p.double_pawn_penalty; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"pawn_islands_penalty", PARAM_LIST, 5, [](EvalParams& p) { return p.pawn_islands_penalty; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"passed_pawn_bonus", PARAM_VALUE, 1, [](EvalParams& p) { return &p.passed_pawn_bonus; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"unstopable_pawn_bonus", PARAM_VALUE, 1, [](EvalParams& p) { return &p.unstopable_pawn_bonus; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"close_to_enemy_king_bonus", PARAM_VALUE, 1, [](EvalParams& p) { return &p.close_to_enemy_king_bonus; },
     FIT_NONE, nullptr, -PARAM_LIMIT},
    {"knight_outpost_bonus", PARAM_VALUE, 1, [](EvalParams& p) { return &p.knight_outpost_bonus; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"rook_on_semi_opened_file", PARAM_VALUE, 1, [](EvalParams& p) { return &p.rook_on_semi_opened_file; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"rook_on_opened_file", PARAM_VALUE, 1, [](EvalParams& p) { return &p.rook_on_opened_file; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
    {"bishop_pair_bonus ", PARAM_VALUE, 1, [](EvalParams& p) { return &p.bishop_pair_bonus; },
     FIT_LINEAR, nullptr, -PARAM_LIMIT},
};

namespace {

void print_not_found(std::ostream& out, const std::string& key) {
    out << "Error! not found '" << key << "' in the config file" << std::endl;
}

void print_parse_error(std::ostream& out, const std::string& key) {
    out << "Error! while parsing '" << key << "' in the config file" << std::endl;
}

// Position just after the first occurrence of the key anywhere in the text
// (it may stand inside other text), or npos.
size_t value_start(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    return at == std::string::npos ? std::string::npos : at + key.size();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The number strictly between two separators: white space around it, an
// optional sign, digits, and a magnitude of at most PARAM_LIMIT. Anything else
// ("abc", "NaN", "42abc", an empty entry, an overflowing value) is no number.
bool number_between(const std::string& text, size_t after, size_t before, int32_t& value) {
    size_t i = after + 1, end = before;
    while (i < end && is_space(text[i])) ++i;
    while (end > i && is_space(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == end) return false;
    int64_t magnitude = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > PARAM_LIMIT) return false;
    }
    value = int32_t(negative ? -magnitude : magnitude);
    return true;
}

// The whole text of a parameter file, or false when there is none to read:
// missing, unreadable, not a regular file (a directory, a named pipe that
// would block start-up, a device such as /dev/zero or the terminal), or larger
// than any parameter file (MAX_PARAM_FILE_BYTES).
bool read_parameter_text(const std::string& file_name, std::string& text) {
#ifdef _WIN32
    struct _stat64 info;
    if (_stat64(file_name.c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
    std::ifstream file(file_name, std::ios::binary);
    if (!file.is_open()) return false;
#else
    // Opened without blocking and checked on the descriptor itself, so that
    // nothing can be swapped in between the check and the read.
    const int fd = open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return false;
    }
#endif
    char chunk[4096];
    for (;;) {
#ifdef _WIN32
        file.read(chunk, sizeof chunk);
        const long long got = file.bad() ? -1 : (long long)file.gcount();
#else
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
#endif
        if (got <= 0 || text.size() + size_t(got) > MAX_PARAM_FILE_BYTES) {
#ifndef _WIN32
            close(fd);
#endif
            return got == 0;
        }
        text.append(chunk, size_t(got));
    }
}

}  // namespace

bool read_value(const std::string& text, const std::string& key, int32_t& dest, std::ostream& out) {
    const size_t start = value_start(text, key);
    if (start == std::string::npos) {
        print_not_found(out, key);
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
        if (semicolon < equals || !number_between(text, equals, semicolon, dest)) break;
        return true;
    }
    print_parse_error(out, key);
    return false;
}

bool read_list(const std::string& text, const std::string& key, int32_t* dest, int count,
               std::ostream& out) {
    const size_t start = value_start(text, key);
    if (start == std::string::npos) {
        print_not_found(out, key);
        return false;
    }
    // From the first "{" on, every "," or "}" ends an entry; nothing else is special.
    size_t separator = text.find('{', start);
    int stored = 0;
    for (size_t i = separator + 1; separator != std::string::npos && i < text.size(); ++i) {
        const char c = text[i];
        if (c != ',' && c != '}') continue;
        if (!number_between(text, separator, i, dest[stored++])) break;
        if (c == '}') {
            if (stored == count) return true;
            break;  // the list closed early
        }
        if (stored == count) break;  // a further entry follows the last one
        separator = i;
    }
    print_parse_error(out, key);
    return false;
}

bool read_table(const std::string& text, const std::string& key, int32_t* dest, std::ostream& out) {
    const size_t start = value_start(text, key);
    if (start == std::string::npos) {
        print_not_found(out, key);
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
            if (!number_between(text, separator, i, dest[63 - (8 * row + column)])) break;
        } else if (c == ',') {
            if (depth == 2) {
                if (!number_between(text, separator, i, dest[63 - (8 * row + column)])) break;
                ++column;
            } else if (depth == 1) {
                ++row;
                column = 0;
            }
            separator = i;
            if (row > 7 || column > 7) break;
        }
    }
    print_parse_error(out, key);
    return false;
}

bool parse_eval_file(const std::string& file_name, EvalParams& target, std::ostream& out) {
    std::string text;
    if (!read_parameter_text(file_name, text)) return false;

    // Every key is tried, whatever the earlier ones gave, so that one run
    // reports every faulty entry. The order is also the order of the errors.
    bool ok = true;
    EvalParams& t = target;
    for (const ParamKey& key : PARAM_KEYS) {
        int32_t* cells = key.cells(t);
        switch (key.shape) {
            case PARAM_VALUE: ok &= read_value(text, key.key, *cells, out); break;
            case PARAM_LIST: ok &= read_list(text, key.key, cells, key.count, out); break;
            case PARAM_TABLE: ok &= read_table(text, key.key, cells, out); break;
        }
    }

    // Rebuilt even after a failure, so the target is always self-consistent.
    build_derived_tables(t);
    return ok;
}

void load_eval_file(EvalParams& params, std::ostream& out) {
    // Read into a separate record and adopt it whole, or not at all: a partly
    // valid file changes nothing.
    EvalParams fresh{};
    set_defaults(fresh);
    if (!parse_eval_file(CUSTOM_EVAL_FILE, fresh, out)) return;
    params = fresh;
    out << "PAY ATTENTION : " << CUSTOM_EVAL_FILE
        << " file found in the directory and custom evaluation is loaded "
        << "from it by default. If this isn't what you want delete it from the directory or rename"
        << std::endl;
}

void write_eval_file(const EvalParams& params, std::ostream& out) {
    // Tables stand apart, with a blank line after each and after the material block.
    for (int k = 0; k < PARAM_KEY_COUNT; ++k) {
        const ParamKey& key = PARAM_KEYS[k];
        const std::string name = key.key;
        const int32_t* cells = param_cells(params, key);
        out << name << (name.back() == ' ' ? "" : " ") << "= ";
        switch (key.shape) {
            case PARAM_VALUE:
                out << cells[0] << ";\n";
                break;
            case PARAM_LIST:
                out << "{";
                for (int i = 0; i < key.count; ++i) out << (i ? ", " : "") << cells[i];
                out << "};\n";
                break;
            case PARAM_TABLE:
                out << "{\n";
                for (int row = 0; row < 8; ++row) {
                    out << "{";
                    for (int column = 0; column < 8; ++column)
                        out << (column ? ", " : "") << cells[63 - (8 * row + column)];
                    out << (row < 7 ? "},\n" : "}\n");
                }
                out << "};\n";
                break;
        }
        const bool last_material = key.shape == PARAM_VALUE && k + 1 < PARAM_KEY_COUNT &&
                                   PARAM_KEYS[k + 1].shape == PARAM_TABLE;
        if (key.shape == PARAM_TABLE || last_material) out << "\n";
    }
}
