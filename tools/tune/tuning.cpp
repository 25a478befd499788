// Self-play data, the compact store and the logistic-error fit.
#include "tools/tune/tuning.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <unordered_set>

namespace {

// Lines the engine would print while the tools drive it go nowhere.
std::ostream& null_stream() {
    static std::ostream discard(nullptr);
    return discard;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

int32_t clamp_value(double v, int32_t low) {
    const double r = std::round(v);
    if (r > PARAM_LIMIT) return PARAM_LIMIT;
    if (r < low) return low;
    return int32_t(r);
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

bool load_samples(const std::string& file_name, EngineContext& ctx, const EvalParams& params,
                  std::vector<TuneSample>& samples, LoadStats& stats, std::ostream& log) {
    std::ifstream in(file_name);
    if (!in) {
        log << "cannot read " << file_name << std::endl;
        return false;
    }
    std::ostream* saved_out = ctx.out;
    ctx.out = &null_stream();
    ctx.eval_params = params;
    // The values the weighted-sum form is checked with: the same for every line.
    int32_t values[TERM_COUNT];
    params_to_terms(ctx.eval_params, values);
    std::string line;
    LabelledPosition labelled;
    uint64_t mismatches = 0;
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
        TuneSample sample;
        if (!eval_terms(ctx.position, ctx.eval_params, sample.terms)) {
            ++stats.unplayable;
            continue;
        }
        sample.result = labelled.result;
        // The weighted-sum form stands in for evaluate during the fit, so
        // every position checks it against evaluate itself on the way in.
        const int32_t score = evaluate(ctx.position, ctx.eval_params);
        const int32_t white_view = ctx.position.side_to_move == BLACK ? -score : score;
        if (evaluate_terms(sample.terms, values) != white_view) ++mismatches;
        samples.push_back(sample);
        ++stats.kept;
    }
    ctx.out = saved_out;
    if (mismatches) {
        log << "error: the weighted-sum form differs from evaluate on " << mismatches << " positions"
            << std::endl;
        return false;
    }
    return true;
}

bool held_out(size_t i) { return (i / 256) % 10 == 9; }

double win_probability(double score, double scale) {
    return 1.0 / (1.0 + std::pow(10.0, -scale * score / 400.0));
}

namespace {

double error_of(const std::vector<TuneSample>& samples, const int32_t* values, double scale,
                int holdout) {
    // holdout: -1 every sample, 0 the fitted ones, 1 the held-out ones
    double sum = 0;
    uint64_t n = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const bool held = held_out(i);
        if (holdout == 0 && held) continue;
        if (holdout == 1 && !held) continue;
        const double p = win_probability(evaluate_terms(samples[i].terms, values), scale);
        const double d = samples[i].result - p;
        sum += d * d;
        ++n;
    }
    return n ? sum / double(n) : 0;
}

void refresh_all(std::vector<TuneSample>& samples, const EvalParams& params) {
    for (TuneSample& s : samples) refresh_terms(s.terms, params);
}

}  // namespace

double mean_error(const std::vector<TuneSample>& samples, const int32_t* values, double scale) {
    return error_of(samples, values, scale, -1);
}

double fit_scale(const std::vector<TuneSample>& samples, const int32_t* values) {
    // Golden-section search: the error is unimodal in the scale.
    double a = 0.05, b = 5.0;
    const double g = (std::sqrt(5.0) - 1) / 2;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = mean_error(samples, values, c), fd = mean_error(samples, values, d);
    for (int i = 0; i < 40; ++i) {
        if (fc < fd) {
            b = d, d = c, fd = fc;
            c = b - g * (b - a);
            fc = mean_error(samples, values, c);
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a);
            fd = mean_error(samples, values, d);
        }
    }
    return (a + b) / 2;
}

TuneReport tune(std::vector<TuneSample>& samples, EvalParams& params, const TuneOptions& options,
                std::ostream& log) {
    const auto start = std::chrono::steady_clock::now();
    TuneReport report;
    refresh_all(samples, params);
    std::vector<int32_t> values(TERM_COUNT);
    params_to_terms(params, values.data());

    report.scale = fit_scale(samples, values.data());
    const double K = report.scale;
    report.error_before = error_of(samples, values.data(), K, 0);
    report.holdout_before = error_of(samples, values.data(), K, 1);
    log << std::fixed << std::setprecision(6) << "scale " << std::setprecision(4) << K
        << " (fitted, then fixed)  error " << std::setprecision(6) << report.error_before << "  held out "
        << report.holdout_before << "  (" << std::setprecision(1) << seconds_since(start) << " s)"
        << std::endl;

    // Values seen in too few positions would only learn those positions' noise.
    std::vector<uint64_t> seen(TERM_COUNT, 0);
    uint64_t fitted = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (held_out(i)) continue;
        ++fitted;
        const EvalTerms& t = samples[i].terms;
        for (int k = 0; k < t.piece_count; ++k) {
            const int cell = t.pieces[k] & 0x1ff;
            if (cell / 64 < 5) seen[TERM_MATERIAL + cell / 64] += 1;
            seen[TERM_MG + cell] += 1;
            seen[TERM_EG + cell] += 1;
        }
        for (int s = 0; s < STRUCTURE_TERMS; ++s)
            if (t.structure[s]) seen[TERM_DOUBLED + s] += 1;
    }
    const double threshold = std::max(20.0, options.min_share * double(fitted));
    std::vector<char> active(TERM_COUNT);
    int active_count = 0;
    for (int i = 0; i < TERM_COUNT; ++i) {
        const bool table = i >= TERM_MG && i < TERM_DOUBLED;
        active_count += active[i] = double(seen[i]) >= threshold && (options.fit_tables || !table);
    }
    log << "fitting " << active_count << " of " << TERM_COUNT << " linear values over " << fitted
        << " positions (" << (samples.size() - fitted) << " held out)" << std::endl;

    std::vector<double> theta(values.begin(), values.end()), m(TERM_COUNT, 0), v(TERM_COUNT, 0),
        grad(TERM_COUNT);
    const double b1 = 0.9, b2 = 0.999;
    const double dscale = K * std::log(10.0) / 400.0;
    std::vector<int32_t> best = values;
    int32_t best_proximity = params.close_to_enemy_king_bonus;
    double best_error = samples.size() > fitted ? report.holdout_before : report.error_before;
    int step_count = 0;

    for (int round = 0; round < options.rounds; ++round) {
        const double rate = options.rate / double(1 + round);
        for (int pass = 1; pass <= options.passes; ++pass) {
            std::fill(grad.begin(), grad.end(), 0.0);
            double err = 0, held_err = 0;
            for (size_t i = 0; i < samples.size(); ++i) {
                const EvalTerms& t = samples[i].terms;
                const double phase = t.phase;
                double material = 0, mg = 0, eg = 0, structure = 0;
                for (int k = 0; k < t.piece_count; ++k) {
                    const int cell = t.pieces[k] & 0x1ff;
                    const double sign = (t.pieces[k] & EvalTerms::PIECE_IS_BLACK) ? -1.0 : 1.0;
                    if (cell / 64 < 5) material += sign * theta[TERM_MATERIAL + cell / 64];
                    mg += sign * theta[TERM_MG + cell];
                    eg += sign * theta[TERM_EG + cell];
                }
                for (int s = 0; s < STRUCTURE_TERMS; ++s) structure += t.structure[s] * theta[TERM_DOUBLED + s];
                const double score = material + phase * (mg + t.proximity) + (1 - phase) * eg + structure;
                const double p = win_probability(score, K);
                const double diff = p - samples[i].result;
                if (held_out(i)) {
                    held_err += diff * diff;
                    continue;
                }
                err += diff * diff;
                const double d = 2 * diff * p * (1 - p) * dscale;
                for (int k = 0; k < t.piece_count; ++k) {
                    const int cell = t.pieces[k] & 0x1ff;
                    const double sd = (t.pieces[k] & EvalTerms::PIECE_IS_BLACK) ? -d : d;
                    if (cell / 64 < 5) grad[TERM_MATERIAL + cell / 64] += sd;
                    grad[TERM_MG + cell] += sd * phase;
                    grad[TERM_EG + cell] += sd * (1 - phase);
                }
                for (int s = 0; s < STRUCTURE_TERMS; ++s)
                    if (t.structure[s]) grad[TERM_DOUBLED + s] += d * t.structure[s];
            }
            // Adam: a step of about `rate` centipawns per value, whatever the
            // scale of its gradient.
            ++step_count;
            const double c1 = 1 - std::pow(b1, step_count), c2 = 1 - std::pow(b2, step_count);
            for (int i = 0; i < TERM_COUNT; ++i) {
                if (!active[i]) continue;
                const double g = grad[i] / double(fitted);
                m[i] = b1 * m[i] + (1 - b1) * g;
                v[i] = b2 * v[i] + (1 - b2) * g * g;
                theta[i] -= rate * (m[i] / c1) / (std::sqrt(v[i] / c2) + 1e-12);
            }
            ++report.passes;
            if (pass % options.report_every == 0 || pass == options.passes)
                log << "round " << round + 1 << " pass " << pass << "  error " << std::setprecision(6)
                    << err / double(fitted) << "  held out "
                    << held_err / double(std::max<size_t>(1, samples.size() - fitted)) << "  (" << std::setprecision(1) << seconds_since(start) << " s)"
                    << std::endl;
        }

        // Whole numbers within the file's range; material stays positive so
        // that the phase keeps its meaning.
        for (int i = 0; i < TERM_COUNT; ++i)
            values[i] = clamp_value(theta[i], i < TERM_MG ? 1 : -PARAM_LIMIT);
        terms_to_params(values.data(), params);
        // The phase (from the new material) and the proximity are not linear:
        // recompute them, then search the proximity scale directly.
        refresh_all(samples, params);
        double err = error_of(samples, values.data(), K, 0);
        for (int step : {8, 4, 2, 1}) {
            for (bool improved = true; improved;) {
                improved = false;
                for (int dir : {1, -1}) {
                    const int32_t old = params.close_to_enemy_king_bonus;
                    const int32_t trial = old + dir * step;
                    if (trial > PARAM_LIMIT || trial < -PARAM_LIMIT) continue;
                    params.close_to_enemy_king_bonus = trial;
                    params.build_derived_tables();
                    refresh_all(samples, params);
                    const double e = error_of(samples, values.data(), K, 0);
                    if (e < err) {
                        err = e;
                        improved = true;
                        break;
                    }
                    params.close_to_enemy_king_bonus = old;
                    params.build_derived_tables();
                    refresh_all(samples, params);
                }
            }
        }
        // Rounds are judged on the held-out positions when there are any: the
        // fitted ones keep improving long after the fit has begun to learn
        // its games by heart.
        const double held = error_of(samples, values.data(), K, 1);
        const double judged = samples.size() > fitted ? held : err;
        log << "round " << round + 1 << " exact error " << std::setprecision(6) << err << "  held out "
            << held << "  close_to_enemy_king_bonus " << params.close_to_enemy_king_bonus << "  ("
            << std::setprecision(1) << seconds_since(start) << " s)" << std::endl;
        if (judged < best_error) {
            best_error = judged;
            best = values;
            best_proximity = params.close_to_enemy_king_bonus;
        }
        // The next round starts from the whole numbers it will be judged by.
        for (int i = 0; i < TERM_COUNT; ++i) theta[i] = values[i];
    }

    terms_to_params(best.data(), params);
    params.close_to_enemy_king_bonus = best_proximity;
    params.build_derived_tables();
    refresh_all(samples, params);
    report.error_after = error_of(samples, best.data(), K, 0);
    report.holdout_after = error_of(samples, best.data(), K, 1);
    report.seconds = seconds_since(start);
    return report;
}
