// Self-play data and the loader of the fit's samples.
#include "tools/tune/tuning.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <unordered_set>

namespace {

// Lines the engine would print while the tools drive it go nowhere.
std::ostream& null_stream() {
    static std::ostream discard(nullptr);
    return discard;
}

std::vector<const Move*> legal_moves(EngineContext& ctx) {
    return ::legal_moves(ctx.position, ctx.storage, ctx.move_lists, ctx.keys);
}

void play(EngineContext& ctx, const Move* move) {
    play_move(ctx.position, ctx.storage, ctx.move_lists, ctx.keys, word_of(*move), null_stream());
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

int play_random_opening(EngineContext& ctx, std::mt19937_64& rng, const SelfPlayOptions& options) {
    std::ostream* saved_out = ctx.out;
    ctx.out = &null_stream();
    // An opening that already ends the game (a random mate or stalemate) is
    // drawn again.
    const int span = options.max_random_plies - options.min_random_plies + 1;
    int plies = 0;
    for (bool opened = false; !opened;) {
        set_position(ctx, START_FEN);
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
    ctx.out = saved_out;
    return plies;
}

std::string opening_fen(EngineContext& ctx, uint64_t seed, const SelfPlayOptions& options) {
    std::mt19937_64 rng(seed);
    play_random_opening(ctx, rng, options);
    return position_fen(ctx.position);
}

GameRecord play_selfplay_game(EngineContext& ctx, uint64_t seed, const SelfPlayOptions& options) {
    GameRecord game;
    std::mt19937_64 rng(seed);
    std::ostream* saved_out = ctx.out;
    ctx.out = &null_stream();
    Position& pos = ctx.position;
    MoveStorage& st = ctx.storage;

    game.plies = play_random_opening(ctx, rng, options);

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
            quiet_position(ctx))
            game.positions.push_back(LabelledPosition{position_fen(pos), 0.5f});

        const int32_t score = iterative_deepening(ctx, false, uint32_t(options.depth), 0);
        const Move* best = nullptr;
        if (!ctx.pv.root_results.empty()) best = first_move(ctx.pv.root_results.back());
        if (!best) best = legal.front();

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
    ctx.out = saved_out;
    return game;
}

bool load_samples(const std::string& file_name, EngineContext& ctx, const EvalParams& params, TuneSet& set,
                  LoadStats& stats, std::ostream& log) {
    std::ifstream in(file_name);
    if (!in) {
        log << "cannot read " << file_name << std::endl;
        return false;
    }
    std::ostream* saved_out = ctx.out;
    ctx.out = &null_stream();
    ctx.eval_params = params;
    std::vector<int32_t> values(static_cast<size_t>(term_count()));
    params_to_terms(params, values.data());
    std::string line;
    LabelledPosition labelled;
    uint64_t mismatches = 0;
    EvalTrace trace;
    while (std::getline(in, line)) {
        ++stats.lines;
        if (!parse_labelled(line, labelled)) {
            ++stats.unreadable;
            continue;
        }
        set_position(ctx, labelled.fen);
        if (!playable_position(ctx)) {
            ++stats.unplayable;
            continue;
        }
        if (!quiet_position(ctx)) {
            ++stats.not_quiet;
            continue;
        }
        const int32_t score = evaluate(ctx.position, params, trace);
        add_sample(set, trace, params, labelled.result);
        const int32_t white_view = ctx.position.side_to_move == BLACK ? -score : score;
        if (sample_score(set, set.samples.back(), values.data()) != white_view) ++mismatches;
        ++stats.kept;
    }
    ctx.out = saved_out;
    if (mismatches) {
        log << "error: the samples' scores differ from evaluate on " << mismatches << " positions" << std::endl;
        return false;
    }
    return true;
}
