// corvane-strong's endgame tablebases: Syzygy tables through the Fathom
// prober, one set for the whole process: loaded between searches only,
// probed from any search thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hash/hash.h"
#include "movegen/movegen.h"
#include "position/position.h"

namespace strong {

// Whether this build has the prober (the Windows build has none).
bool tb_supported();
// What separates the folders of SyzygyPath: ':' (';' on Windows).
char tb_path_separator();
// Replaces the tables with those of the folders in path ("" or "<empty>":
// none). A folder that cannot be opened or holds no table, and each file
// that cannot be a table (not a regular file, cut short, larger than any
// real table of its men, wrong magic bytes), is named on an "info string"
// line and left out. The prober is shown only the files let through, as
// links in a private folder under $TMPDIR (else /tmp), removed with the
// tables and at exit (the Windows build has no links). Returns the largest
// number of men they cover, 0 for none.
int tb_load(const std::string& path, std::ostream& out);
// The tables know only positions without castling rights.
bool tb_probe_allowed(const Position& pos);
// The tables' result for the side to move, right after a capture or pawn
// move (the result then holds whatever the game's past): TB_LOSS (0) ..
// TB_WIN (4) in the prober's scale, or TB_PROBE_FAILED.
constexpr int TB_PROBE_FAILED = -1;
constexpr int TB_RESULT_LOSS = 0, TB_RESULT_BLESSED_LOSS = 1, TB_RESULT_DRAW = 2, TB_RESULT_CURSED_WIN = 3,
              TB_RESULT_WIN = 4;
int tb_probe_wdl_here(const Position& pos, const MoveStorage& st);
// Every legal root move with its rank by the distance-to-zeroing tables
// (higher is better; equal ranks are equally good for the result), given the
// fifty-move counter (fifty_count: the plies since the last capture or pawn
// move) and the repetitions of the game so far; with rule50 the fifty-move
// rule counts. False (nothing ranked) when a table is missing.
struct TbRankedMove {
    const Move* move;
    int32_t rank;
};
bool tb_rank_root(Position& pos, MoveStorage& st, const MoveTable& lists, const ZobristKeys& keys, bool rule50,
                  uint32_t fifty_count, std::vector<TbRankedMove>& ranked);
// The prober's ranks: a win within the fifty-move rule ranks 1000 (less the
// plies to zeroing once the game has repeated), so at least TB_RANK_WIN, a
// loss at most -TB_RANK_WIN; between them a cursed win (positive), a draw
// (0) or a blessed loss (negative).
constexpr int32_t TB_RANK_WIN = 1000 - 100;

struct Tablebases {
    std::string path;        // as set ("<empty>": none)
    int probe_depth = 1;     // the least depth a node is probed at (all nodes with fewer men than the largest)
    bool rule50 = true;      // cursed wins and blessed losses are draws
    int probe_limit = 7;     // the most men probed
    int men = 0;             // the largest tables loaded, 0: none
};
// The men probed: the smaller of the tables loaded and the limit.
inline int tb_probe_men(const Tablebases& tb) { return std::min(tb.men, tb.probe_limit); }

}  // namespace strong
