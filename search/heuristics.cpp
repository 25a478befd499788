// Killer and history tables: quiet moves that refuted other positions are tried early.
#include <cstring>
#include <iomanip>

#include "search/search.h"

// Keeps two distinct killers per ply, newest first: with A and B stored, C leaves C and A, while B
// merely swaps the pair. Only the pointer is stored, so the move must outlive its entry.
void update_killers(KillerTable& k, uint32_t ply, const Move* move) {
    // Without this return, a repeated first killer would be copied into the second slot and push
    // out the other move.
    if (k.killer1[ply] && same_move(k.killer1[ply], move)) return;
    k.killer2[ply] = k.killer1[ply];
    k.killer1[ply] = move;
}

void add_history(HistoryTable& history, const Move* move, int depth, std::ostream& out) {
    uint32_t* counters = history.counters;
    // Origin 12 and target 28 use counter 12 * 64 + 28 = 796, the same index order_moves reads.
    uint32_t& counter = counters[square_index(*move->from) * 64 + square_index(*move->to)];
    counter += uint32_t(depth);
    if (counter >= HISTORY_LIMIT) {
        // Halving every counter, not just the full one, roughly keeps their ranking while making
        // room for further additions; a counter of 1 drops to 0.
        for (int i = 0; i < 64 * 64; ++i) counters[i] >>= 1;
        out << "history table overflow" << std::endl;
    }
}

void clear_killers(KillerTable& killers) {
    for (uint32_t i = 0; i < PLY_CAPACITY; ++i) killers.killer1[i] = killers.killer2[i] = nullptr;
}

void clear_history(HistoryTable& history) { std::memset(history.counters, 0, sizeof history.counters); }

// The column layout is the old report's: a move in a field of five, "none" in
// a field of eleven, each followed by what the field left over.
static void print_killer(const Move* move, std::ostream& out) {
    if (move)
        move_text(*move, out << "    ");
    else
        out << "       none ";
}

void print_killers(const KillerTable& killers, std::ostream& out) {
    out << "killer heuristic" << std::endl;
    for (uint32_t ply = 0; ply < PLY_CAPACITY; ++ply) {
        if (!killers.killer1[ply] && !killers.killer2[ply]) continue;
        out << "depth " << ply << " :" << "1.";
        print_killer(killers.killer1[ply], out);
        out << " 2.";
        print_killer(killers.killer2[ply], out);
        out << std::endl;
    }
}

static void print_square_pair(int index, std::ostream& out) {
    // Undoes the from * 64 + to index: 796 / 64 = 12 and 796 % 64 = 28.
    out << square_text(SQUARES.sq[index / 64]) << square_text(SQUARES.sq[index % 64]);
}

void print_history(const HistoryTable& history, std::ostream& out) {
    out << "history heuristic:" << std::endl;
    int best = -1, poorest = -1;
    bool corrupted = false;
    for (int i = 0; i < 64 * 64; ++i) {
        uint32_t c = history.counters[i];
        if (c >= HISTORY_LIMIT) {
            corrupted = true;
            continue;
        }
        // Pairs never credited, or halved down to zero, are left out; otherwise one of them would
        // be reported as the poorest.
        if (c == 0) continue;
        if (best < 0 || c > history.counters[best]) best = i;        // first of equals
        if (poorest < 0 || c <= history.counters[poorest]) poorest = i;  // last of equals
    }
    if (corrupted) {
        out << " history array is corrupted!!!" << std::endl;
        return;
    }
    // A single nonzero counter is named as both best and poorest; with none, both indices stay -1
    // and neither line appears.
    if (best >= 0) {
        out << " best move in history heuristic array ";
        print_square_pair(best, out);
        out << std::endl;
    }
    if (poorest >= 0) {
        out << " poorest move in history heuristic array ";
        print_square_pair(poorest, out);
        out << std::endl;
    }
}
