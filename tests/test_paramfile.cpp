// The evaluation parameter file: the three readers, the writer, adoption all
// or nothing, and a reader that survives any file.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "tests/support.h"

namespace {

std::string not_found(const std::string& key) { return "Error! not found '" + key + "' in the config file"; }
std::string parse_error(const std::string& key) { return "Error! while parsing '" + key + "' in the config file"; }

// Replaces the first occurrence of from; the fixture must contain it.
std::string replace_once(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Tunable and derived fields; the working fields belong to the last evaluation.
bool same_parameters(const EvalParams& a, const EvalParams& b) {
    return std::memcmp(&a, &b, offsetof(EvalParams, revision)) == 0;
}

EvalParams defaults() {
    EvalParams p{};
    set_defaults(p);
    return p;
}

struct Parsed {
    bool ok;
    EvalParams params;
    std::vector<std::string> lines;
};

// Reads the file into the defaults, as the start-up does.
Parsed parse(const std::string& file) {
    Parsed result{false, defaults(), {}};
    std::ostringstream out;
    result.ok = parse_eval_file(file, result.params, out);
    result.lines = split_lines(out.str());
    return result;
}

// The evaluation of a FEN under the given parameters.
int32_t evaluate_fen(const std::string& fen, EvalParams& params) {
    Position pos;
    init_position(pos);
    std::ostringstream fen_errors;
    read_fen(pos, fen, fen_errors);
    return evaluate(pos, params);
}

}  // namespace

// ---- The readers, one entry at a time ----

TEST(ReadValue, FromTheLastEqualsBeforeTheFirstSemicolon) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;  // stored value when ok; the destination starts at -777
    };
    const std::vector<Case> cases = {
        {"bishop_pair_bonus = 35;", true, 35},
        {"bishop_pair_bonus \n\t=\n -12 ;", true, -12},
        {"bishop_pair_bonus = 1 = 2 = 3; = 9;", true, 3},
        {"bishop_pair_bonus = +8;", true, 8},
        // Only a plain integer within the sane range is a value.
        {"bishop_pair_bonus = 50000;", true, 50000},
        {"bishop_pair_bonus = -50000;", true, -50000},
        {"bishop_pair_bonus = 50001;", false, 0},
        {"bishop_pair_bonus = 99999999999999;", false, 0},
        {"bishop_pair_bonus = -99999999999999;", false, 0},
        {"bishop_pair_bonus = 42abc;", false, 0},
        {"bishop_pair_bonus = abc;", false, 0},
        {"bishop_pair_bonus = NaN;", false, 0},
        {"bishop_pair_bonus = 1.5;", false, 0},
        {"bishop_pair_bonus = ;", false, 0},
        {"bishop_pair_bonus = - 3;", false, 0},
        {"bishop_pair_bonus ; = 5;", false, 0},
        {"bishop_pair_bonus = 5", false, 0},
        {"bishop_pair_bonus 5;", false, 0},
        {"bishop_pair_bonus ", false, 0},
        // The key is found anywhere, also inside other text, and only its first
        // occurrence counts.
        {"xxbishop_pair_bonus = 4; bishop_pair_bonus = 5;", true, 4},
    };
    for (const auto& c : cases) {
        int32_t dest = -777;
        std::ostringstream out;
        EXPECT_EQ(read_value(c.text, "bishop_pair_bonus ", dest, out), c.ok) << c.text;
        EXPECT_EQ(dest, c.ok ? c.value : -777) << c.text;
        EXPECT_EQ(out.str(), c.ok ? "" : parse_error("bishop_pair_bonus ") + "\n") << c.text;
    }
    int32_t dest = -777;
    std::ostringstream out;
    EXPECT_FALSE(read_value("bishop_pair_bonus= 5;", "bishop_pair_bonus ", dest, out));
    EXPECT_EQ(out.str(), not_found("bishop_pair_bonus ") + "\n");
    EXPECT_EQ(dest, -777);
}

TEST(ReadList, FiveEntriesBetweenBraces) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int32_t> stored;  // the five cells afterwards, from 100..104
    };
    const std::vector<Case> cases = {
        {"pawn_islands_penalty = {1, 2, 3, 4, 5};", true, {1, 2, 3, 4, 5}},
        {"pawn_islands_penalty\n{\n-1,\n-2 , -3,-4,\t-5\n}", true, {-1, -2, -3, -4, -5}},
        {"pawn_islands_penalty = {1, 2, 3, 4};", false, {1, 2, 3, 4, 104}},
        {"pawn_islands_penalty = {1, 2, 3, 4, 5, 6};", false, {1, 2, 3, 4, 5}},
        {"pawn_islands_penalty = {1, 2, 3, 4, 5", false, {1, 2, 3, 4, 104}},
        {"pawn_islands_penalty = 1, 2, 3, 4, 5;", false, {100, 101, 102, 103, 104}},
        // An entry that is no number ends the reading there.
        {"pawn_islands_penalty = {1, x, 3, 4, 5};", false, {1, 101, 102, 103, 104}},
        {"pawn_islands_penalty = {1, 2, 3, 4, 99999};", false, {1, 2, 3, 4, 104}},
    };
    for (const auto& c : cases) {
        int32_t dest[6] = {100, 101, 102, 103, 104, 999};
        std::ostringstream out;
        EXPECT_EQ(read_list(c.text, "pawn_islands_penalty", dest, 5, out), c.ok) << c.text;
        EXPECT_EQ(std::vector<int32_t>(dest, dest + 5), c.stored) << c.text;
        EXPECT_EQ(dest[5], 999) << c.text;  // never past the list
        EXPECT_EQ(out.str(), c.ok ? "" : parse_error("pawn_islands_penalty") + "\n") << c.text;
    }
}

namespace {

std::string table_text(const std::vector<std::string>& rows, const std::string& after_last = "") {
    std::string text = "rook_bonuses_EG = {\n";
    for (size_t i = 0; i < rows.size(); ++i) text += rows[i] + (i + 1 < rows.size() ? ",\n" : "");
    return text + after_last + "\n};\n";
}

std::vector<std::string> numbered_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < 8; ++r) {
        std::string row = "{";
        for (int c = 0; c < 8; ++c) row += std::to_string(r * 10 + c) + (c < 7 ? ", " : "}");
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(ReadTable, RowsInReadingOrderLandOnSquareIndexes) {
    int32_t cells[64];
    for (int32_t& cell : cells) cell = -1;
    std::ostringstream out;
    ASSERT_TRUE(read_table(table_text(numbered_rows()), "rook_bonuses_EG", cells, out));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(cells[63], 0);   // a8: row 0, column 0
    EXPECT_EQ(cells[56], 7);   // h8
    EXPECT_EQ(cells[7], 70);   // a1
    EXPECT_EQ(cells[0], 77);   // h1
    EXPECT_EQ(cells[27], 44);  // e4: row 4, column 4
}

TEST(ReadTable, MalformedTablesFailWithTheParsingLine) {
    std::vector<std::string> nine = numbered_rows();
    nine[3] = "{1, 2, 3, 4, 5, 6, 7, 8, 9}";
    std::vector<std::string> deep = numbered_rows();
    deep[2] = "{1, 2, {3}, 4, 5, 6, 7, 8}";
    std::vector<std::string> seven = numbered_rows();
    seven.pop_back();
    std::vector<std::string> short_last = numbered_rows();
    short_last[7] = "{1, 2, 3, 4, 5, 6, 7}";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"comma after the last row", table_text(numbered_rows(), ",")},
        {"nine integers in a row", table_text(nine)},
        {"third level of braces", table_text(deep)},
        {"seven rows", table_text(seven)},
        {"last row of seven", table_text(short_last)},
        {"nine rows", table_text(numbered_rows(), ",\n{1, 2, 3, 4, 5, 6, 7, 8}")},
        {"text ends inside the table", table_text(numbered_rows()).substr(0, 100)},
        {"a closing brace first", "rook_bonuses_EG = } {{1}}"},
        {"no braces at all", "rook_bonuses_EG = 5;"},
    };
    for (const auto& [name, text] : cases) {
        int32_t cells[65];
        for (int32_t& cell : cells) cell = -1;
        std::ostringstream out;
        EXPECT_FALSE(read_table(text, "rook_bonuses_EG", cells, out)) << name;
        EXPECT_EQ(out.str(), parse_error("rook_bonuses_EG") + "\n") << name;
        EXPECT_EQ(cells[64], -1) << name;  // never past the table
    }
}

TEST(ReadTable, OnlyTheLastRowIsMeasured) {
    // A short first row is accepted; its eighth cell (h8) keeps what it held.
    std::vector<std::string> rows = numbered_rows();
    rows[0] = "{-1, -2, -3, -4, -5, -6, -7}";
    int32_t cells[64];
    for (int32_t& cell : cells) cell = 555;
    std::ostringstream out;
    EXPECT_TRUE(read_table(table_text(rows), "rook_bonuses_EG", cells, out));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(cells[63], -1);
    EXPECT_EQ(cells[57], -7);
    EXPECT_EQ(cells[56], 555);
    EXPECT_EQ(cells[55], 10);
}

// ---- Whole files ----

TEST(ParamFile, ShippedDefaultsParseToTheDefaults) {
    ScratchDir dir;
    const Parsed parsed = parse(dir.write("p.txt", default_params_text()));
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.lines.empty());
    EXPECT_TRUE(same_parameters(parsed.params, defaults()));
}

TEST(ParamFile, WriterGivesTheShippedFileAndReadsBackWhole) {
    // The shipped file is the writer's output under a header of comment lines.
    const std::string& shipped = default_params_text();
    const size_t first_key = shipped.find("BP_value");
    ASSERT_NE(first_key, std::string::npos);
    std::ostringstream written_defaults;
    write_eval_file(defaults(), written_defaults);
    EXPECT_EQ(written_defaults.str(), shipped.substr(first_key));

    // Every number of the file a value of its own, far from its default, and
    // the extremes a file may hold among them: a cell written or read back in
    // another place, or not at all, changes the record.
    EvalParams tuned = defaults();
    int32_t next = 1000;
    for (const ParamKey& key : PARAM_KEYS) {
        int32_t* cells = key.cells(tuned);
        for (int i = 0; i < key.count; ++i, next += 7) cells[i] = next % 2 ? next : -next;
    }
    PARAM_KEYS[0].cells(tuned)[0] = -PARAM_LIMIT;
    tuned.bonuses_EG[KING][0] = PARAM_LIMIT;
    tuned.bonuses_MG[PAWN][63] = -PARAM_LIMIT;
    build_derived_tables(tuned);
    std::ostringstream written;
    write_eval_file(tuned, written);
    ScratchDir dir;
    const Parsed parsed = parse(dir.write("tuned.txt", written.str()));
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.lines.empty());
    EXPECT_TRUE(same_parameters(parsed.params, tuned));
}

TEST(ParamFile, EmptyFileReportsEveryKeyNotFound) {
    ScratchDir dir;
    const Parsed parsed = parse(dir.write("empty.txt", ""));
    EXPECT_FALSE(parsed.ok);
    ASSERT_EQ(parsed.lines.size(), size_t(PARAM_KEY_COUNT));
    EXPECT_EQ(parsed.lines[0], "Error! not found 'BP_value ' in the config file");
    for (int i = 0; i < PARAM_KEY_COUNT; ++i) EXPECT_EQ(parsed.lines[i], not_found(PARAM_KEYS[i].key));
}

TEST(ParamFile, MissingFileIsSilentAndTouchesNothing) {
    ScratchDir dir;
    EvalParams target = defaults();
    target.passed_pawn_bonus = 1234;
    const EvalParams before = target;
    std::ostringstream out;
    EXPECT_FALSE(parse_eval_file(dir.path + "/absent.txt", target, out));
    // A directory by that name cannot be read either.
    EXPECT_FALSE(parse_eval_file(dir.path, target, out));
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(same_parameters(target, before));
}

TEST(ParamFile, EditedFilesAreReadKeyByKey) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;  // expected output, in order
        bool (*check)(const EvalParams&);
    };
    const std::string& base = default_params_text();
    const std::vector<Case> cases = {
        {"material key without its space",
         replace_once(base, "BP_value = 100;", "BP_value= 150;"),
         {not_found("BP_value ")},
         nullptr},
        {"proximity scale 40 rebuilds the proximity table",
         replace_once(base, "close_to_enemy_king_bonus = 20;", "close_to_enemy_king_bonus = 40;"),
         {},
         [](const EvalParams& p) { return p.king_proximity[SQ_A1][SQ_H8] == -16 && p.king_proximity[0][0] == 40; }},
        {"new material changes the total",
         replace_once(base, "WQ_value = 900;", "WQ_value = 1000;"),
         {},
         [](const EvalParams& p) { return p.material[13] == 1000 && p.total_material == 7900; }},
        {"a key first met inside other text is read from there",
         "A note: passed_pawn_bonus = 77; was an experiment.\n" + base,
         {},
         [](const EvalParams& p) { return p.passed_pawn_bonus == 77; }},
        {"entries in any order",
         replace_once(base, "BP_value = 100;", "") + "\nBP_value = 123;\n",
         {},
         [](const EvalParams& p) { return p.material[17] == 123; }},
        {"islands list of four",
         replace_once(base, "{0, 0, -5, -10, -15}", "{0, 0, -5, -10}"),
         {parse_error("pawn_islands_penalty")},
         nullptr},
        {"islands list of six",
         replace_once(base, "{0, 0, -5, -10, -15}", "{0, 0, -5, -10, -15, -20}"),
         {parse_error("pawn_islands_penalty")},
         nullptr},
        {"short first row keeps its h8 cell",
         replace_once(base, "knight_bonuses_MG = {\n{-50, -40, -30, -30, -30, -30, -40, -50}",
                      "knight_bonuses_MG = {\n{-1, -2, -3, -4, -5, -6, -7}"),
         {},
         [](const EvalParams& p) { return p.bonuses_MG[KNIGHT][63] == -1 && p.bonuses_MG[KNIGHT][57] == -7 &&
                                          p.bonuses_MG[KNIGHT][56] == -50; }},
        {"errors come in key order, not file order",
         "bishop_pair_bonus ; = 1\n" + replace_once(replace_once(base, "bishop_pair_bonus = 20;", ""),
                                                      "WP_value = 100;", "") +
             "WP_value = 100",
         {parse_error("WP_value "), parse_error("bishop_pair_bonus ")},
         nullptr},
        {"a value without its semicolon runs on to the next entry's",
         // "BQ_value 800" runs on past "WQ_value " to its "=" and the ";"
         // after it: the last "=" before that ";" gives BQ_value WQ_value's 950.
         replace_once(replace_once(base, "BQ_value = 900;", "BQ_value 800"), "WQ_value = 900;", "WQ_value = 950;"),
         {},
         [](const EvalParams& p) { return p.material[21] == 950 && p.material[13] == 950; }},
        {"two faulty keys",
         replace_once(replace_once(base, "rook_on_opened_file = 20;", "rook_on_opened_file ; = 20;"),
                      "BQ_value = 900;", "BQ_value ; 900"),
         {parse_error("BQ_value "), parse_error("rook_on_opened_file")},
         nullptr},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        const Parsed parsed = parse(dir.write("case.txt", c.text));
        EXPECT_EQ(parsed.lines, c.lines) << c.name;
        EXPECT_EQ(parsed.ok, c.lines.empty()) << c.name;
        if (c.check) {
            EXPECT_TRUE(c.check(parsed.params)) << c.name;
        }
    }
}

TEST(ParamFile, ShippedTunedFileIsReadWholeAndStaysSymmetric) {
    // The tuner's file as shipped: the writer's output under its header,
    // every key read, other values than the defaults, Black's material equal
    // to White's.
    const std::string shipped = read_file(std::string(CORVANE_SOURCE_DIR) + "/eval/tuned-params.txt");
    const size_t first_key = shipped.find("BP_value");
    ASSERT_NE(first_key, std::string::npos);
    ScratchDir dir;
    const Parsed parsed = parse(dir.write("tuned.txt", shipped));
    EXPECT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.lines.empty());
    EXPECT_FALSE(same_parameters(parsed.params, defaults()));
    std::ostringstream written;
    write_eval_file(parsed.params, written);
    EXPECT_EQ(written.str(), shipped.substr(first_key));
    for (int type = PAWN; type <= QUEEN; ++type)
        EXPECT_EQ(parsed.params.material[BLACK | type], parsed.params.material[WHITE | type]) << type;
}

// ---- Start-up ----

TEST(LoadEvalFile, ShippedFileIsAdoptedAndEvaluatesAsTheDefaults) {
    const std::vector<std::string> fens = {
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "4k3/8/3p4/8/4P3/4P3/8/R3K2N w - - 0 1",
        "1k6/8/8/8/8/8/8/QQQQK3 w - - 0 1",
    };
    EvalParams params = defaults();
    std::vector<int32_t> before;
    for (const auto& fen : fens) before.push_back(evaluate_fen(fen, params));
    ScratchDir dir(ScratchDir::AS_WORKING_DIRECTORY);
    dir.write(CUSTOM_FILE, default_params_text());
    params.passed_pawn_bonus = 999;  // must be replaced whole
    std::ostringstream out;
    load_eval_file(params, out);
    EXPECT_EQ(out.str(), std::string(CUSTOM_FILE_NOTICE) + "\n");
    EXPECT_TRUE(same_parameters(params, defaults()));
    for (size_t i = 0; i < fens.size(); ++i) EXPECT_EQ(evaluate_fen(fens[i], params), before[i]) << fens[i];
}

TEST(LoadEvalFile, PartlyValidFileChangesNothing) {
    ScratchDir dir(ScratchDir::AS_WORKING_DIRECTORY);
    // Everything valid and different, except one key.
    std::string text = replace_once(default_params_text(), "passed_pawn_bonus = 10;", "passed_pawn_bonus = 60;");
    text = replace_once(text, "WQ_value = 900;", "WQ_value = 950;");
    text = replace_once(text, "{0, 0, -5, -10, -15}", "{0, 0, -5, -10, -15,}");
    dir.write(CUSTOM_FILE, text);
    EvalParams params = defaults();
    std::ostringstream out;
    load_eval_file(params, out);
    EXPECT_EQ(out.str(), parse_error("pawn_islands_penalty") + "\n");
    EXPECT_TRUE(same_parameters(params, defaults()));
}

TEST(LoadEvalFile, NoFileNoOutput) {
    ScratchDir dir(ScratchDir::AS_WORKING_DIRECTORY);
    dir.file(CUSTOM_FILE);  // its directory is there, the file is not
    EvalParams params = defaults();
    std::ostringstream out;
    load_eval_file(params, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(same_parameters(params, defaults()));
}

// ---- Any file at all ----

namespace {

std::string random_bytes(std::mt19937_64& rng, size_t size) {
    std::string text(size, '\0');
    for (char& c : text) c = char(rng() & 0xFF);
    return text;
}

// Text built from the characters the readers care about, so that random
// files reach deep into the parsers instead of failing at the first key.
std::string random_tokens(std::mt19937_64& rng, size_t count) {
    static const char* const TOKENS[] = {"{", "}", ",", ";", "=", " ", "\n", "-", "0", "7", "123",
                                          "99999999999999999999", "-99999999999999999999", "\0"};
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        const size_t pick = rng() % (sizeof TOKENS / sizeof TOKENS[0]);
        if (pick == 13) text.push_back('\0');
        else if (rng() % 16 == 0) text += PARAM_KEYS[rng() % PARAM_KEY_COUNT].key;
        else text += TOKENS[pick];
    }
    return text;
}

std::string mutate(std::mt19937_64& rng, std::string text) {
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = rng() % text.size();
        switch (rng() % 8) {
        case 0: text.resize(at); break;                                    // truncate
        case 1: text.erase(at, 1 + rng() % 40); break;                     // cut a piece out
        case 2: text.insert(at, random_bytes(rng, 1 + rng() % 8)); break;  // junk, NUL bytes included
        case 3: text.insert(at, "99999999999999999999999"); break;         // a huge number
        case 4: text[at] = "{},;=\0-"[rng() % 7]; break;                   // a structural character
        case 5: text.insert(at, random_tokens(rng, 1 + rng() % 30)); break;
        case 6: text.insert(at, text.substr(rng() % text.size(), rng() % 200)); break;  // repeat a piece
        default: text.insert(at, 1, '\0'); break;
        }
    }
    return text;
}

}  // namespace

TEST(ParamFileFuzz, AnyFileGivesErrorLinesOrAdoptionNeverBoth) {
    ScratchDir startup(ScratchDir::AS_WORKING_DIRECTORY);
    const EvalParams reference = defaults();
    EvalParams params;
    std::mt19937_64 rng(20240611);

    std::vector<std::string> files;
    for (int i = 0; i < 2500; ++i) files.push_back(mutate(rng, default_params_text()));
    for (int i = 0; i < 300; ++i) files.push_back(random_tokens(rng, rng() % 400));
    for (int i = 0; i < 200; ++i) files.push_back(random_bytes(rng, rng() % 2000));
    // Every value huge: beyond the sane range, so an error for each key.
    std::string huge = default_params_text();
    for (size_t at = 0; (at = huge.find_first_of("0123456789", at)) != std::string::npos; at += 25)
        huge.insert(at, "9999999999999999");
    files.push_back(huge);
    // Several megabytes (never read: no parameter file is that large): junk
    // with NUL bytes, junk around a valid file, and one value whose text runs
    // for megabytes.
    files.push_back(random_bytes(rng, 6 << 20));
    files.push_back(random_tokens(rng, 1 << 20) + default_params_text() + random_bytes(rng, 2 << 20));
    files.push_back(replace_once(default_params_text(), "WP_value = 100;",
                                 "WP_value = " + std::string(4 << 20, '7') + ";"));

    int adopted = 0, rejected = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& text = files[i];
        SCOPED_TRACE("file " + std::to_string(i) + " of " + std::to_string(text.size()) + " bytes");
        startup.write(CUSTOM_FILE, text);

        // The parser: one line per failing key, nothing when it succeeds.
        const Parsed parsed = parse(CUSTOM_FILE);
        ASSERT_LE(parsed.lines.size(), size_t(PARAM_KEY_COUNT));
        if (text.size() > MAX_PARAM_FILE_BYTES) {
            // Larger than any parameter file: not read at all, so nothing to report.
            EXPECT_FALSE(parsed.ok);
            EXPECT_TRUE(parsed.lines.empty());
        } else {
            EXPECT_EQ(parsed.ok, parsed.lines.empty());
        }
        size_t next_key = 0;
        for (const auto& line : parsed.lines) {
            // Lines name keys in key order, each at most once.
            bool known = false;
            while (next_key < size_t(PARAM_KEY_COUNT) && !known) {
                known = line == not_found(PARAM_KEYS[next_key].key) || line == parse_error(PARAM_KEYS[next_key].key);
                ++next_key;
            }
            EXPECT_TRUE(known) << line;
        }

        // Start-up: all or nothing.
        params = reference;
        std::ostringstream out;
        load_eval_file(params, out);
        const std::vector<std::string> lines = split_lines(out.str());
        if (parsed.ok) {
            ++adopted;
            EXPECT_EQ(lines, std::vector<std::string>{CUSTOM_FILE_NOTICE});
            EXPECT_TRUE(same_parameters(params, parsed.params));
            // Adopted values, however absurd, must still evaluate.
            const int32_t score = evaluate_fen(KIWIPETE, params);
            EXPECT_GT(score, -2147483647 - 1);
        } else {
            ++rejected;
            EXPECT_EQ(lines, parsed.lines);
            EXPECT_TRUE(same_parameters(params, reference));
        }
    }
    // The mix must exercise both outcomes.
    EXPECT_GT(adopted, 50);
    EXPECT_GT(rejected, 500);
    std::cout << "fuzz: " << files.size() << " files, " << adopted << " adopted, " << rejected << " rejected"
              << std::endl;
}
