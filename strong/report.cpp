// corvane-strong's info lines as UCI writes them.
#include "strong/report.h"

#include "strong/score.h"

namespace strong {

void write_score(std::ostream& out, int32_t score, uint32_t root_ply) {
    const int32_t magnitude = score < 0 ? -score : score;
    if (magnitude < TB_BAND) {
        out << "cp " << score;
        return;
    }
    if (magnitude < MATE_BAND) {
        // A table result: beyond every evaluation, the nearer the larger.
        const int32_t plies = TB_WIN_SCORE - magnitude - int32_t(root_ply);
        out << "cp " << (score < 0 ? -1 : 1) * (TB_CP - plies);
        return;
    }
    const int32_t plies = MATE_SCORE - magnitude - int32_t(root_ply);
    out << "mate " << (score < 0 ? "-" : "") << (plies / 2 + plies % 2);
}

namespace {

// The standard info line, in the order GUIs read: nodes, speed and time
// beside the line they belong to.
void write_line(void* state, const Info& info) {
    std::ostream& out = *static_cast<std::ostream*>(state);
    out << "info depth " << info.depth << " seldepth " << info.seldepth;
    if (info.multipv) out << " multipv " << info.multipv;
    write_score(out << " score ", info.score, info.root_ply);
    if (info.bound != SCORE_EXACT) out << (info.bound == SCORE_LOWER ? " lowerbound" : " upperbound");
    if (info.show_wdl) out << " wdl " << info.wdl.win << " " << info.wdl.draw << " " << info.wdl.loss;
    out << " nodes " << info.nodes << " nps " << (info.time_ms ? info.nodes * 1000 / info.time_ms : 0)
        << " hashfull " << info.hashfull;
    if (info.tbhits >= 0) out << " tbhits " << info.tbhits;
    out << " time " << info.time_ms << " pv";
    for (const Move* move : *info.moves) move_text(*move, out << ' ', PROMOTION_LOWER);
    out << std::endl;
}

void write_currmove(void* state, int depth, const Move* move, int number) {
    std::ostream& out = *static_cast<std::ostream*>(state);
    move_text(*move, out << "info depth " << depth << " currmove ", PROMOTION_LOWER)
        << " currmovenumber " << number << std::endl;
}

}  // namespace

Report info_writer(std::ostream& out) { return Report{write_line, write_currmove, &out}; }

}  // namespace strong
