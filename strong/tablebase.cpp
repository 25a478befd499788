// corvane-strong's endgame tablebases: Syzygy tables read by the Fathom prober
// (Debian's libfathom, linked). A build without it (the Windows one) knows no
// tables: tb_supported says so and every probe fails.
//
// Fathom keeps one set of tables for the whole process. tb_init replaces it
// and is not safe while another thread probes, so the tables change only
// between searches (the front end carries out "setoption" after the answer).
// Debian's build of the prober maps and sets up each table on its first
// probe without a lock of its own: two threads meeting there crashed it
// (four threads on a KPvKP position, under the address sanitizer), so every
// probe holds one lock. A probe costs far more than the lock, and the search
// probes only right after captures and pawn moves.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "strong/strong.h"

#if defined(CORVANE_SYZYGY)
#include <dirent.h>

#include <mutex>

#include <tbprobe.h>
#endif

namespace {

#if defined(CORVANE_SYZYGY)

std::mutex prober_lock;

// The prober counts squares from a1 (0) to h8 (63), files first; the board
// counts from h1 with the h-file as file 0: the same rank, the file mirrored.
inline unsigned prober_square(int index) { return unsigned(index ^ 7); }
inline int board_square(unsigned prober) { return int(prober ^ 7); }

// The position as the prober reads it: one set a colour and one a piece type.
struct ProberBoard {
    uint64_t white = 0, black = 0, kings = 0, queens = 0, rooks = 0, bishops = 0, knights = 0, pawns = 0;
    unsigned ep = 0;
    bool white_to_move = true;
};

ProberBoard prober_board(const Position& pos, const MoveStorage& st) {
    ProberBoard b;
    for (uint64_t all = pos.own_occupancy | pos.opponent_occupancy; all; all &= all - 1) {
        const int index = __builtin_ctzll(all);
        const int code = pos.board[index].piece->code;
        const uint64_t bit = uint64_t(1) << prober_square(index);
        ((code & COLOUR_MASK) == WHITE ? b.white : b.black) |= bit;
        switch (code & TYPE_MASK) {
        case KING: b.kings |= bit; break;
        case QUEEN: b.queens |= bit; break;
        case ROOK: b.rooks |= bit; break;
        case BISHOP: b.bishops |= bit; break;
        case KNIGHT: b.knights |= bit; break;
        default: b.pawns |= bit; break;
        }
    }
    b.white_to_move = pos.side_to_move != BLACK;
    // The square a pawn that just moved two squares passed over.
    if (const Square* pawn = current_record(st).en_passant)
        b.ep = prober_square(square_index(*pawn) + (b.white_to_move ? 8 : -8));
    return b;
}

// Syzygy files start with four magic bytes, one for the WDL tables and one
// for the DTZ ones, and every whole file is 16 bytes past a multiple of 64
// (the prober itself ignores files of any other size, and reads the rest
// through a memory map: a file cut short would end in a bus error).
constexpr unsigned char WDL_MAGIC[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr unsigned char DTZ_MAGIC[4] = {0xD7, 0x66, 0x0C, 0xA5};

bool ends_with(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Why a table file cannot be used, or "" when it can.
std::string file_problem(const std::string& file, bool wdl) {
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return "cannot be read";
    const long long size = static_cast<long long>(st.st_size);
    if (size < 64 + 16 || size % 64 != 16) return "is cut short or not a table (" + std::to_string(size) + " bytes)";
    std::ifstream in(file, std::ios::binary);
    unsigned char magic[4] = {0, 0, 0, 0};
    if (!in.read(reinterpret_cast<char*>(magic), 4)) return "cannot be read";
    if (std::memcmp(magic, wdl ? WDL_MAGIC : DTZ_MAGIC, 4) != 0) return "is not a Syzygy table (wrong magic bytes)";
    return "";
}

#endif

}  // namespace

bool tb_supported() {
#if defined(CORVANE_SYZYGY)
    return true;
#else
    return false;
#endif
}

char tb_path_separator() {
#if defined(_WIN32)
    return ';';
#else
    return ':';
#endif
}

int tb_load(const std::string& path, std::ostream& out) {
#if defined(CORVANE_SYZYGY)
    // The folders are checked first, so that each missing folder and each
    // file refused is named; the prober is then given the folders that hold
    // tables.
    std::string usable;
    int files = 0, refused = 0;
    const std::string wanted = path == "<empty>" ? std::string() : path;
    size_t start = 0;
    while (!wanted.empty() && start <= wanted.size()) {
        size_t end = wanted.find(tb_path_separator(), start);
        if (end == std::string::npos) end = wanted.size();
        const std::string folder = wanted.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            out << "info string SyzygyPath folder '" << folder << "' cannot be opened" << std::endl;
            continue;
        }
        int here = 0;
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) names.push_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const bool wdl = ends_with(name, ".rtbw");
            if (!wdl && !ends_with(name, ".rtbz")) continue;
            const std::string problem = file_problem(folder + "/" + name, wdl);
            if (problem.empty()) {
                ++here;
                continue;
            }
            ++refused;
            out << "info string tablebase file " << folder << "/" << name << " " << problem << "; not used"
                << std::endl;
        }
        if (here == 0) {
            out << "info string SyzygyPath folder '" << folder << "' holds no usable tablebase files" << std::endl;
            continue;
        }
        files += here;
        if (!usable.empty()) usable += tb_path_separator();
        usable += folder;
    }
    // (The prober frees the tables it had itself: freeing them first would
    // free them twice.)
    if (usable.empty()) {
        if (!wanted.empty()) out << "info string no tablebases found; playing without" << std::endl;
        return 0;
    }
    // A file cut short in this way is refused by the prober, which says so
    // on standard output: the line goes out before ours.
    const std::lock_guard<std::mutex> hold(prober_lock);
    const bool loaded = tb_init(usable.c_str());
    std::fflush(stdout);
    const int largest = loaded ? int(TB_LARGEST) : 0;
    if (largest == 0) {
        out << "info string no tablebases could be loaded from '" << wanted << "'; playing without" << std::endl;
        return 0;
    }
    out << "info string found " << files << " tablebase files, up to " << largest << " men";
    if (refused) out << " (" << refused << " refused)";
    out << std::endl;
    return largest;
#else
    if (!path.empty() && path != "<empty>")
        out << "info string this build has no tablebase prober; SyzygyPath ignored" << std::endl;
    return 0;
#endif
}

bool tb_probe_allowed(const Position& pos) {
    // Any rook that may still castle, on any file: the tables know no castling.
    return castling_rooks(pos, WHITE) == 0 && castling_rooks(pos, BLACK) == 0;
}

int tb_probe_wdl_here(const Position& pos, const MoveStorage& st) {
#if defined(CORVANE_SYZYGY)
    const ProberBoard b = prober_board(pos, st);
    const std::lock_guard<std::mutex> hold(prober_lock);
    const unsigned result =
        tb_probe_wdl(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns, 0, 0, b.ep,
                     b.white_to_move);
    return result == TB_RESULT_FAILED ? TB_PROBE_FAILED : int(result);
#else
    (void)pos;
    (void)st;
    return TB_PROBE_FAILED;
#endif
}

bool tb_rank_root(Position& pos, MoveStorage& st, const MoveTable& lists, const ZobristKeys& keys, bool rule50,
                  uint32_t fifty_count, std::vector<TbRankedMove>& ranked) {
    ranked.clear();
#if defined(CORVANE_SYZYGY)
    if (!tb_probe_allowed(pos)) return false;
    const ProberBoard b = prober_board(pos, st);
    const PlyRecord& now = current_record(st);
    const unsigned counter = fifty_count;
    // A position seen twice since the last capture or pawn move: the prober
    // then ranks the wins by their distance alone, so that the game cannot
    // go round in circles.
    bool repeated = false;
    for (uint32_t p = now.first_repeatable_ply + 1; p <= st.ply && !repeated; ++p)
        for (uint32_t q = now.first_repeatable_ply; q < p && !repeated; ++q)
            repeated = st.records[p].key == st.records[q].key;
    // Large (a predicted line for every move): not on the stack.
    auto results = std::make_unique<TbRootMoves>();
    std::unique_lock<std::mutex> hold(prober_lock);
    const int ok = tb_probe_root_dtz(b.white, b.black, b.kings, b.queens, b.rooks, b.bishops, b.knights, b.pawns,
                                     counter, 0, b.ep, b.white_to_move, repeated, rule50, results.get());
    hold.unlock();
    if (!ok || results->size == 0) return false;
    static constexpr int PROMOTION_TYPE[5] = {0, QUEEN, ROOK, BISHOP, KNIGHT};
    const std::vector<const Move*> legal = legal_moves(pos, st, lists, keys);
    for (unsigned i = 0; i < results->size; ++i) {
        const TbRootMove& r = results->moves[i];
        const int from = board_square(TB_MOVE_FROM(r.move)), to = board_square(TB_MOVE_TO(r.move));
        const int promotion = PROMOTION_TYPE[std::min(4u, unsigned(TB_MOVE_PROMOTES(r.move)))];
        const Move* match = nullptr;
        for (const Move* m : legal)
            if (square_index(*m->from) == from && square_index(*m->to) == to && m->promotion == promotion) match = m;
        if (!match) return false;  // a move the board does not know: trust neither
        ranked.push_back(TbRankedMove{match, r.tbRank});
    }
    if (ranked.size() != legal.size()) return false;
    return true;
#else
    (void)pos;
    (void)st;
    (void)lists;
    (void)keys;
    (void)rule50;
    (void)fifty_count;
    return false;
#endif
}
