// The door of corvane-strong's search to the board: every move it makes and
// takes back passes through here, and so does every board it is given whole.
#pragma once

#include <algorithm>

#include "movegen/movegen.h"
#include "strong/accumulator.h"
#include "strong/engine.h"
#include "strong/move_facts.h"
#include "strong/thread.h"
#include "strong/tt.h"

namespace strong {

// do_move makes the move, fetches the table's bucket for the node it leads
// to, keeps the move only when it leaves the mover's king unattacked (a
// castling king: nor crossing an attacked square), and, for the main search,
// writes the stack entry of the ply (the move, its mover and its
// continuation row) that the node below reads. The capture search leaves the
// entry as the main search left it: its children's evasions read the last
// main-search move of the ply, and that is what the engine has always done.
// A quiet move that only a check could save (futility) is made to see
// whether it checks, and taken back at once when it does not: its entry is
// never written. undo_move takes any made move back; the null move has its
// own pair. Nothing else in the search changes the board. With a net in use
// the door notes what each kept move changed for the accumulators (lazily:
// the evaluation computes them); taking a move back costs them nothing.
enum DoMode {
    DO_RECORD,          // the stack entry written
    DO_RECORD_CHECKED,  // the same, and whether the move gives check
    DO_IF_CHECK,        // kept only when it gives check (then as DO_RECORD_CHECKED)
    DO_UNRECORDED,      // the stack entry left alone: the capture search, the reply look-up
};
enum DoResult {
    DO_ILLEGAL,  // not legal: the board as it was
    DO_FUTILE,   // legal, gives no check, taken back (DO_IF_CHECK only)
    DO_MADE,     // on the board: undo_move takes it back
};

inline DoResult do_move(Worker& w, const Move* move, int ply, DoMode mode, bool& gives_check) {
    Position& pos = w.position;
    const MoveTable& lists = w.engine->shared.move_lists;
    const int mover = pos.side_to_move;
    const int code = mover_code(pos, move);
    make_move(pos, w.storage, w.engine->shared.keys, move);
    // Fetched while legality is settled: the node below probes it first.
    tt_prefetch(w.engine->shared.table, current_record(w.storage).key);
    const bool illegal =
        move->castle ? reply_captures_king(pos, lists, w.storage) : king_attacked(pos, lists, mover);
    if (illegal) {
        unmake_move(pos, w.storage, move);
        return DO_ILLEGAL;
    }
    gives_check = mode == DO_RECORD_CHECKED || mode == DO_IF_CHECK ? in_check(pos, lists) : false;
    if (mode == DO_IF_CHECK && !gives_check) {
        unmake_move(pos, w.storage, move);
        return DO_FUTILE;
    }
    if (mode != DO_UNRECORDED) {
        StackEntry& entry = w.stack[ply];
        entry.move = move;
        entry.moved_code = code;
        entry.continuation =
            w.run->features.continuation ? &w.continuation[size_t(continuation_index(code, move->to))] : nullptr;
    }
    if (w.accumulators.net)
        accumulators_note_move(w.accumulators, pos, w.storage, move, int(w.storage.ply - w.root_ply));
    return DO_MADE;
}

inline bool do_move(Worker& w, const Move* move, int ply, DoMode mode) {
    bool gives_check;
    return do_move(w, move, ply, mode, gives_check) == DO_MADE;
}

inline void undo_move(Worker& w, const Move* move) { unmake_move(w.position, w.storage, move); }

// A pass: the stack entry says so (no move, no continuation row), so that
// the node below reads no counter-move or continuation after it.
inline void do_null_move(Worker& w, int ply) {
    w.stack[ply].move = nullptr;
    w.stack[ply].continuation = nullptr;
    make_null_move(w.position, w.storage, w.engine->shared.keys);
    if (w.accumulators.net) accumulators_note_null(w.accumulators, int(w.storage.ply - w.root_ply));
}

inline void undo_null_move(Worker& w) { unmake_null_move(w.position, w.storage); }

// The one place a worker's board is replaced whole rather than moved: the
// game as the interface set it, copied in, and the accumulators of its root
// refreshed (when the search evaluates by the net: the "nnue" part, and a
// net loaded).
inline void load_game(Worker& w, const Game& game) {
    copy_game(game.position, game.storage, w.position, w.storage);
    w.root_ply = w.storage.ply;
    const Features& features = w.run ? w.run->features : w.engine->options.features;
    w.net = features.nnue ? w.engine->shared.net : nullptr;
    accumulators_attach(w.accumulators, w.net.get(), w.position);
}

// The net's evaluations stay below the tablebases' scores as the info lines
// show them (TB_CP), as the hand-written one's do.
constexpr int32_t NET_EVAL_LIMIT = TB_CP - 1;

// The static evaluation of the worker's board: the net's when the search
// evaluates by it, the hand-written one's otherwise.
inline int32_t evaluate(Worker& w) {
    if (w.accumulators.net)
        return std::clamp(accumulators_evaluate(w.accumulators, int(w.storage.ply - w.root_ply),
                                                w.position.side_to_move),
                          -NET_EVAL_LIMIT, NET_EVAL_LIMIT);
    return strong_evaluate(w.position, w.engine->shared.eval_params);
}

}  // namespace strong
