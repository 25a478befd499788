// What corvane-strong's search tells its front end while it runs, and what
// it hears from it: the info lines' contents, the writers of them, and the
// poll of the interface.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "movegen/movegen.h"
#include "strong/wdl.h"

namespace strong {

// What the interface said while a search ran.
enum Event {
    EVENT_NONE,       // nothing that changes the search
    EVENT_STOP,       // "stop"
    EVENT_QUIT,       // "quit"
    EVENT_ENDED,      // the end of input
    EVENT_PONDERHIT,  // "ponderhit": the clock of the "go" counts from now on
};
// How the search hears the interface while it runs: the front end's poll,
// called by the main thread only. It answers "isready" itself, tells the
// search of "ponderhit", and keeps other lines for later.
struct Poll {
    Event (*poll)(void* state);
    void* state;
};

enum ScoreBound { SCORE_EXACT, SCORE_LOWER, SCORE_UPPER };
// One root line of an iteration (or a score outside the window), as the
// front end writes it on an "info" line.
struct Info {
    int depth;
    int seldepth;
    int multipv;          // the line's rank, 1 first
    int32_t score;        // the classic scale, mates counted from ply 0
    uint32_t root_ply;    // the root's absolute ply, to count a mate from it
    ScoreBound bound;
    uint64_t nodes;       // of every thread
    uint32_t time_ms;
    int hashfull;
    int64_t tbhits;       // of every thread; -1: no tables (not shown)
    const std::vector<const Move*>* moves;
    bool show_wdl;        // "UCI_ShowWDL": the chances after the score
    Wdl wdl;        // of the score, when show_wdl
};
// The front end's writers: an iteration's line, and the root move being
// searched (only in searches past progress_after_ms).
struct Report {
    void (*line)(void* state, const Info& info);
    void (*currmove)(void* state, int depth, const Move* move, int number);
    void* state;
};

// The info lines' writer onto a stream, for the engine's reporter.
Report info_writer(std::ostream& out);
// "cp N", or "mate N" / "mate -N" in whole moves counted from the root ply.
void write_score(std::ostream& out, int32_t score, uint32_t root_ply);

}  // namespace strong
