// The parts of corvane-strong's search that can be switched off, and the
// parser of the hidden "With" and "Without" options that switch them.
#pragma once

#include <string>

namespace strong {

// Each part of the search earns its place by games against the build without
// it; these switches make that build (the hidden options "Without" and "With"
// turn parts off and on for a match, see strong/options.cpp). A part that did not
// gain stays off.
struct Features {
    bool aspiration = true;       // aspiration windows around the last score
    bool keep_table = true;       // the table carried from move to move (off: emptied each search)
    bool null_move = true;
    bool reductions = true;       // late-move reductions
    bool pruning = true;          // reverse futility, futility and late-move pruning
    bool see = true;              // exchange evaluation in ordering and the capture search
    bool check_extension = false; // a node in check searched a ply deeper: no gain in 200 games
    bool heuristics = true;       // killers, counter-moves and history in the order
    // Static evaluation rising over two plies (improving) loosens the
    // reverse futility margin, doubles the late-move pruning count and
    // spares a ply of reduction; without it every node counts as not
    // improving.
    bool improving = true;
    // A quiet move's history (and continuation histories) in its late-move
    // reduction: less for a good record, more for a bad one.
    bool history_reductions = true;
    // Continuation histories (a quiet move's record after the move one and
    // two plies before) beside the history, in the order and the reductions.
    bool continuation = true;
    // The table probed and written in the capture search as in the main one.
    bool table_in_captures = true;
    // Singular extensions of the table move, with multi-cut and the
    // negative extension (+19.2 in 2,782 games).
    bool singular = true;
    // A capture history (by capturing piece, target and victim) in the order
    // of captures: off until its test ends.
    bool capture_history = false;
    // Quiet moves with a poor history skipped near the leaves (+21.4 in
    // 2,394 games).
    bool history_pruning = true;
    // The static evaluation moved by what searches found against it in
    // positions with the same pawns (correction history, +16.5 in
    // 3,112 games).
    bool correction = true;
    // The table's bound taken for the static evaluation in the pruning
    // when it says more (+26.4 in 1,942 games).
    bool table_eval = true;
    // Good captures searched shallower against a raised beta: a cut when
    // one beats it (ProbCut, +10.8 in 5,142 games).
    bool probcut = true;
    // A static evaluation far below alpha near the leaves: the capture
    // search decides (razoring, +13.4 in 3,962 games).
    bool razoring = true;
    // The share of the soft limit past which no iteration begins, scaled by
    // how long the best move has stood and by the root nodes it took (+16.2
    // in 3,068 games).
    bool time_scaling = true;
    // Each of the following is off: its test against the build without it
    // has not shown a gain, or has not ended.
    // Internal iterative reduction: a node without a table move, a ply less.
    bool iir = false;
    // The moves of a node generated in stages (the table move, the captures
    // that do not lose, then the rest), each only when the one before has
    // not cut the node. Off: +6.7 ± 9.3 in 2,240 games, not shown to gain.
    bool staged = false;
    // Late captures reduced too, by a third of a quiet move's reduction and
    // one more when they lose by exchange: ordered after the good captures
    // and the killers, they seldom refute a node.
    bool capture_reductions = false;
    // Quiet moves reduced one more where the table move is a capture: the
    // node's best answer is likely tactical, and a quiet move seldom beats it.
    bool table_capture = false;
    // The draw rules at the horizon: a quiet last move can repeat a position
    // or reach the hundredth reversible ply, and the capture search would
    // score that node by its material as if play went on.
    bool horizon_draws = false;
    // The static evaluation by the neural net (strong/nnue.h): the one built
    // into the program (nets/default.nnue) or the one EvalFile loaded; the
    // hand-written one when the program has none.
    bool nnue = true;
};

// Sets the parts named in a comma-separated list ("null_move,see") on or
// off; false for a name that is none of them.
bool switch_features(Features& features, const std::string& names, bool on);
// "go mate N" asks for a proof: every move searched to the full depth from
// an empty table, so that depth 2N - 1 finds any mate in N (a mate lies in
// the last ply's evasions, which the capture search generates in full). The
// parts that would prune or forget, off.
Features proof_features(Features features);

}  // namespace strong
