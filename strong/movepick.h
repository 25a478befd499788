// corvane-strong's move picker: a node's moves in the search's order, held
// by the picker for as long as the node runs (so that a search of the same
// ply, the singular test or ProbCut, never writes over them).
//
// In stages (Features::staged), each generated only when the one before has
// not cut the node: the table move alone, then the captures that do not
// lose (from the captures alone), then the whole list without those
// (killers, counter-move, quiet moves by history, losing captures). The
// order is the whole list's but for the quiet moves' records, read after
// the first stages' searches. The root, and a search without stages, take
// the whole list at once.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "movegen/movegen.h"
#include "strong/engine.h"
#include "strong/search_params.h"
#include "strong/thread.h"

namespace strong {

// One of the worker's move lists, the holder's until it is destroyed.
inline std::vector<MoveEntry>& hold_list(Worker& w) { return w.held[w.held_count++]; }
struct HeldList {
    Worker& w;
    std::vector<MoveEntry>& moves;
    explicit HeldList(Worker& worker) : w(worker), moves(hold_list(worker)) {}
    ~HeldList() { --w.held_count; }
    HeldList(const HeldList&) = delete;
    HeldList& operator=(const HeldList&) = delete;
};

// The side to move's moves (or captures alone) generated into a held list:
// the generator writes the ply's list of the storage, which lends its room.
inline void generate_into(Worker& w, std::vector<MoveEntry>& list, bool captures_only) {
    std::vector<MoveEntry>& ply_list = current_list(w.storage);
    ply_list.swap(list);
    if (captures_only)
        generate_captures(w.position, w.engine->shared.move_lists, w.storage);
    else
        generate_moves(w.position, w.engine->shared.move_lists, w.storage);
    ply_list.swap(list);
}

// Order scores of a list: the table move, captures by victim and attacker
// (losing ones last), killers, the counter-move, then quiet moves by their
// histories.
void score_moves(Worker& w, std::vector<MoveEntry>& list, const Move* table_move, int ply);

// The best-scored entry from index i on, moved to i.
inline const Move* pick(std::vector<MoveEntry>& list, size_t i) {
    size_t best = i;
    for (size_t j = i + 1; j < list.size(); ++j)
        if (list[j].score > list[best].score) best = j;
    std::swap(list[i], list[best]);
    return list[i].move;
}

// Where a node's move loop stands (MovePicker::stage).
enum MoveStage {
    STAGE_TABLE_MOVE,     // the table move, before anything is generated
    STAGE_CAPTURES,       // the captures to be generated
    STAGE_GOOD_CAPTURES,  // the captures that do not lose, being searched
    STAGE_ALL,            // every move to be generated
    STAGE_REST,           // every move but those searched before
    STAGE_ALL_LISTED,     // every move (the root's, or without stages)
};

struct MovePicker {
    Worker& w;
    std::vector<MoveEntry>& list;  // the node's moves, the picker's own
    const Move* table_move;
    bool staged;
    bool table_first;  // the table move, a move here, comes before any generation
    int stage;
    size_t next;       // the next entry of the list to pick from
    MovePicker(Worker& worker, const Move* table, const Move* excluded, bool root);
    ~MovePicker() { --w.held_count; }
    MovePicker(const MovePicker&) = delete;
    MovePicker& operator=(const MovePicker&) = delete;
};

// The next move of the node and its order score; null when none is left.
// Inline: called once for every move searched, the call cost 1.5 % of the
// bench's instructions.
inline const Move* next_move(Worker& w, MovePicker& p, int ply, int32_t& order) {
    const Position& pos = w.position;
    std::vector<MoveEntry>& list = p.list;
    if (p.stage == STAGE_TABLE_MOVE) {
        p.stage = STAGE_CAPTURES;
        order = SP_ORDER_TABLE_MOVE;
        return p.table_move;
    }
    if (p.stage == STAGE_CAPTURES) {
        generate_into(w, list, true);
        score_moves(w, list, p.table_move, ply);
        p.stage = STAGE_GOOD_CAPTURES;
        p.next = 0;
    }
    if (p.stage == STAGE_GOOD_CAPTURES) {
        while (p.next < list.size()) {
            const Move* move = pick(list, p.next);
            order = list[p.next++].score;
            if (order < SP_CAPTURE_SEARCH_FLOOR) break;  // a losing capture: in its place below
            if (move != p.table_move || !p.table_first) return move;
        }
        p.stage = STAGE_ALL;
    }
    if (p.stage == STAGE_ALL) {
        generate_into(w, list, false);
        score_moves(w, list, p.table_move, ply);
        p.stage = p.staged ? STAGE_REST : STAGE_ALL_LISTED;
        p.next = 0;
    }
    while (p.next < list.size()) {
        const Move* move = pick(list, p.next);
        order = list[p.next++].score;
        // The captures onto a piece that do not lose (and the table move
        // among them) were searched in their stage; en passant, onto an
        // empty square, was not.
        if (p.stage == STAGE_REST &&
            ((move == p.table_move && p.table_first) ||
             (order >= SP_CAPTURE_SEARCH_FLOOR && (move->to->mask & pos.opponent_occupancy))))
            continue;
        return move;
    }
    return nullptr;
}

}  // namespace strong
