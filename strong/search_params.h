// Every number corvane-strong's search and clock are built on, in one place:
// what each does, and where its value came from. "First guess" means no
// match has tested that value yet; the feature it belongs to earned its place by
// a match against the build without it (tools/match/log.md), which says
// the feature helps, not that this value is the best one.
#pragma once

#include <cstdint>

// The numbers SPSA tunes (tools/tune/spsa.py) are written SP_TUNED(name,
// value, min, max, step_tenths): a constant in every playing build; in
// corvane-strong-tunable (built with CORVANE_TUNABLE) a variable that the UCI
// option of the same name sets within [min, max], so that games can try other
// values without a rebuild. step_tenths is SPSA's final step in tenths:
// about a twentieth of the range, half a ply to a ply for depths. This is
// the one place the values are stated: corvane-spsa-params writes SPSA's
// input file (tools/tune/spsa-search.params) from them.
struct SpTunedNumber {
    const char* name;
    int32_t* value;
    int32_t min, max;
    int32_t step_tenths;  // SPSA's final step (C_END), in tenths
};
#ifdef CORVANE_TUNABLE
#include <vector>
inline std::vector<SpTunedNumber>& sp_tuned_numbers() {
    static std::vector<SpTunedNumber> numbers;
    return numbers;
}
inline bool sp_list_tuned(const SpTunedNumber& number) {
    sp_tuned_numbers().push_back(number);
    return true;
}
#define SP_TUNED(name, value, min, max, step_tenths) \
    inline int32_t name = value;                     \
    inline const bool name##_listed = sp_list_tuned({#name, &name, min, max, step_tenths})
#else
#define SP_TUNED(name, value, min, max, step_tenths) constexpr int32_t name = value
#endif

// ---- Polling ----
// Nodes between two looks at the clock, the node limit and the input: a few
// hundred microseconds of search. First guess.
constexpr uint64_t SP_POLL_INTERVAL = 1024;

// ---- Tablebases ----
// A table result is stored this many plies deeper than the node it was found
// at: no search below it can know better. Stockfish's value.
constexpr int SP_TB_DEPTH_BONUS = 6;

// ---- Move ordering (the order bands; only their order matters) ----
constexpr int32_t SP_ORDER_TABLE_MOVE = 2000000000;   // the table's move first
constexpr int32_t SP_ORDER_GOOD_CAPTURE = 1000000000; // captures that do not lose, by victim then attacker
constexpr int32_t SP_ORDER_KILLER = 900000000;        // the two killers (the newer one above)
constexpr int32_t SP_ORDER_COUNTER = 800000000;       // the counter-move
constexpr int32_t SP_ORDER_BAD_CAPTURE = -1000000000; // captures that lose by exchange, last
// Values for ordering captures (victim first, then the cheaper attacker), by
// piece type; the king's only has to exceed every exchange. First guess.
constexpr int32_t SP_ORDER_VALUE[7] = {0, 100, 320, 330, 500, 950, 2000};
// A capture's place among captures: the victim's value times this, less the
// attacker's value divided by this. First guess.
constexpr int32_t SP_MVV_WEIGHT = 16;
// Exchange values by piece code for the static exchange evaluation: the
// classic 100/300/300/500/900. First guess.
constexpr int32_t SP_SEE_VALUE[32] = {0, 0,   0,   0,   0,   0, 0, 0,  // no colour
                                      0, 100, 300, 300, 500, 900, 0, 0,  // White
                                      0, 100, 300, 300, 500, 900, 0, 0,  // Black
                                      0, 0,   0,   0,   0,   0, 0, 0};

// ---- History ----
// History values stay within this in magnitude (each update pulls them back
// toward zero as they grow), so they never overflow and old lessons fade.
// First guess.
constexpr int32_t SP_HISTORY_MAX = 16384;
// The bonus (and malus) of a quiet move at a cutoff: 16 d^2 + 32 d, at most
// this. First guess.
constexpr int32_t SP_HISTORY_BONUS_MAX = 1600;
constexpr int32_t SP_HISTORY_BONUS_SQUARE = 16;
constexpr int32_t SP_HISTORY_BONUS_LINEAR = 32;

// A capture's history is added to its place among captures divided by this:
// at most about a victim's rank up or down. First guess.
constexpr int32_t SP_CAPTURE_HISTORY_DIVISOR = 2;

// The quiet moves of a node that lose history when another quiet move cuts
// off, and the captures that lose capture history at any cutoff: the first
// this many tried of each. First guess.
constexpr int SP_HISTORY_MALUS_MOVES = 64;

// ---- Reverse futility (static evaluation far above beta) ----
// Up to this depth, a node whose evaluation beats beta by this margin a ply
// (one ply less when improving) returns it. Tuned by SPSA (the first
// guesses were 7 and 80).
SP_TUNED(SP_RFP_DEPTH, 6, 3, 12, 7);
SP_TUNED(SP_RFP_MARGIN, 75, 30, 200, 80);

// ---- Null move ----
// Tried from this depth on; reduced by 3 + depth / 4 + min(3, (eval - beta)
// / 195) plies. Tuned by SPSA (the first guess divided by 200; the null move
// gained +42 in 183 games).
constexpr int SP_NULL_MIN_DEPTH = 3;
SP_TUNED(SP_NULL_BASE_REDUCTION, 3, 1, 6, 5);
SP_TUNED(SP_NULL_DEPTH_DIVISOR, 4, 2, 8, 5);
SP_TUNED(SP_NULL_EVAL_DIVISOR, 195, 80, 400, 150);
SP_TUNED(SP_NULL_EVAL_MAX, 3, 1, 6, 5);

// ---- Futility (quiet moves that cannot reach alpha) ----
// Up to this depth, a quiet move without check is skipped when the
// evaluation plus base + margin x depth stays at or below alpha. Tuned by
// SPSA (the first guesses were 6, 100 and 90).
SP_TUNED(SP_FUTILITY_DEPTH, 6, 2, 10, 7);
SP_TUNED(SP_FUTILITY_BASE, 97, 0, 250, 120);
SP_TUNED(SP_FUTILITY_MARGIN, 87, 30, 200, 80);

// ---- Late-move pruning ----
// Up to this depth, quiet moves past (4 + depth^2) / 2 tried ones (twice as
// many when improving) are skipped. Tuned by SPSA (the first
// guess was (3 + depth^2) / 2).
SP_TUNED(SP_LMP_DEPTH, 8, 3, 12, 7);
SP_TUNED(SP_LMP_BASE, 4, 0, 10, 7);

// ---- Captures that lose by exchange, in the main search ----
// Up to this depth, a losing capture is skipped unless its exchange loses
// less than this much a ply. Tuned by SPSA (the first guesses were 4 and 120).
SP_TUNED(SP_SEE_PRUNE_DEPTH, 4, 1, 10, 7);
SP_TUNED(SP_SEE_PRUNE_MARGIN, 115, 30, 250, 100);

// ---- Singular extensions ----
// From this depth on, a table move whose entry is a lower bound or exact and
// at most SP_SINGULAR_TABLE_DEPTH plies shallower than the node is tested:
// the node searched at half depth without it, against the entry's value less
// this margin a ply. Extensions only within twice the iteration's depth from
// the root, so that lines cannot grow without end. First guess (Ethereal's
// form).
constexpr int SP_SINGULAR_DEPTH = 8;
constexpr int SP_SINGULAR_TABLE_DEPTH = 3;
constexpr int32_t SP_SINGULAR_MARGIN = 1;

// ---- Internal iterative reduction ----
// From this depth on, a node without a table move is searched a ply less
// (the depth most open engines use). First guess.
constexpr int SP_IIR_DEPTH = 4;

// ---- History pruning ----
// Up to this depth, a quiet move other than the killers and the
// counter-move is skipped when its history plus continuation histories is
// below minus this much a ply (the three tables together reach about
// three times SP_HISTORY_MAX). First guess.
constexpr int SP_HISTORY_PRUNE_DEPTH = 3;
constexpr int32_t SP_HISTORY_PRUNE_MARGIN = 1500;

// ---- Razoring ----
// Up to this depth, outside PV nodes, an evaluation this much a ply below
// alpha drops into the capture search, and the node fails low when that
// stays at or below alpha. First guess.
constexpr int SP_RAZOR_DEPTH = 3;
constexpr int32_t SP_RAZOR_MARGIN = 250;

// ---- ProbCut ----
// From this depth on, outside PV nodes, captures whose exchange wins at
// least the margin over beta less the evaluation are searched this many
// plies shallower against beta plus the margin; one that beats it cuts the
// node. First guess (Ethereal's depth and reduction, a wider margin).
constexpr int SP_PROBCUT_DEPTH = 5;
constexpr int SP_PROBCUT_REDUCTION = 4;
constexpr int32_t SP_PROBCUT_MARGIN = 150;

// ---- Correction history ----
// What searches found against the static evaluation in positions with the
// same pawns (by side to move and STRONG_CORRECTION_BITS of a hash of the
// pawns): a running mean of the result less the evaluation, in
// 1/SP_CORRECTION_GRAIN of a centipawn, each result weighted by its depth
// (up to SP_CORRECTION_MAX_WEIGHT of SP_CORRECTION_SCALE) and held within
// SP_CORRECTION_LIMIT centipawns. The pruning and the capture search's
// standing score read the evaluation moved by it. First guess.
constexpr int32_t SP_CORRECTION_GRAIN = 256;
constexpr int32_t SP_CORRECTION_SCALE = 256;
constexpr int32_t SP_CORRECTION_MAX_WEIGHT = 16;
constexpr int32_t SP_CORRECTION_LIMIT = 32;

// ---- Late-move reductions ----
// The reduction of the m-th move at depth d: 0.80 + ln d ln m / 2.19, one
// less at PV nodes, one more when not improving, one less for killers and the
// counter-move, less by history / 7956; from depth 3 on, for quiet moves
// without check. Tuned by SPSA (the first guess 0.75 + ln d ln m / 2.25 and
// history / 8192; the reductions gained +123 in 200 games).
// In hundredths, so that SPSA can tune them as whole numbers.
SP_TUNED(SP_LMR_BASE_CENTI, 80, 0, 200, 80);
SP_TUNED(SP_LMR_DIVISOR_CENTI, 219, 120, 400, 120);
constexpr int SP_LMR_MIN_DEPTH = 3;
SP_TUNED(SP_LMR_HISTORY_DIVISOR, 7956, 2000, 20000, 8000);
// Depths and move numbers past this reduce as this one does.
constexpr int SP_LMR_TABLE = 64;
// A late capture (not a promotion, without check) reduces by the quiet
// reduction divided by this, one more when it loses by exchange, one less at
// PV nodes. First guess.
constexpr int SP_LMR_CAPTURE_DIVISOR = 3;

// ---- The capture search ----
// A capture that cannot lift the score to within this margin of alpha, even
// winning its victim, is not tried. Tuned by SPSA (the first guess was 200).
SP_TUNED(SP_DELTA_MARGIN, 208, 50, 400, 150);
// The depth the capture search's results go into the table with: below
// every main-search depth, so they never answer a main-search node, and
// never push one of its entries out of the way of a same-key rewrite.
constexpr int SP_CAPTURE_SEARCH_DEPTH = -1;
// Captures ordered below this lose by exchange and are not tried there.
constexpr int32_t SP_CAPTURE_SEARCH_FLOOR = SP_ORDER_GOOD_CAPTURE / 2;

// ---- Depth ----
// Plies kept free above a search's deepest line in the game's ply records
// (the capture search and the answer's reply look past it).
constexpr int SP_PLY_ROOM = 8;

// ---- Aspiration windows ----
// From this depth on, the window is the last score ± this much, doubled at
// each failure and opened whole past SP_ASPIRATION_MAX. Tuned by SPSA (the
// first guess was 25; the windows gained +53 in 160 games).
constexpr int SP_ASPIRATION_DEPTH = 4;
SP_TUNED(SP_ASPIRATION_WINDOW, 20, 8, 60, 30);
constexpr int32_t SP_ASPIRATION_MAX = 1000;

// ---- The clock ----
// Without "movestogo" the game is assumed to last this many more moves: the
// share of the clock a move gets shrinks as the clock does, so a long game
// never runs dry. First guess.
constexpr int64_t SP_MOVES_LEFT_GUESS = 30;
// With an increment the clock is spread over fewer moves (every move gives
// time back), down to this many once the increment counted this many times
// over reaches a move's share of the clock over the moves above. At 4 s +
// 0.04 s, spread over 30 the clock spent 71 ms a move where the clock before
// it (which overran its plan) spent 96, and lost the SPRT against it by 68
// Elo; 12 and 3 were set by 200-game probes of the time a move takes and
// the score, and the clock with them won an SPRT against the one spread
// over 30 by 26 Elo (tools/match/log.md).
constexpr int64_t SP_MOVES_LEFT_WITH_INCREMENT = 12;
constexpr int64_t SP_INCREMENT_WEIGHT = 3;
// The share of the increment a move plans to spend (the rest builds a
// reserve). First guess.
constexpr int64_t SP_INCREMENT_PERCENT = 75;
// ... in full while what the clock can spend is at least this many
// increments, less in proportion below: a clock that has run low keeps the
// increment to pay the GUI's lag. First guess.
constexpr int64_t SP_INCREMENT_CLOCK = 20;
// The hard limit lets one move take a few times its share (an iteration that
// started in time may finish). First guess.
constexpr int64_t SP_HARD_FACTOR = 4;
// ... but never more than this share of what the clock can spend when a
// time control is not about to add time: a 5 min + 0 game was lost on time
// after two moves of 40 s and 22 s under a cap of 40 %, and with every move
// taking its whole hard limit a game of 60 moves at 3 s + 0 still ends in
// time (tests/test_strong.cpp).
constexpr int64_t SP_HARD_SHARE_PERCENT = 10;
// ... rising to this share as the increment (weighted as above) nears what
// a move takes from the clock, since it gives the time back: at 4 s + 0.04 s
// a cap of a tenth lost 58 Elo in 200 games against the clock before the
// cap, one of 40 % 23 (both with iterations begun up to the soft limit;
// tools/match/log.md).
constexpr int64_t SP_HARD_SHARE_INCREMENT_PERCENT = 40;
// With "movestogo", time comes back after a known number of moves: a move may
// take this share. First guess (the cap of every game before the one above).
constexpr int64_t SP_HARD_SHARE_CONTROL_PERCENT = 40;
// A new iteration is begun only while less than this share of the soft
// limit has gone: the next one takes about as long as all before it, and one
// that cannot end in time is wasted. First guess; measured in 12,000
// iterations of games at 5 s + 0.05 s, the next took a median 1.6 times the
// last, and without the rule moves took 1.5 times their share on average,
// which ran the clock down to a fifth of a second and lost 87 of 700 games
// on time on a loaded machine.
constexpr int64_t SP_NEW_ITERATION_PERCENT = 50;
// With time_scaling, from this depth on, that share is scaled by how settled
// the answer looks: a best move that has just changed wants another
// iteration, one that has stood for several and took nearly all of the
// root's nodes does not. First guesses, of the size the open engines use.
constexpr int SP_TIME_SCALE_DEPTH = 5;
// ... by the iterations in a row that kept the best move (0 to 4 or more),
// in percent ...
constexpr int64_t SP_TIME_STABILITY_PERCENT[] = {220, 130, 100, 85, 75};
// ... and by BASE + FACTOR times the percentage of the iteration's root
// nodes that went to the other moves, at least MIN, in percent.
constexpr int64_t SP_TIME_OTHERS_BASE = 40;
constexpr int64_t SP_TIME_OTHERS_FACTOR = 2;
constexpr int64_t SP_TIME_OTHERS_MIN = 50;
// The clock kept for the pipe and the GUI by default: a match runner or a
// GUI on an idle machine takes a few milliseconds. Kept for each later move
// of a game without increment, a larger default took most of a bullet
// clock (at 60 ms, every move of a 1 s + 0.01 s game got 1 ms). On a loaded
// machine one move under xboard and polyglot took 58 ms more than the
// search was allowed: there the user raises it.
constexpr int32_t SP_DEFAULT_MOVE_OVERHEAD_MS = 10;
// The most of the usable clock kept for the later moves' overhead.
constexpr int64_t SP_RESERVE_MOST_PERCENT = 95;
// The largest clock or increment a plan reads (24.8 days).
constexpr int64_t SP_CLOCK_MOST_MS = INT32_MAX;
// After a second, a GUI's user waits and wants to see the search at work
// (the root move being searched, scores outside the window).
constexpr uint32_t SP_PROGRESS_AFTER_MS = 1000;
// A mate score is taken as settled, and the search stops deepening, once an
// iteration at least twice the mate's length in plies, plus this, has
// returned it (reductions and pruning may hide a shorter mate from shallower
// ones), or once SP_MATE_REPEATS iterations in a row have returned the same
// mate. Without it a mate found sent a line for every depth up to the last.
constexpr int SP_MATE_DEPTH_MARGIN = 2;
constexpr int SP_MATE_REPEATS = 8;
