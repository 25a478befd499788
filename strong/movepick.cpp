// corvane-strong's move ordering: the scores the picker orders a node's moves by.
#include "strong/movepick.h"

#include "strong/engine.h"
#include "strong/move_facts.h"

namespace strong {

void score_moves(Worker& w, std::vector<MoveEntry>& list, const Move* table_move, int ply) {
    const Position& pos = w.position;
    const Features& features = w.run->features;
    const MoveTable& move_lists = w.engine->shared.move_lists;
    const Heuristics& h = w.heuristics;
    const int side = side_index(pos.side_to_move);
    const StackEntry* previous = ply > 0 ? &w.stack[ply - 1] : nullptr;
    const Move* counter = previous && previous->move
                              ? h.counter[previous->moved_code * 64 + square_index(*previous->move->to)]
                              : nullptr;
    const ContinuationRow* one_back = previous ? previous->continuation : nullptr;
    const ContinuationRow* two_back = ply > 1 ? w.stack[ply - 2].continuation : nullptr;
    for (MoveEntry& e : list) {
        const Move* m = e.move;
        if (m == table_move) {
            e.score = SP_ORDER_TABLE_MOVE;
        } else if (is_capture(pos, m) || m->promotion) {
            const int victim = victim_type(pos, m), attacker = mover_code(pos, m) & TYPE_MASK;
            const int32_t mvv_lva =
                SP_ORDER_VALUE[victim] * SP_MVV_WEIGHT - SP_ORDER_VALUE[attacker] / SP_MVV_WEIGHT + SP_ORDER_VALUE[m->promotion];
            const bool losing = features.see &&
                                SP_ORDER_VALUE[victim] + SP_ORDER_VALUE[m->promotion] < SP_ORDER_VALUE[attacker] &&
                                !see_at_least(pos, move_lists, m, SP_SEE_VALUE, 0);
            e.score = (losing ? SP_ORDER_BAD_CAPTURE : SP_ORDER_GOOD_CAPTURE) + mvv_lva;
            if (features.capture_history)
                e.score += h.capture[capture_index(mover_code(pos, m), m->to, victim)] / SP_CAPTURE_HISTORY_DIVISOR;
        } else if (!features.heuristics) {
            e.score = 0;
        } else if (m == h.killers[ply][0]) {
            e.score = SP_ORDER_KILLER + 1;
        } else if (m == h.killers[ply][1]) {
            e.score = SP_ORDER_KILLER;
        } else if (m == counter) {
            e.score = SP_ORDER_COUNTER;
        } else {
            e.score = h.history[side][square_index(*m->from) * 64 + square_index(*m->to)];
            if (one_back || two_back) {
                const int column = continuation_index(mover_code(pos, m), m->to);
                if (one_back) e.score += (*one_back)[column];
                if (two_back) e.score += (*two_back)[column];
            }
        }
    }
}

MovePicker::MovePicker(Worker& worker, const Move* table, const Move* excluded, bool root)
    : w(worker), list(hold_list(worker)) {
    MovePicker& p = *this;
    p.table_move = table;
    p.staged = w.run->features.staged && !root;
    p.table_first = p.staged && table && table != excluded &&
                    generates_move(w.position, w.engine->shared.move_lists, w.storage, table);
    p.stage = p.table_first ? STAGE_TABLE_MOVE : p.staged ? STAGE_CAPTURES : STAGE_ALL;
    p.next = 0;
}


}  // namespace strong
