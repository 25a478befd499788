// Self-play data and the loader of the fit's samples.
#include "tools/tune/tuning.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <unordered_set>

namespace {

// Lines the engine would print while the tools drive it go nowhere.
std::ostream& null_stream() {
    static std::ostream discard(nullptr);
    return discard;
}

// What the game loop needs of an engine, for either program's context: the
// same board records under the same names, and these few calls.
template <typename Context>
std::vector<const Move*> legal_moves(Context& ctx) {
    return ::legal_moves(ctx.position, ctx.storage, ctx.move_lists, ctx.keys);
}

template <typename Context>
void play(Context& ctx, const Move* move) {
    play_move(ctx.position, ctx.storage, ctx.move_lists, ctx.keys, word_of(*move), null_stream());
}

void start_position(EngineContext& ctx) { set_position(ctx, START_FEN); }
void start_position(StrongContext& ctx) {
    set_position(ctx.position, ctx.storage, ctx.keys, START_FEN, null_stream());
}

// A new game: the classic search clears its tables before every search on
// its own; the strong one keeps them, so a game starts from empty ones and
// depends on nothing played before it.
void new_game(EngineContext&) {}
void new_game(StrongContext& ctx) { strong_new_game(ctx); }

bool is_quiet(EngineContext& ctx) { return quiet_position(ctx); }
bool is_quiet(StrongContext& ctx) { return strong_quiet(ctx); }

// The move a search to the depth chooses (none found: the first legal one),
// and its score from the side to move's view.
const Move* search_move(EngineContext& ctx, int depth, const std::vector<const Move*>& legal, int32_t& score) {
    score = iterative_deepening(ctx, false, uint32_t(depth), 0);
    const Move* best = nullptr;
    if (!ctx.pv.root_results.empty()) best = first_move(ctx.pv.root_results.back());
    return best ? best : legal.front();
}
const Move* search_move(StrongContext& ctx, int depth, const std::vector<const Move*>& legal, int32_t& score) {
    StrongLimits limits;
    limits.depth = depth;
    const StrongResult result = strong_search(ctx, limits, false);
    score = result.score;
    return result.best ? result.best : legal.front();
}

// Bare kings, or a single knight or bishop beside them: nobody can mate.
bool insufficient_material(const Position& pos) {
    int minors = 0;
    for (int i = 0; i < pos.piece_count; ++i) {
        const Piece* p = pos.pieces[i];
        if (!p->square) continue;
        const int type = p->code & TYPE_MASK;
        if (type == KING) continue;
        if (type != KNIGHT && type != BISHOP) return false;
        ++minors;
    }
    return minors <= 1;
}

// A full FEN prefix: write_fen leaves the castling field empty when no
// castling is left, which other programs would not read.
std::string position_fen(const Position& pos) {
    std::string fen = write_fen(pos);
    if (!fen.empty() && fen.back() == ' ') fen += '-';
    return fen;
}

}  // namespace

std::string format_labelled(const LabelledPosition& position) {
    const char* result = position.result > 0.75f ? "1" : position.result < 0.25f ? "0" : "0.5";
    return position.fen + " | " + result;
}

bool parse_labelled(const std::string& line, LabelledPosition& position) {
    const size_t bar = line.rfind('|');
    if (bar == std::string::npos || bar == 0) return false;
    std::string result = line.substr(bar + 1);
    result.erase(0, result.find_first_not_of(" \t"));
    result.erase(result.find_last_not_of(" \t\r") + 1);
    if (result == "1" || result == "1.0") position.result = 1.0f;
    else if (result == "0.5" || result == "1/2") position.result = 0.5f;
    else if (result == "0" || result == "0.0") position.result = 0.0f;
    else return false;
    position.fen = line.substr(0, bar);
    position.fen.erase(position.fen.find_last_not_of(" \t") + 1);
    return !position.fen.empty();
}

bool quiet_position(EngineContext& ctx) {
    Position& pos = ctx.position;
    if (in_check(pos, ctx.move_lists)) return false;
    if (ctx.storage.ply + 8 >= PLY_CAPACITY) return false;
    SearchClock& clk = ctx.clock;
    clk.stop = 0;
    clk.report = 0;
    clk.budget_ms = 0;
    clk.start_ms = now_ms();
    const int32_t stand_pat = evaluate(pos, ctx.eval_params);
    // With the widest window the capture search returns more than its stand-pat
    // score exactly when some capture sequence improves on it.
    return quiescence(ctx, -MATE_SCORE, MATE_SCORE) == stand_pat;
}

namespace {

template <typename Context>
int random_opening(Context& ctx, std::mt19937_64& rng, const SelfPlayOptions& options) {
    // An opening that already ends the game (a random mate or stalemate) is
    // drawn again.
    const int span = options.max_random_plies - options.min_random_plies + 1;
    int plies = 0;
    for (bool opened = false; !opened;) {
        start_position(ctx);
        plies = options.min_random_plies + int(rng() % uint64_t(span > 0 ? span : 1));
        opened = true;
        for (int i = 0; i < plies; ++i) {
            const std::vector<const Move*> legal = legal_moves(ctx);
            if (legal.empty()) {
                opened = false;
                break;
            }
            play(ctx, legal[rng() % legal.size()]);
        }
        if (opened && legal_moves(ctx).empty()) opened = false;
    }
    return plies;
}

template <typename Context>
GameRecord play_game(Context& ctx, uint64_t seed, const SelfPlayOptions& options) {
    GameRecord game;
    std::mt19937_64 rng(seed);
    Position& pos = ctx.position;
    MoveStorage& st = ctx.storage;

    new_game(ctx);
    game.plies = random_opening(ctx, rng, options);

    std::unordered_set<uint64_t> seen;
    int reversible = 0;  // plies since the last capture or pawn move
    int white_ahead = 0, black_ahead = 0;
    for (;;) {
        const std::vector<const Move*> legal = legal_moves(ctx);
        const bool white_to_move = pos.side_to_move == WHITE;
        if (legal.empty()) {
            if (in_check(pos, ctx.move_lists)) {
                game.result = white_to_move ? 0.0f : 1.0f;
                game.ending = "mate";
            } else {
                game.ending = "stalemate";
            }
            break;
        }
        if (reversible >= 100) { game.ending = "fifty moves"; break; }
        if (is_repetition(st)) { game.ending = "repetition"; break; }
        if (insufficient_material(pos)) { game.ending = "material"; break; }
        if (game.plies >= options.max_plies) { game.ending = "length"; break; }

        if (game.plies >= options.skip_plies && seen.insert(current_record(st).key).second &&
            is_quiet(ctx))
            game.positions.push_back(LabelledPosition{position_fen(pos), 0.5f});

        int32_t score = 0;
        const Move* best = search_move(ctx, options.depth, legal, score);

        const int32_t white_score = white_to_move ? score : -score;
        white_ahead = white_score >= options.adjudicate_cp ? white_ahead + 1 : 0;
        black_ahead = white_score <= -options.adjudicate_cp ? black_ahead + 1 : 0;
        if (white_ahead >= options.adjudicate_plies || black_ahead >= options.adjudicate_plies) {
            game.result = white_ahead ? 1.0f : 0.0f;
            game.ending = "adjudicated";
            break;
        }

        const Piece* mover = pos.board[square_index(*best->from)].piece;
        const bool resets = (mover && (mover->code & TYPE_MASK) == PAWN) ||
                            pos.board[square_index(*best->to)].piece != nullptr;
        reversible = resets ? 0 : reversible + 1;
        play(ctx, best);
        ++game.plies;
    }
    for (LabelledPosition& p : game.positions) p.result = game.result;
    return game;
}

}  // namespace

namespace {

// Runs play(ctx) with the engine's own output silenced.
template <typename Context, typename Play>
auto silently(Context& ctx, Play play) {
    std::ostream* saved_out = ctx.out;
    ctx.out = &null_stream();
    auto result = play(ctx);
    ctx.out = saved_out;
    return result;
}

}  // namespace

int play_random_opening(EngineContext& ctx, std::mt19937_64& rng, const SelfPlayOptions& options) {
    return silently(ctx, [&](EngineContext& c) { return random_opening(c, rng, options); });
}

GameRecord play_selfplay_game(EngineContext& ctx, uint64_t seed, const SelfPlayOptions& options) {
    return silently(ctx, [&](EngineContext& c) { return play_game(c, seed, options); });
}

GameRecord play_strong_game(StrongContext& ctx, uint64_t seed, const SelfPlayOptions& options) {
    return silently(ctx, [&](StrongContext& c) { return play_game(c, seed, options); });
}

std::string opening_fen(EngineContext& ctx, uint64_t seed, const SelfPlayOptions& options) {
    std::mt19937_64 rng(seed);
    play_random_opening(ctx, rng, options);
    return position_fen(ctx.position);
}

namespace {

// A data file's position on ctx's board; false when it cannot be played.
bool load_position(EngineContext& ctx, const std::string& fen) {
    set_position(ctx, fen);
    return playable_position(ctx);
}
bool load_position(StrongContext& ctx, const std::string& fen) {
    std::ostringstream reader;
    set_position(ctx.position, ctx.storage, ctx.keys, fen, reader);
    return reader.str().empty() && playable_position(ctx.position, ctx.move_lists);
}

// Calls keep(result) with the board set for every quiet, playable position
// of the file, counting what it skips; keep says whether its exact score
// matched. False when the file cannot be read or any score did not match.
template <typename Context, typename Keep>
bool read_data(const std::string& file_name, Context& ctx, LoadStats& stats, std::ostream& log, Keep keep) {
    std::ifstream in(file_name);
    if (!in) {
        log << "cannot read " << file_name << std::endl;
        return false;
    }
    std::ostream* saved_out = ctx.out;
    ctx.out = &null_stream();
    std::string line;
    LabelledPosition labelled;
    uint64_t mismatches = 0;
    while (std::getline(in, line)) {
        ++stats.lines;
        if (!parse_labelled(line, labelled)) {
            ++stats.unreadable;
            continue;
        }
        if (!load_position(ctx, labelled.fen)) {
            ++stats.unplayable;
            continue;
        }
        if (!is_quiet(ctx)) {
            ++stats.not_quiet;
            continue;
        }
        if (!keep(labelled.result)) ++mismatches;
        ++stats.kept;
    }
    ctx.out = saved_out;
    if (mismatches) {
        log << "error: the samples' scores differ from the evaluation on " << mismatches << " positions" << std::endl;
        return false;
    }
    return true;
}

}  // namespace

bool load_samples(const std::string& file_name, EngineContext& ctx, const EvalParams& params, TuneSet& set,
                  LoadStats& stats, std::ostream& log) {
    ctx.eval_params = params;
    std::vector<int32_t> values(static_cast<size_t>(term_count()));
    params_to_terms(params, values.data());
    EvalTrace trace;
    return read_data(file_name, ctx, stats, log, [&](float result) {
        const int32_t score = evaluate(ctx.position, params, trace);
        add_sample(set, trace, params, result);
        const int32_t white_view = ctx.position.side_to_move == BLACK ? -score : score;
        return sample_score(set, set.samples.back(), values.data()) == white_view;
    });
}

bool load_strong_samples(const std::string& file_name, StrongContext& ctx, StrongTuneSet& set, LoadStats& stats,
                         std::ostream& log) {
    auto trace = std::make_unique<StrongEvalTrace>();
    return read_data(file_name, ctx, stats, log, [&](float result) {
        const int32_t score = strong_evaluate(ctx.position, ctx.strong_params, *trace);
        add_strong_sample(set, *trace, result);
        const int64_t white_view = ctx.position.side_to_move == BLACK ? -int64_t(score) : score;
        return strong_sample_score(set, set.samples.back(), ctx.strong_params) == white_view;
    });
}
