// The "info" command: a dump of the position and the engine's tables for a
// person at the console. It runs a one-ply search of its own, so the tables it
// prints are that search's, not the last "go"'s.
#include "frontend/uci.h"

void info_report(EngineContext& ctx) {
    std::ostream& out = *ctx.out;
    out << "Info:" << std::endl << "Available moves :" << std::endl;

    // The one-ply search marks every move that leaves the own king capturable
    // with the illegal score, so exactly the legal moves are listed.
    // A board that is not chess gets no search (it could take without end):
    // the tables are cleared all the same and no move is listed.
    iterative_deepening(ctx, false, playable_position(ctx) ? 1 : 0, 0);
    int written = 0;
    for (const MoveEntry& e : current_list(ctx.storage)) {
        if (e.score == -ILLEGAL_SCORE) continue;
        move_text(*e.move, out) << "   ";
        if (++written % 4 == 0) out << std::endl;
    }

    out << "FEN: " << std::endl << write_fen(ctx.position) << std::endl;
    print_board(ctx.position, out);
    out << "best found line ";
    print_line(ctx.pv, out);
    out << std::endl;
    print_hash_info(ctx.hash, out);
    print_history(ctx.history, out);
    print_killers(ctx.killers, out);
    print_storage(ctx.storage, out);
}
