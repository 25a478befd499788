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
//
// The prober trusts its files: it opens every table name it knows in every
// folder it is given (an open of a FIFO there never returns), maps each file
// whole and follows the offsets written in it. So each file is judged here
// first (a regular file, a whole table's size, no larger than the largest
// real table of its men and kind, the right magic bytes), and the prober is
// shown only the files let through. What these checks cannot see is left as
// the prober has it: a body of garbage behind real magic bytes at a real
// size, or a file cut short after it was mapped, still brings the engine
// down on the table's first probe. Catching those would take reading every
// table's index and block sizes at load (a good share of the 7-man set's
// 17 TiB), or a guard around every probe (a handler to come back from a bus
// error by), which every probe would pay for.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "strong/tablebase.h"

#include "strong/score.h"

#if defined(CORVANE_SYZYGY)
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <tbprobe.h>
#endif

namespace strong {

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

// The largest Syzygy file of each number of men, WDL and DTZ, in bytes, from
// the published sizes of the whole 3- to 7-man set (syzygy-tables.info's
// list of file sizes): KPvK and KRvK for three men, KPvKP and KBNvK for
// four, KQPvKQ and KBNvKP, KRNPvKQ and KRBvKBP, KBNPvKRB and KRBNvKRP for
// seven. (Releases differ a little: the tests' KRvK.rtbz, which matches the
// official checksum, is 7,632 bytes, the list's 8,272; the larger bounds.)
// A larger file is none of the tables, whatever its first bytes say: the
// prober maps a file whole and follows the offsets in it, and a sparse file
// of 1 TiB behind a real header crashed its first probe.
struct LargestTable {
    long long wdl, dtz;
};
constexpr int MIN_TABLE_MEN = 3, MAX_TABLE_MEN = 7;
constexpr LargestTable LARGEST_TABLE[MAX_TABLE_MEN + 1] = {
    {0, 0},
    {0, 0},
    {0, 0},
    {7824LL, 8272LL},
    {245328LL, 461840LL},
    {20403600LL, 32367120LL},
    {2104146832LL, 2167401424LL},
    {141167608656LL, 109857135952LL},
};

bool ends_with(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The men of a table's name ("KRPvKB": 6), or 0 when the name is not one
// the prober would open: two sides joined by 'v', each a king followed by
// queens, rooks, bishops, knights and pawns.
int men_in_name(const std::string& stem) {
    const size_t v = stem.find('v');
    if (v == std::string::npos || stem.find('v', v + 1) != std::string::npos) return 0;
    for (const std::string& side : {stem.substr(0, v), stem.substr(v + 1)}) {
        if (side.empty() || side[0] != 'K') return 0;
        if (side.find_first_not_of("QRBNP", 1) != std::string::npos) return 0;
    }
    const int men = int(stem.size()) - 1;
    return men >= MIN_TABLE_MEN && men <= MAX_TABLE_MEN ? men : 0;
}

// Why a table file cannot be used, or "" when it can. The file is opened
// without waiting (a FIFO named like a table blocks an open for reading
// until a writer comes) and judged by what it is, not by its name alone.
std::string file_problem(const std::string& file, const std::string& name, bool wdl) {
    const int men = men_in_name(name.substr(0, name.size() - std::strlen(".rtbw")));
    if (men == 0)
        return "is not named like a table of " + std::to_string(MIN_TABLE_MEN) + " to " +
               std::to_string(MAX_TABLE_MEN) + " men";
    int flags = O_RDONLY;
#if defined(O_NONBLOCK)
    flags |= O_NONBLOCK;
#endif
#if defined(O_BINARY)
    flags |= O_BINARY;
#endif
    const int fd = open(file.c_str(), flags);
    if (fd < 0) return "cannot be read";
    std::string problem;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        problem = "cannot be read";
    } else if (!S_ISREG(st.st_mode)) {
        problem = "is not a regular file";
    } else {
        const long long size = static_cast<long long>(st.st_size);
        const long long largest = wdl ? LARGEST_TABLE[men].wdl : LARGEST_TABLE[men].dtz;
        unsigned char magic[4] = {0, 0, 0, 0};
        if (size < 64 + 16 || size % 64 != 16) {
            problem = "is cut short or not a table (" + std::to_string(size) + " bytes)";
        } else if (size > largest) {
            problem = "is larger than any real " + std::to_string(men) + "-man " + (wdl ? "WDL" : "DTZ") +
                      " table (" + std::to_string(size) + " bytes, at most " + std::to_string(largest) + ")";
        } else if (read(fd, magic, 4) != 4) {
            problem = "cannot be read";
        } else if (std::memcmp(magic, wdl ? WDL_MAGIC : DTZ_MAGIC, 4) != 0) {
            problem = "is not a Syzygy table (wrong magic bytes)";
        }
    }
    close(fd);
    return problem;
}

// A file the checks let through: its name in a folder and its own path.
struct AcceptedTable {
    std::string name;    // "KQvK.rtbw"
    std::string target;  // the file, absolute, links followed
};

#if !defined(_WIN32)
// The prober is given none of the user's folders, only a private one (made
// by mkdtemp, mode 0700) of links to the files let through. It follows each
// link once, on the table's first probe, and reads the file through its own
// map from then on, so the links cost the probes nothing; they must outlive
// the set of tables they serve, and go with it (when the path changes, and
// at exit). A forked copy of the engine (the data generator's workers)
// shares its parent's tables, and so leaves their links to the process that
// made them.
struct LinksFolder {
    std::string path;  // the folder the prober's tables came from, "" none
    pid_t owner = 0;   // the process that made it
};
LinksFolder links_folder;

void remove_folder(const std::string& folder) {
    if (folder.empty()) return;
    if (DIR* dir = opendir(folder.c_str())) {
        // Only links this file made: unlink removes each link, never what it points to.
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

void remove_own(const LinksFolder& links) {
    if (links.owner == getpid()) remove_folder(links.path);
}

void remove_links_at_exit() {
    remove_own(links_folder);
    links_folder = LinksFolder{};
}

// A fresh private folder holding a link to each table, or "" (said on out).
std::string make_links(const std::vector<AcceptedTable>& tables, std::ostream& out) {
    static bool cleanup_registered = false;
    if (!cleanup_registered) cleanup_registered = std::atexit(remove_links_at_exit) == 0;
    // The prober would read a separator in the folder's name as two folders.
    const char* tmp = std::getenv("TMPDIR");
    std::vector<std::string> bases;
    if (tmp && tmp[0] == '/' && !std::strchr(tmp, tb_path_separator())) bases.push_back(tmp);
    bases.push_back("/tmp");
    std::string folder;
    for (const std::string& base : bases) {
        std::string name = base + "/corvane-syzygy-XXXXXX";
        if (mkdtemp(&name[0])) {
            folder = name;
            break;
        }
    }
    if (folder.empty()) {
        out << "info string no private folder for the tablebase links could be made (" << std::strerror(errno)
            << "); playing without" << std::endl;
        return "";
    }
    for (const AcceptedTable& t : tables) {
        if (symlink(t.target.c_str(), (folder + "/" + t.name).c_str()) != 0) {
            out << "info string no link to tablebase file " << t.target << " could be made (" << std::strerror(errno)
                << "); playing without" << std::endl;
            remove_folder(folder);
            return "";
        }
    }
    return folder;
}
#endif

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
    // Every table file of every folder is checked first, so that each
    // missing folder and each file refused is named; the prober is then
    // shown only the files let through, the first of each name in the
    // folders' order.
    std::vector<AcceptedTable> accepted;
    std::vector<std::string> usable_folders;
    int refused = 0;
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
            const std::string file = folder + "/" + name;
            std::string problem = file_problem(file, name, wdl);
            std::string target = file;
#if !defined(_WIN32)
            if (problem.empty()) {
                char* resolved = realpath(file.c_str(), nullptr);
                if (resolved) {
                    target = resolved;
                    std::free(resolved);
                } else {
                    problem = "cannot be read";
                }
            }
#endif
            if (!problem.empty()) {
                ++refused;
                out << "info string tablebase file " << file << " " << problem << "; not used" << std::endl;
                continue;
            }
            ++here;
            const bool seen = std::any_of(accepted.begin(), accepted.end(),
                                          [&](const AcceptedTable& t) { return t.name == name; });
            if (!seen) accepted.push_back(AcceptedTable{name, target});
        }
        if (here == 0) {
            out << "info string SyzygyPath folder '" << folder << "' holds no usable tablebase files" << std::endl;
            continue;
        }
        usable_folders.push_back(folder);  // (what a build without links gives the prober)
    }
#if !defined(_WIN32)
    // The tables loaded before stay with the prober (it frees them itself
    // on its next load: freeing them first would free them twice), unused
    // from here on, so their links can go.
    const LinksFolder former_links = links_folder;
    links_folder = LinksFolder{};
    if (accepted.empty()) {
        remove_own(former_links);
        if (!wanted.empty()) out << "info string no tablebases found; playing without" << std::endl;
        return 0;
    }
    const std::string usable = make_links(accepted, out);
    if (usable.empty()) {
        remove_own(former_links);
        return 0;
    }
#else
    // No links here (a link needs rights a Windows user may not have): the
    // prober is given the folders themselves, as before, and so meets the
    // files refused above too.
    std::string usable;
    for (const std::string& folder : usable_folders) {
        if (!usable.empty()) usable += tb_path_separator();
        usable += folder;
    }
    if (usable.empty()) {
        if (!wanted.empty()) out << "info string no tablebases found; playing without" << std::endl;
        return 0;
    }
#endif
    std::unique_lock<std::mutex> hold(prober_lock);
    const bool loaded = tb_init(usable.c_str());
    // Whatever the prober says of the files goes out before our own line.
    std::fflush(stdout);
    const int largest = loaded ? int(TB_LARGEST) : 0;
    hold.unlock();
#if !defined(_WIN32)
    remove_own(former_links);
    if (largest > 0) {
        links_folder = LinksFolder{usable, getpid()};
    } else {
        remove_folder(usable);
    }
#endif
    if (largest == 0) {
        out << "info string no tablebases could be loaded from '" << wanted << "'; playing without" << std::endl;
        return 0;
    }
    out << "info string found " << accepted.size() << " tablebase files, up to " << largest << " men";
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

}  // namespace strong
