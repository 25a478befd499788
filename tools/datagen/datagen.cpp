// The self-play games of the training data, and the shards' files.
#include "tools/datagen/datagen.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cells/cells.h"

using namespace strong;

namespace {

std::ostream& null_stream() {
    static std::ostream discard(nullptr);
    return discard;
}

std::vector<const Move*> legal_of(strong::Engine& ctx) {
    return legal_moves(ctx.game.position, ctx.game.storage, ctx.shared.move_lists, ctx.shared.keys);
}

void play(strong::Engine& ctx, const Move* move) {
    play_move(ctx.game.position, ctx.game.storage, ctx.shared.move_lists, ctx.shared.keys, word_of(*move), null_stream());
}

// Kings and at most one knight or bishop between both sides: nobody can mate.
bool insufficient_material(const Position& pos) {
    const uint64_t all = pos.own_occupancy | pos.opponent_occupancy;
    uint64_t minors = 0;
    for (int colour : {WHITE, BLACK}) minors |= pos.code_squares[colour | KNIGHT] | pos.code_squares[colour | BISHOP];
    const uint64_t kings = pos.code_squares[WHITE | KING] | pos.code_squares[BLACK | KING];
    return (all & ~kings & ~minors) == 0 && __builtin_popcountll(minors) <= 1;
}

int piece_count(const Position& pos) { return __builtin_popcountll(pos.own_occupancy | pos.opponent_occupancy); }

// A move's budget: the run's nodes and the game's draw within the spread.
uint64_t move_budget(const DatagenOptions& o, std::mt19937_64& rng) {
    const uint64_t spread = o.nodes * uint64_t(o.nodes_spread) / 100;
    return o.nodes + (spread ? rng() % (spread + 1) : 0);
}

strong::Result search_nodes(strong::Engine& ctx, uint64_t nodes) {
    strong::Limits limits;
    limits.nodes = nodes;
    return strong::go(ctx, limits, false);
}

// The tables' verdict on the position, right after the capture that brought
// it into them (so the fifty-move count starts from 0 there, as the probe
// assumes): the result from White's view, or -1.
int tablebase_result(strong::Engine& ctx, uint32_t reversible) {
    if (ctx.shared.tb.men == 0 || reversible != 0 || piece_count(ctx.game.position) > tb_probe_men(ctx.shared.tb) ||
        !tb_probe_allowed(ctx.game.position))
        return -1;
    const int wdl = tb_probe_wdl_here(ctx.game.position, ctx.game.storage);
    if (wdl == TB_PROBE_FAILED) return -1;
    // Cursed wins and blessed losses are draws under the fifty-move rule.
    const bool white = ctx.game.position.side_to_move == WHITE;
    if (wdl == TB_RESULT_WIN) return white ? RESULT_WHITE_WIN : RESULT_BLACK_WIN;
    if (wdl == TB_RESULT_LOSS) return white ? RESULT_BLACK_WIN : RESULT_WHITE_WIN;
    return RESULT_DRAW;
}

int16_t clamp_score(int32_t score) { return int16_t(score > 32000 ? 32000 : score < -32000 ? -32000 : score); }

}  // namespace

const char* ending_name(int ending) {
    static const char* const NAMES[ENDING_COUNT] = {"mate",      "stalemate", "repetition", "fifty-moves",
                                                    "material",  "length",    "win-score",  "draw-score",
                                                    "tablebase", "no-start"};
    return ending >= 0 && ending < ENDING_COUNT ? NAMES[ending] : "?";
}

bool keep_position(const Position& pos, bool in_check, const Move* best, int32_t score) {
    if (in_check || !best || is_decisive_score(score)) return false;
    if (best->promotion || best->en_passant_victim) return false;
    // A Chess960 castling move lands on its own rook: no capture.
    return best->castle || pos.board[square_index(*best->to)].piece == nullptr;
}

int adjudicate(Adjudication& s, const DatagenOptions& o, int32_t white_score, int fullmove) {
    s.white_ahead = white_score >= o.win_cp ? s.white_ahead + 1 : 0;
    s.black_ahead = white_score <= -o.win_cp ? s.black_ahead + 1 : 0;
    s.level = white_score <= o.draw_cp && white_score >= -o.draw_cp ? s.level + 1 : 0;
    if (s.white_ahead >= o.win_plies) return RESULT_WHITE_WIN;
    if (s.black_ahead >= o.win_plies) return RESULT_BLACK_WIN;
    if (s.level >= o.draw_plies && fullmove >= o.draw_from_move) return RESULT_DRAW;
    return -1;
}

std::string chess960_rank(int n) {
    // The standard numbering of the 960 arrays: the light-squared bishop,
    // the dark one, the queen on the free squares, the knights' pair of the
    // five left, and rook, king, rook on the last three.
    std::string rank(8, ' ');
    rank[size_t(2 * (n % 4) + 1)] = 'B';
    n /= 4;
    rank[size_t(2 * (n % 4))] = 'B';
    n /= 4;
    auto put_on_free = [&rank](int index, char piece) {
        for (size_t f = 0; f < 8; ++f)
            if (rank[f] == ' ' && index-- == 0) {
                rank[f] = piece;
                return;
            }
    };
    put_on_free(n % 6, 'Q');
    n /= 6;
    static const int KNIGHTS[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    // The second knight's index counts the free squares after the first is placed.
    put_on_free(KNIGHTS[n][0], 'N');
    put_on_free(KNIGHTS[n][1] - 1, 'N');
    put_on_free(0, 'R');
    put_on_free(0, 'K');
    put_on_free(0, 'R');
    return rank;
}

std::string chess960_fen(int n) {
    const std::string white = chess960_rank(n);
    std::string black = white, rights;
    for (char& c : black) c = char(c - 'A' + 'a');
    for (int f = 7; f >= 0; --f)
        if (white[size_t(f)] == 'R') rights += char('A' + f);
    for (int f = 7; f >= 0; --f)
        if (white[size_t(f)] == 'R') rights += char('a' + f);
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w " + rights + " - 0 1";
}

GameData play_from(strong::Engine& ctx, const DatagenOptions& o, std::mt19937_64& rng, int halfmove, int fullmove) {
    GameData game;
    Position& pos = ctx.game.position;
    MoveStorage& st = ctx.game.storage;
    strong::new_game(ctx);
    // The FEN's halfmove clock counts toward the fifty-move rule until the
    // first capture or pawn move (records from ply 0).
    ctx.game.fifty_before = uint32_t(halfmove);
    ctx.game.fifty_before_from = 0;
    game.chess960 = strong::castling_rules(ctx) == CASTLING_960;
    const int black_first = pos.side_to_move == BLACK ? 1 : 0;  // at ply 0
    Adjudication adjudication;
    for (;;) {
        const std::vector<const Move*> legal = legal_of(ctx);
        const bool check = in_check(pos, ctx.shared.move_lists);
        const bool white = pos.side_to_move == WHITE;
        const uint32_t reversible = reversible_plies(ctx.game, st);
        const int move_number = fullmove + (int(st.ply) + black_first) / 2;
        int result = -1, ending = -1;
        if (legal.empty()) {
            result = !check ? RESULT_DRAW : white ? RESULT_BLACK_WIN : RESULT_WHITE_WIN;
            ending = check ? ENDING_MATE : ENDING_STALEMATE;
        } else if (reversible >= 100) {
            result = RESULT_DRAW, ending = ENDING_FIFTY;
        } else if (is_repetition(st)) {
            result = RESULT_DRAW, ending = ENDING_REPETITION;
        } else if (insufficient_material(pos)) {
            result = RESULT_DRAW, ending = ENDING_MATERIAL;
        } else if (int(st.ply) >= o.max_plies) {
            result = RESULT_DRAW, ending = ENDING_LENGTH;
        } else if ((result = tablebase_result(ctx, reversible)) >= 0) {
            ending = ENDING_TABLEBASE;
        }
        if (ending < 0) {
            const strong::Result searched = search_nodes(ctx, move_budget(o, rng));
            const Move* best = searched.best ? searched.best : legal.front();
            const int32_t white_score = white ? searched.score : -searched.score;
            DataRecord record;
            if (keep_position(pos, check, best, searched.score) &&
                record_of(pos, legal, game.chess960, int(reversible), move_number, record)) {
                record.score = clamp_score(white_score);
                game.records.push_back(record);
            }
            result = adjudicate(adjudication, o, white_score, move_number);
            if (result >= 0) ending = result == RESULT_DRAW ? ENDING_DRAW_SCORE : ENDING_WIN_SCORE;
            else play(ctx, best);
        }
        if (ending >= 0) {
            game.result = result;
            game.ending = ending;
            break;
        }
    }
    game.plies = int(st.ply);
    for (DataRecord& r : game.records) r.result = game.result;
    return game;
}

namespace {

// The board of a start: the book line's end (or the array), then random
// plies; false when a random ply found no move or the start has none.
bool draw_start(strong::Engine& ctx, const DatagenOptions& o, std::mt19937_64& rng, const std::vector<std::string>* line,
                int array) {
    std::ostringstream ignored;
    if (line) {
        set_position(ctx.game.position, ctx.game.storage, ctx.shared.keys, START_FEN, ignored);
        for (const std::string& san : *line) {
            const Move* move = san_move(ctx.game.position, ctx.game.storage, ctx.shared.move_lists, ctx.shared.keys, san);
            if (!move) return false;  // check_book refuses such a book before any game
            play(ctx, move);
        }
    } else {
        set_position(ctx.game.position, ctx.game.storage, ctx.shared.keys, chess960_fen(array), ignored, CASTLING_960);
    }
    const int span = o.max_random_plies - o.min_random_plies + 1;
    const int plies = o.min_random_plies + int(rng() % uint64_t(span > 0 ? span : 1));
    for (int i = 0; i < plies; ++i) {
        const std::vector<const Move*> legal = legal_of(ctx);
        if (legal.empty()) return false;
        play(ctx, legal[rng() % legal.size()]);
    }
    return !legal_of(ctx).empty() && !is_repetition(ctx.game.storage);
}

}  // namespace

GameData datagen_game(strong::Engine& ctx, const OpeningBook& book, const DatagenOptions& o, uint64_t seed,
                      uint64_t game_number) {
    std::ostream* saved_out = ctx.io.out;
    ctx.io.out = &null_stream();
    std::seed_seq seeds{uint32_t(seed), uint32_t(seed >> 32), uint32_t(game_number), uint32_t(game_number >> 32)};
    std::mt19937_64 rng(seeds);
    const bool chess960 = o.chess960_percent > 0 && int(rng() % 100) < o.chess960_percent;
    set_chess960(ctx, chess960);
    const std::vector<std::string>* line =
        chess960 ? nullptr : &book.lines[book_line_of(book, seed, game_number)];
    const int array = chess960 ? int(rng() % 960) : 0;
    GameData game;
    int tries = 0;
    bool started = false;
    while (!started && tries < o.start_tries) {
        ++tries;
        if (!draw_start(ctx, o, rng, line, array)) continue;
        strong::new_game(ctx);
        ctx.game.fifty_before = ctx.game.fifty_before_from = 0;
        const strong::Result check = search_nodes(ctx, o.start_check_nodes);
        started = check.score <= o.start_max_cp && check.score >= -o.start_max_cp;
    }
    if (started) {
        game = play_from(ctx, o, rng, 0, 1);
    } else {
        game.ending = ENDING_NO_START;
        game.chess960 = chess960;
    }
    game.start_tries = tries;
    ctx.io.out = saved_out;
    return game;
}

std::string engine_checksum(strong::Engine& ctx) {
    uint64_t hash = FNV_OFFSET;
    for (int cell = 0; cell < STRONG_PARAM_CELLS; ++cell)
        hash = fnv1a(hash, uint64_t(uint32_t(param_cell_value(ctx.shared.eval_params, cell))));
    set_chess960(ctx, false);
    strong::Limits limits;
    limits.depth = 6;
    std::ostringstream ignored;
    for (const char* fen : CHECKSUM_FENS) {
        strong::new_game(ctx);
        set_position(ctx.game.position, ctx.game.storage, ctx.shared.keys, fen, ignored);
        ctx.game.fifty_before = ctx.game.fifty_before_from = 0;
        const strong::Result result = strong::go(ctx, limits, false);
        hash = fnv1a(fnv1a(hash, strong::searched_nodes(ctx)), uint64_t(uint32_t(result.score)));
    }
    strong::new_game(ctx);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)hash);
    return hex;
}

// ---- The run's files ----

uint64_t shard_games(uint64_t n, int k, int m) {
    return n >= uint64_t(k) ? (n - uint64_t(k)) / uint64_t(m) + 1 : 0;
}

std::string shard_data_path(const std::string& folder, int k) {
    return folder + "/shard-" + std::to_string(k) + ".bin";
}
std::string shard_progress_path(const std::string& folder, int k) {
    return folder + "/shard-" + std::to_string(k) + ".progress";
}

std::string progress_text(const ShardProgress& p) {
    std::ostringstream s;
    s << "games " << p.games << "\npositions " << p.positions << "\nplies " << p.plies << "\nwhite "
      << p.results[RESULT_WHITE_WIN] << "\ndraws " << p.results[RESULT_DRAW] << "\nblack "
      << p.results[RESULT_BLACK_WIN] << '\n';
    for (int e = 0; e < ENDING_COUNT; ++e) s << "ending " << ending_name(e) << ' ' << p.endings[e] << '\n';
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", p.seconds);
    s << "seconds " << seconds << '\n';
    return s.str();
}

bool parse_progress(const std::string& text, ShardProgress& p, std::string& error) {
    p = ShardProgress();
    std::istringstream in(text);
    std::string line;
    int fields = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, name;
        uint64_t value = 0;
        bool ok = bool(words >> key);
        if (ok && key == "seconds") {
            ok = bool(words >> p.seconds);
        } else if (ok && key == "ending") {
            ok = bool(words >> name >> value);
            int e = 0;
            while (e < ENDING_COUNT && name != ending_name(e)) ++e;
            ok = ok && e < ENDING_COUNT;
            if (ok) p.endings[e] = value;
        } else if (ok) {
            ok = bool(words >> value);
            uint64_t* field = key == "games"       ? &p.games
                              : key == "positions" ? &p.positions
                              : key == "plies"     ? &p.plies
                              : key == "white"     ? &p.results[RESULT_WHITE_WIN]
                              : key == "draws"     ? &p.results[RESULT_DRAW]
                              : key == "black"     ? &p.results[RESULT_BLACK_WIN]
                                                   : nullptr;
            ok = ok && field;
            if (ok) *field = value;
        }
        if (!ok) {
            error = "unreadable progress line '" + line + "'";
            return false;
        }
        ++fields;
    }
    uint64_t ended = 0;
    for (uint64_t e : p.endings) ended += e;
    if (ended != p.games || p.results[0] + p.results[1] + p.results[2] != p.games) {
        error = "progress counts that do not add up to its games";
        return false;
    }
    if (fields == 0) {
        error = "empty progress file";
        return false;
    }
    return true;
}

bool read_progress(const std::string& path, ShardProgress& p, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        p = ShardProgress();
        return true;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (parse_progress(text.str(), p, error)) return true;
    error = path + ": " + error;
    return false;
}

bool write_progress(const std::string& path, const ShardProgress& p, std::string& error) {
    // A new file renamed over the old: a kill leaves one or the other whole.
    const std::string fresh = path + ".new";
    {
        std::ofstream out(fresh, std::ios::trunc);
        out << progress_text(p);
        out.flush();
        if (!out) {
            error = fresh + ": cannot be written";
            return false;
        }
    }
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
        error = path + ": cannot be replaced";
        return false;
    }
    return true;
}

bool trim_shard(const std::string& data_path, const ShardProgress& p, std::string& error) {
    const int fd = open(data_path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) {
        error = data_path + ": cannot be opened";
        return false;
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    const off_t wanted = off_t(p.positions * RECORD_BYTES);
    bool ok = size >= wanted;
    if (!ok)
        error = data_path + ": " + std::to_string(size) + " bytes, fewer than the " + std::to_string(wanted) +
                " of the " + std::to_string(p.positions) + " positions its progress file counts";
    else if (size > wanted && ftruncate(fd, wanted) != 0)
        ok = false, error = data_path + ": cannot be cut back to its counted positions";
    close(fd);
    return ok;
}

std::string identity_difference(const std::string& was, const std::string& now) {
    std::istringstream a(was), b(now);
    std::string x, y;
    for (;;) {
        const bool more_a = bool(std::getline(a, x)), more_b = bool(std::getline(b, y));
        if (!more_a && !more_b) return "";
        if (!more_a) x = "(nothing)";
        if (!more_b) y = "(nothing)";
        if (x != y) return "'" + x + "' in the run, '" + y + "' now";
    }
}

namespace {

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

int play_shard(strong::Engine& ctx, const ShardRun& run, std::ostream& log) {
    const std::string data_path = shard_data_path(run.folder, run.shard);
    const std::string progress_path = shard_progress_path(run.folder, run.shard);
    const std::string name = "shard " + std::to_string(run.shard) + "/" + std::to_string(run.shards);
    ShardProgress progress;
    std::string error;
    if (!read_progress(progress_path, progress, error) || !trim_shard(data_path, progress, error)) {
        log << name << ": " << error << std::endl;
        return 1;
    }
    const int fd = open(data_path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) {
        log << name << ": " << data_path << " cannot be opened" << std::endl;
        return 1;
    }
    const uint64_t total = shard_games(run.games, run.shard, run.shards);
    std::vector<uint8_t> bytes;
    int status = 0;
    while (progress.games < total) {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t g = uint64_t(run.shard - 1) + progress.games * uint64_t(run.shards);
        const GameData game = datagen_game(ctx, *run.book, run.options, run.seed, g);
        bytes.assign(game.records.size() * RECORD_BYTES, 0);
        for (size_t i = 0; i < game.records.size(); ++i) pack_record(game.records[i], &bytes[i * RECORD_BYTES]);
        if (!write_all(fd, bytes)) {
            log << name << ": " << data_path << " cannot be written" << std::endl;
            status = 1;
            break;
        }
        ++progress.games;
        progress.positions += game.records.size();
        progress.plies += uint64_t(game.plies);
        ++progress.results[game.result];
        ++progress.endings[game.ending];
        progress.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!write_progress(progress_path, progress, error)) {
            log << name << ": " << error << std::endl;
            status = 1;
            break;
        }
    }
    close(fd);
    return status;
}
