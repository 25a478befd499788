// corvane's triangular principal-variation table: the lines its search
// reports and follows (corvane-strong keeps its lines in each search
// thread's own record).
#include <cstring>
#include <utility>

#include "search/search.h"

void reset_pv(PvTable& pv) {
    // A search touches a corner of the table; clearing only what was written
    // (or lies within a row's length) leaves every row as zero as a pass over
    // all eight megabytes would, at the cost of the lines used.
    for (uint32_t row = 0; row < PLY_CAPACITY; ++row) {
        uint32_t end = pv.written[row] > pv.length[row] ? pv.written[row] : pv.length[row];
        if (end > PLY_CAPACITY) end = PLY_CAPACITY;
        if (end > 0) std::memset(pv.lines[row], 0, end * sizeof pv.lines[row][0]);
        pv.written[row] = 0;
        pv.length[row] = 0;
    }
    pv.root_ply = 0;
    for (const Move*& move : pv.prev_pv) move = nullptr;
    pv.root_results.clear();
}

void update_pv(PvTable& pv, const Move* move, uint32_t ply) {
    if (ply >= PLY_CAPACITY) return;
    pv.lines[ply][ply] = move;
    uint32_t end = ply + 1;
    // The last row has no child row: its line is the move alone.
    if (ply + 1 < PLY_CAPACITY) {
        uint32_t child_length = pv.length[ply + 1];
        if (child_length > PLY_CAPACITY) child_length = PLY_CAPACITY;
        for (uint32_t i = ply + 1; i < child_length; ++i) pv.lines[ply][i] = pv.lines[ply + 1][i];
        if (child_length > end) end = child_length;
        pv.length[ply] = child_length;
    } else {
        pv.length[ply] = end;
    }
    if (end > pv.written[ply]) pv.written[ply] = end;
}

void record_root_result(PvTable& pv, int32_t score, int32_t depth) {
    RootResult result;
    result.moves.reserve(200);
    const uint32_t root = pv.root_ply;
    if (root < PLY_CAPACITY) {
        uint32_t end = pv.length[root] < PLY_CAPACITY ? pv.length[root] : PLY_CAPACITY;
        for (uint32_t i = root; i < end; ++i) result.moves.push_back(pv.lines[root][i]);
    }
    result.score = score;
    result.depth = depth;
    pv.root_results.push_back(std::move(result));
}

RootResult last_root_result(const PvTable& pv) {
    if (pv.root_results.empty()) return RootResult{};
    return pv.root_results.back();
}

const Move* first_move(const RootResult& result) {
    return result.moves.empty() ? nullptr : result.moves.front();
}

void set_prev_pv(PvTable& pv, const RootResult& result) {
    for (const Move*& move : pv.prev_pv) move = nullptr;
    uint32_t ply = pv.root_ply;
    for (const Move* move : result.moves) {
        if (ply >= PLY_CAPACITY) break;
        pv.prev_pv[ply++] = move;
    }
}

bool matches_prev_pv(const PvTable& pv, uint32_t ply, const Move* move) {
    if (ply >= PLY_CAPACITY || move == nullptr) return false;
    const Move* previous = pv.prev_pv[ply];
    return previous != nullptr && same_move(previous, move);
}

void print_line(const PvTable& pv, std::ostream& out) {
    const uint32_t root = pv.root_ply;
    if (root < PLY_CAPACITY) {
        uint32_t end = pv.length[root] < PLY_CAPACITY ? pv.length[root] : PLY_CAPACITY;
        for (uint32_t i = root; i < end; ++i) {
            if (pv.lines[root][i] == nullptr) continue;
            move_text(*pv.lines[root][i], out) << " ";
        }
    }
    out << std::endl;
}
