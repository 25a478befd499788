// corvane-strong's search from the root: the search under way set up for
// every thread, iterative deepening with aspiration windows on each, the
// root's lines and their reports, the tablebases' say at the root, and the
// answer (a weaker level's choice among the lines).
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "strong/engine.h"
#include "strong/level.h"
#include "strong/makemove.h"
#include "strong/search.h"
#include "strong/search_params.h"
#include "strong/tablebase.h"
#include "strong/tt.h"

namespace strong {

namespace {

void report_line(Worker& w, int depth, int multipv, const RootLine& line, ScoreBound bound) {
    const SearchState& run = *w.run;
    const Shared& sh = w.engine->shared;
    Info info;
    info.depth = depth;
    info.seldepth = std::max(w.seldepth, depth);
    info.multipv = w.engine->options.multipv > 1 ? multipv : 0;  // the rank is shown only with several lines
    // A root in the tables shows their result until the search proves a
    // mate or reaches a table position itself.
    info.score = run.root_in_tables && !is_decisive_score(line.score) ? run.root_score : line.score;
    info.root_ply = w.root_ply;
    info.bound = bound;
    info.nodes = total_nodes(w);
    info.time_ms = time_elapsed(run.time);
    info.hashfull = tt_hashfull(sh.table);
    info.tbhits = tb_probe_men(sh.tb) ? int64_t(total_tb_hits(w)) : -1;
    info.moves = &line.moves;
    info.show_wdl = w.engine->options.show_wdl;
    info.wdl = w.engine->options.show_wdl ? wdl_chances(info.score, wdl_material(w.engine->game.position)) : Wdl{0, 0, 0};
    run.reporter.line(run.reporter.state, info);
}

RootLine root_line(const Worker& w, int32_t score) {
    RootLine line;
    line.score = score;
    line.moves.assign(&w.pv[0][0], &w.pv[0][0] + w.pv_length[0]);
    return line;
}

// The root search at one depth, its window widened until the score falls
// inside it. A long search tells the GUI of each score outside the window,
// with the line that gave it (on a fail low, none did: the last one).
int32_t aspiration(Worker& w, int depth, int32_t previous, int multipv, const RootLine& last) {
    const SearchState& run = *w.run;
    int32_t delta = SP_ASPIRATION_WINDOW;
    int32_t alpha = -INFINITE_SCORE, beta = INFINITE_SCORE;
    if (run.features.aspiration && depth >= SP_ASPIRATION_DEPTH && !is_decisive_score(previous)) {
        alpha = std::max(previous - delta, -INFINITE_SCORE);
        beta = std::min(previous + delta, INFINITE_SCORE);
    }
    for (;;) {
        const int32_t score = search_node(w, depth, alpha, beta, 0, true, false);
        if (stopped(run)) return score;
        const bool outside = score <= alpha || score >= beta;
        if (outside && w.index == 0 && run.report && time_elapsed(run.time) >= w.engine->options.progress_after_ms) {
            RootLine line = score >= beta && w.pv_length[0] > 0 ? root_line(w, score) : last;
            line.score = score;
            if (!line.moves.empty()) report_line(w, depth, multipv, line, score >= beta ? SCORE_LOWER : SCORE_UPPER);
        }
        if (score <= alpha) {
            beta = (alpha + beta) / 2;
            alpha = std::max(score - delta, -INFINITE_SCORE);
        } else if (score >= beta) {
            beta = std::min(score + delta, INFINITE_SCORE);
        } else {
            return score;
        }
        delta += delta;
        if (delta > SP_ASPIRATION_MAX) alpha = -INFINITE_SCORE, beta = INFINITE_SCORE;
    }
}

// The mate the score announces, in moves (0: none).
int mate_moves(int32_t score, uint32_t root_ply) {
    if (!is_mate_score(score)) return 0;
    const int32_t plies = MATE_SCORE - std::abs(score) - int32_t(root_ply);
    return (plies + 1) / 2;
}

// A line cut short by the table still has an expected reply for pondering:
// the table's move after the answer, when it is legal there.
const Move* table_reply(Worker& w, const Move* best) {
    if (!do_move(w, best, 0, DO_UNRECORDED)) return nullptr;
    const Shared& sh = w.engine->shared;
    TableHit hit;
    const Move* reply = nullptr;
    if (tt_probe(sh.table, current_record(w.storage).key, w.storage.ply, hit)) {
        const Move* candidate = move_at(sh.move_lists, hit.move);
        for (const Move* m : legal_moves(w.position, w.storage, sh.move_lists, sh.keys))
            if (m == candidate) reply = m;
    }
    undo_move(w, best);
    return reply;
}

// A thread's board for a new search: the game as the interface set it.
// Its counts are set to zero by the main thread before any thread starts
// (the others read them from the first node on); the rest each thread does
// on its own, so that a search's start does not grow with the threads.
void prepare(Worker& w) {
    load_game(w, w.engine->game);
    w.seldepth = 0;
    for (auto& killers : w.heuristics.killers) killers[0] = killers[1] = nullptr;
    forget_moves(w);
}

// Iterative deepening on one thread. The main thread (index 0) finds and
// reports `wanted` lines a depth and keeps to the clock; a helper searches
// one line a depth until the stop.
Result deepen(Worker& w, int max_depth, size_t shown, size_t wanted, std::vector<RootLine>& lines,
              size_t& lines_found) {
    SearchState& run = *w.run;
    const bool main = w.index == 0;
    Result result;
    int32_t mate_seen = 0;  // the best line's mate score of the last iterations
    int mate_repeats = 0;   // how many of them in a row gave it
    const Move* last_best = nullptr;
    int settled = 0;  // iterations in a row that kept the best move, after the first
    for (int depth = 1; depth <= max_depth; ++depth) {
        w.iteration_depth = depth;
        w.seldepth = 0;
        w.root_excluded.clear();
        w.root_nodes.clear();
        std::vector<RootLine>& found = w.found;
        found.clear();
        for (size_t k = 0; k < wanted; ++k) {
            const int32_t score = aspiration(w, depth, lines[k].score, int(k + 1), lines[k]);
            if (w.pv_length[0] == 0) break;  // no root move left to search
            // An interrupted first line still names a move when its root
            // found one: a root move becomes the best only once searched whole.
            // Not with several lines: the root's table move is then the last
            // line's of the depth before, searched first, and an interrupted
            // first line would answer with it (a mate in one was seen
            // answered with a king move); the depth before stands.
            if (k == 0 && (wanted == 1 || !stopped(run) || !result.best)) {
                result.best = w.pv[0][0];
                result.line.assign(&w.pv[0][0], &w.pv[0][0] + w.pv_length[0]);
                if (!stopped(run)) result.score = score, result.depth = depth;
            }
            if (stopped(run)) break;
            found.push_back(root_line(w, score));
            w.root_excluded.push_back(w.pv[0][0]);
        }
        if (stopped(run)) break;
        if (found.empty()) break;  // no legal move at the root
        // A later line may outscore an earlier one (their searches differ);
        // the GUI shows them best first, and the best is the answer.
        std::stable_sort(found.begin(), found.end(),
                         [](const RootLine& a, const RootLine& b) { return a.score > b.score; });
        for (size_t k = 0; k < found.size(); ++k) lines[k] = found[k];
        lines_found = found.size();
        result.best = found[0].moves[0];
        result.line = found[0].moves;
        result.score = found[0].score;
        if (!main) continue;
        if (run.report)
            for (size_t k = 0; k < found.size() && k < shown; ++k)
                report_line(w, depth, int(k + 1), found[k], SCORE_EXACT);
        const int mate = mate_moves(result.score, w.root_ply);
        if (run.mate && result.score > 0 && mate && mate <= run.mate) break;
        // A settled mate: deeper iterations would repeat it. "go mate N"
        // proves its own way, to the depth that covers a mate in N, and
        // "go depth N" gets the depth it asked for (the bench among them).
        // With several lines shown, the others still deepen for the analyst.
        mate_repeats = is_mate_score(result.score) && result.score == mate_seen ? mate_repeats + 1 : 1;
        mate_seen = is_mate_score(result.score) ? result.score : 0;
        if (!run.mate && !run.depth_limit && shown == 1 && mate_seen) {
            const int plies = MATE_SCORE - std::abs(mate_seen) - int(w.root_ply);
            if (depth >= 2 * plies + SP_MATE_DEPTH_MARGIN || mate_repeats >= SP_MATE_REPEATS) break;
        }
        // "ponderhit" may have given a clock to a search that began without one.
        settled = result.best == last_best ? settled + 1 : 0;
        last_best = result.best;
        uint64_t root_total = 0, on_best = 0;
        for (const auto& entry : w.root_nodes) {
            root_total += entry.second;
            if (entry.first == result.best) on_best += entry.second;
        }
        if (!time_next_iteration(run.time, run.features.time_scaling, depth, root_total, on_best, settled)) break;
    }
    return result;
}

// A root in the tables: only the moves that keep its result (the best rank
// by distance to zeroing) are searched, so that a win is converted within the
// fifty-move rule and a draw never lost, however the search scores them.
void keep_table_result(SearchState& run, Worker& main) {
    const Engine& engine = *main.engine;
    const Shared& sh = engine.shared;
    const int tb_men = tb_probe_men(sh.tb);
    if (!tb_men || __builtin_popcountll(main.position.own_occupancy | main.position.opponent_occupancy) > tb_men) return;
    std::vector<TbRankedMove> ranked;
    if (!tb_rank_root(main.position, main.storage, sh.move_lists, sh.keys, sh.tb.rule50,
                      reversible_plies(engine.game, main.storage), ranked))
        return;
    main.tb_hits.store(main.tb_hits.load(std::memory_order_relaxed) + ranked.size(), std::memory_order_relaxed);
    const std::vector<const Move*>& allowed = run.root_moves;
    int32_t top = INT32_MIN;
    for (const TbRankedMove& r : ranked)
        if (allowed.empty() || std::find(allowed.begin(), allowed.end(), r.move) != allowed.end()) top = std::max(top, r.rank);
    if (top == INT32_MIN) return;
    std::vector<const Move*> kept;
    for (const TbRankedMove& r : ranked)
        if (r.rank == top && (allowed.empty() || std::find(allowed.begin(), allowed.end(), r.move) != allowed.end()))
            kept.push_back(r.move);
    run.root_moves = kept;
    run.root_in_tables = true;
    // Without the fifty-move rule a cursed win counts as a win.
    const int32_t win_rank = sh.tb.rule50 ? TB_RANK_WIN : 1;
    run.root_score = top >= win_rank    ? TB_WIN_SCORE - int32_t(main.root_ply)
                     : top <= -win_rank ? -TB_WIN_SCORE + int32_t(main.root_ply)
                     : top > 0          ? 1
                     : top < 0          ? -1
                                        : 0;
}


// A helper's search: one line a depth until the stop.
void run_helper(Worker& w) {
    prepare(w);
    w.lines.resize(1);
    w.lines[0].score = 0;
    size_t found = 0;
    deepen(w, w.run->max_depth, 1, 1, w.lines, found);
    w.shared_nodes.store(w.nodes, std::memory_order_relaxed);
}

// The search under way, as this go and the engine's options make it.
void start_run(SearchState& run, Engine& engine, const Limits& limits, bool report, bool weaker,
               const StrengthLevel& level) {
    const Options& options = engine.options;
    run.features = limits.mate ? proof_features(options.features) : options.features;
    time_start(run.time, limits, engine.game.position.side_to_move, options.move_overhead_ms, engine.io.timer);
    run.node_limit = limits.nodes;
    // A weaker level: fewer nodes, and several lines to choose its move from,
    // on one thread, so that its strength does not depend on the machine.
    if (weaker) run.node_limit = limits.nodes ? std::min(limits.nodes, level.nodes) : level.nodes;
    // The levels were calibrated with the hand-written evaluation, against
    // Stockfish's levels (docs/levels.md): they keep it, and with it their
    // measured strength.
    if (weaker) run.features.nnue = false;
    run.mate = limits.mate;
    run.depth_limit = limits.depth;
    run.root_moves = limits.searchmoves;
    run.searching_threads = weaker ? 1 : int(engine.pool.workers.size());
    run.stop.store(false);
    run.report = report && engine.io.reporter.line;
    run.input_stop = run.quit = false;
    run.poll = engine.io.poll;
    run.reporter = engine.io.reporter;
    run.out = engine.io.out;
    run.root_in_tables = false;
    run.root_score = 0;
    for (auto& w : engine.pool.workers) {
        w->run = &run;
        w->nodes = 0;
        w->shared_nodes.store(0, std::memory_order_relaxed);
        w->tb_hits.store(0, std::memory_order_relaxed);
    }
}

void end_run(Engine& engine) {
    for (auto& w : engine.pool.workers) w->run = nullptr;
}

}  // namespace

Result go(Engine& engine, const Limits& limits, bool report) {
    const bool weaker = engine.options.limit_elo > 0 && !limits.mate;
    const StrengthLevel level = strength_level(engine.options.limit_elo);
    SearchState run;
    start_run(run, engine, limits, report, weaker, level);
    if (run.features.keep_table)
        tt_new_search(engine.shared.table);
    else
        tt_clear(engine.shared.table);
    Worker& main = *engine.pool.workers[0];
    prepare(main);
    if (!limits.mate) keep_table_result(run, main);

    const int room = int(PLY_CAPACITY) - 2 - int(main.root_ply) - SP_PLY_ROOM;
    const int mate_depth = limits.mate ? 2 * limits.mate - 1 : MAX_PLY - 1;
    run.max_depth = std::min({limits.depth > 0 ? limits.depth : MAX_PLY - 1, MAX_PLY - 1, mate_depth, room});
    const size_t shown = size_t(std::max(engine.options.multipv, 1));
    const size_t wanted = weaker ? std::max(shown, size_t(STRENGTH_LINES)) : shown;

    pool_start(engine.pool, run.searching_threads, run_helper);
    // Each line's last score and moves, best first: the next depth's windows
    // and the lines a fail low falls back on.
    std::vector<RootLine>& lines = main.lines;
    lines.assign(wanted, RootLine{});
    size_t lines_found = 0;
    Result result = deepen(main, run.max_depth, shown, wanted, lines, lines_found);
    const bool cut_short = stopped(run);
    result.interrupted = cut_short;
    stop_all(run);
    pool_wait(engine.pool);
    main.shared_nodes.store(main.nodes, std::memory_order_relaxed);

    // A search cut short still tells its nodes and time with its answer.
    if (run.report && cut_short && result.best) {
        RootLine best;
        best.score = result.score;
        best.moves = result.line;
        report_line(main, std::max(result.depth, 1), 1, best, SCORE_EXACT);
    }
    if (weaker && lines_found > 1) {
        std::vector<int32_t> scores;
        for (size_t k = 0; k < lines_found; ++k) scores.push_back(lines[k].score);
        const RootLine& chosen = lines[choose_line(scores, level, engine.rng)];
        result.best = chosen.moves[0];
        result.line = chosen.moves;
        result.score = chosen.score;
    }
    result.ponder = result.line.size() > 1 ? result.line[1] : nullptr;
    if (result.best && !result.ponder) result.ponder = table_reply(main, result.best);
    result.input_stop = run.input_stop;
    result.quit = run.quit;
    end_run(engine);
    return result;
}

bool is_quiet(Engine& engine) {
    if (in_check(engine.game.position, engine.shared.move_lists)) return false;
    if (engine.game.storage.ply + 8 >= PLY_CAPACITY) return false;
    // With the widest window the capture search returns more than standing
    // pat exactly when some capture improves on it; the table's bounds and
    // the correction history, from other searches, must not answer for it.
    SearchState run;
    Limits none;
    start_run(run, engine, none, false, true, StrengthLevel{});
    run.features.table_in_captures = run.features.correction = false;
    Worker& w = *engine.pool.workers[0];
    prepare(w);
    const int32_t stand_pat = evaluate(w);
    const bool quiet = capture_search(w, -INFINITE_SCORE, INFINITE_SCORE, 0) == stand_pat;
    end_run(engine);
    return quiet;
}

uint64_t searched_tb_hits(const Engine& engine) {
    uint64_t sum = 0;
    for (const auto& w : engine.pool.workers) sum += w->tb_hits.load(std::memory_order_relaxed);
    return sum;
}

uint64_t searched_nodes(const Engine& engine) {
    uint64_t sum = 0;
    for (const auto& w : engine.pool.workers) sum += w->nodes;
    return sum;
}

}  // namespace strong
