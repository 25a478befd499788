// corvane-strong with Syzygy tablebases, through the binary and a pipe:
// positions whose table result is known (read from the tables with Debian's
// fathom prober), the score and the move; tbhits; no probe without tables;
// folders that cannot be used and a table file cut short. The 3- and 4-man
// tables are those of ../shared/syzygy beside the source tree, or of the
// folder CORVANE_SYZYGY names. The Windows build has no prober, so these run
// against the Linux build only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

std::string tables_folder() {
    if (const char* dir = std::getenv("CORVANE_SYZYGY")) return dir;
    return std::string(CORVANE_SOURCE_DIR) + "/../shared/syzygy";
}

bool have_tables() {
    struct stat st;
    return stat((tables_folder() + "/KQvKR.rtbw").c_str(), &st) == 0 &&
           stat((tables_folder() + "/KPvK.rtbz").c_str(), &st) == 0;
}

#define NEED_TABLES()                                                                 \
    do {                                                                              \
        if (!have_tables()) GTEST_SKIP() << "no Syzygy tables in " << tables_folder(); \
    } while (0)

// The last info line and the answer of one search.
struct Answer {
    std::string out;
    int status = -1;
    std::string last_info;
    std::string bestmove;
    bool tb_score = false;  // the score is a table result (beyond every evaluation)
    long long cp = 0;
    long long tbhits = -1;  // -1: not on the line
};

Answer search(const std::string& setup, const std::string& fen, const std::string& go) {
    const RunResult r = run_strong(setup + "position fen " + fen + "\n" + go + "\n");
    Answer a;
    a.out = r.out;
    a.status = r.status;
    for (const std::string& line : split_lines(r.out)) {
        if (line.rfind("info depth", 0) == 0 && line.find(" score ") != std::string::npos) a.last_info = line;
        if (line.rfind("bestmove ", 0) == 0) a.bestmove = split_words(line)[1];
    }
    std::smatch m;
    if (std::regex_search(a.last_info, m, std::regex(" score cp (-?\\d+)"))) {
        a.cp = std::stoll(m[1]);
        a.tb_score = a.cp >= 10000 || a.cp <= -10000;
    }
    if (std::regex_search(a.last_info, m, std::regex(" tbhits (\\d+)"))) a.tbhits = std::stoll(m[1]);
    return a;
}

std::string with_tables(const std::string& folder) { return "setoption name SyzygyPath value " + folder + "\n"; }

bool one_of(const std::string& move, const std::vector<std::string>& moves) {
    for (const std::string& m : moves)
        if (m == move) return true;
    return false;
}

enum Result { WIN, DRAW, LOSS };

// Each position's result for the side to move and the moves that keep it,
// both from the tables (fathom --path=... FEN).
struct KnownCase {
    const char* what;
    const char* fen;
    Result result;
    std::vector<std::string> keeping;
};

const KnownCase KNOWN[] = {
    {"KQvKR, a win: every move but the five that drop the queen or stalemate keeps it",
     "8/8/6k1/8/8/8/1K2Q3/7r w - - 0 1", WIN,
     {"b2a2", "b2c2", "b2a3", "b2b3", "b2c3", "e2c2", "e2d2", "e2f2", "e2g2", "e2d3", "e2e3", "e2f3", "e2c4", "e2e4",
      "e2g4", "e2b5", "e2e5", "e2a6", "e2e6", "e2e7", "e2e8"}},
    {"KRvKB, a draw held: six bishop moves lose", "8/5k1K/5b2/3R4/8/8/8/8 b - - 0 1", DRAW,
     {"f7e6", "f7e7", "f7e8", "f7f8", "f6a1", "f6b2", "f6c3", "f6h4", "f6e7"}},
    {"KPvK, a win: e3 would draw", "8/8/8/8/8/8/2k1P3/4K3 w - - 0 1", WIN, {"e1f1", "e1f2", "e2e4"}},
    {"KPvK, a draw", "8/8/8/8/8/2k5/2P5/2K5 w - - 0 1", DRAW, {"c1b1", "c1d1"}},
    // Without the tables the engine centralises its king here (Kd4, a draw).
    {"KPvKP, the only winning move is the rook's pawn's", "8/8/1k6/5p2/8/3K4/7P/8 w - - 0 1", WIN, {"h2h4"}},
    {"KQvKP, the only drawing move is the promotion to a queen", "8/8/8/6k1/3Q4/8/1K5p/8 b - - 0 1", DRAW, {"h2h1q"}},
    {"KQvK, the losing side: every move loses, and the score says so", "8/8/8/3k4/8/8/8/KQ6 b - - 0 1", LOSS, {}},
};

TEST(StrongTablebase, KnownPositionsGetTheTableScoreAndAMoveThatKeepsIt) {
    NEED_TABLES();
    for (const KnownCase& c : KNOWN) {
        SCOPED_TRACE(c.what);
        for (const char* go : {"go depth 1", "go depth 8"}) {
            SCOPED_TRACE(go);
            const Answer a = search(with_tables(tables_folder()), c.fen, go);
            EXPECT_EQ(a.status, 0) << a.out;
            EXPECT_GT(a.tbhits, 0) << a.last_info;
            if (!c.keeping.empty()) {
                EXPECT_TRUE(one_of(a.bestmove, c.keeping)) << a.bestmove << "\n" << a.out;
            }
            switch (c.result) {
            case WIN: EXPECT_TRUE(a.tb_score && a.cp > 0) << a.last_info; break;
            case LOSS: EXPECT_TRUE(a.tb_score && a.cp < 0) << a.last_info; break;
            case DRAW: EXPECT_EQ(a.cp, 0) << a.last_info; break;
            }
        }
    }
}

// The same on four threads sharing the tables. Each position in a fresh
// engine: the threads meet at the tables' first probes, where the prober sets
// each table up (unguarded, that crashed it one time in three here).
TEST(StrongTablebase, SeveralThreadsProbeAndKeepTheResult) {
    NEED_TABLES();
    for (const KnownCase& c : KNOWN) {
        SCOPED_TRACE(c.what);
        const Answer a =
            search(with_tables(tables_folder()) + "setoption name Threads value 4\n", c.fen, "go depth 12");
        EXPECT_EQ(a.status, 0) << a.out;
        EXPECT_GT(a.tbhits, 0) << a.last_info;
        if (!c.keeping.empty()) {
            EXPECT_TRUE(one_of(a.bestmove, c.keeping)) << a.bestmove << "\n" << a.out;
        }
        if (c.result == DRAW) {
            EXPECT_EQ(a.cp, 0) << a.last_info;
        } else {
            EXPECT_TRUE(a.tb_score && (a.cp > 0) == (c.result == WIN)) << a.last_info;
        }
    }
}

TEST(StrongTablebase, NoTablesMeansNoProbeAndNoTableScore) {
    NEED_TABLES();
    struct Case {
        const char* what;
        std::string setup;
    };
    const Case cases[] = {
        {"no option", ""},
        {"<empty>", "setoption name SyzygyPath value <empty>\n"},
        {"tables loaded and then taken away", with_tables(tables_folder()) + "setoption name SyzygyPath value <empty>\n"},
        {"a probe limit of 0", with_tables(tables_folder()) + "setoption name SyzygyProbeLimit value 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = search(c.setup, "8/8/8/8/8/8/2k1P3/4K3 w - - 0 1", "go depth 6");
        EXPECT_EQ(a.status, 0) << a.out;
        EXPECT_TRUE(a.tbhits <= 0) << a.last_info;
        EXPECT_FALSE(a.tb_score) << a.last_info;
        EXPECT_FALSE(a.bestmove.empty()) << a.out;
    }
}

TEST(StrongTablebase, AFolderThatCannotBeUsedIsNamedAndTheOthersServe) {
    NEED_TABLES();
    const ScratchDir empty;
    ASSERT_FALSE(empty.path.empty());
    struct Case {
        const char* what;
        std::string path;
        bool probes;  // a usable folder remains
    };
    const Case cases[] = {
        {"a missing folder", "/nonexistent/syzygy", false},
        {"a folder with no tables", empty.path, false},
        {"a missing folder before a good one", "/nonexistent/syzygy:" + tables_folder(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = search(with_tables(c.path), "8/8/8/8/8/8/2k1P3/4K3 w - - 0 1", "go depth 6");
        EXPECT_EQ(a.status, 0) << a.out;
        const std::string first_folder = c.path.substr(0, c.path.find(':'));
        EXPECT_NE(a.out.find("info string SyzygyPath folder '" + first_folder + "'"), std::string::npos) << a.out;
        EXPECT_FALSE(a.bestmove.empty()) << a.out;
        if (c.probes) {
            EXPECT_GT(a.tbhits, 0) << a.last_info;
            EXPECT_TRUE(one_of(a.bestmove, {"e1f1", "e1f2", "e2e4"})) << a.out;
        } else {
            EXPECT_TRUE(a.tbhits <= 0) << a.last_info;
            EXPECT_EQ(a.out.find("info string found"), std::string::npos) << a.out;
        }
    }
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the KPvK tables with one file cut short or spoilt, beside good
// KQvK ones: the bad file is named and refused, the good ones probed, and the
// KPvK position still played (searched without its tables).
TEST(StrongTablebase, ATableFileCutShortOrSpoiltIsRefusedAndTheRestUsed) {
    NEED_TABLES();
    struct Case {
        const char* what;
        const char* file;
        bool cut;  // cut short, else its magic bytes spoilt
        const char* complaint;
    };
    const Case cases[] = {
        {"WDL cut in half", "KPvK.rtbw", true, "is cut short"},
        {"DTZ cut to a few bytes", "KPvK.rtbz", true, "is cut short"},
        {"WDL with wrong magic bytes", "KPvK.rtbw", false, "is not a Syzygy table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchDir dir;
        ASSERT_FALSE(dir.path.empty());
        for (const char* name : {"KQvK.rtbw", "KQvK.rtbz", "KPvK.rtbw", "KPvK.rtbz"}) {
            std::string bytes = file_bytes(tables_folder() + "/" + name);
            ASSERT_GT(bytes.size(), 200u) << name;
            if (std::string(name) == c.file) {
                if (c.cut) {
                    bytes.resize(std::string(name).back() == 'w' ? bytes.size() / 2 + 5 : 40);
                } else {
                    bytes[1] = char(bytes[1] ^ 0x5A);
                }
            }
            std::ofstream(dir.file(name), std::ios::binary) << bytes;
        }
        const std::string setup = with_tables(dir.path);
        const Answer pawn = search(setup, "8/8/8/8/8/8/2k1P3/4K3 w - - 0 1", "go depth 8");
        EXPECT_EQ(pawn.status, 0) << pawn.out;
        EXPECT_NE(pawn.out.find(std::string("info string tablebase file ") + dir.path + "/" + c.file + " " + c.complaint),
                  std::string::npos)
            << pawn.out;
        EXPECT_FALSE(pawn.bestmove.empty()) << pawn.out;
        const Answer queen = search(setup, "8/8/8/3k4/8/8/8/KQ6 w - - 0 1", "go depth 8");
        EXPECT_EQ(queen.status, 0) << queen.out;
        EXPECT_GT(queen.tbhits, 0) << queen.last_info;
        EXPECT_TRUE(queen.tb_score && queen.cp > 0) << queen.last_info;
    }
}

TEST(StrongTablebase, OptionsRefuseValuesOutOfRange) {
    struct Case {
        const char* line;
        const char* complaint;
    };
    const Case cases[] = {
        {"setoption name SyzygyProbeDepth value 0", "info string SyzygyProbeDepth must be a depth from 1 to 100"},
        {"setoption name SyzygyProbeLimit value 8", "info string SyzygyProbeLimit must be a number of men from 0 to 7"},
        {"setoption name Syzygy50MoveRule value maybe", "info string Syzygy50MoveRule must be true or false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const RunResult r = run_strong(std::string(c.line) + "\nisready\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(c.complaint), std::string::npos) << r.out;
    }
}

}  // namespace
