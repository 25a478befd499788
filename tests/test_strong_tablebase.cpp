// corvane-strong with Syzygy tablebases, through the binary and a pipe:
// positions whose table result is known (read from the tables with Debian's
// fathom prober), the score and the move; tbhits; no probe without tables;
// folders that cannot be used, a table file cut short, and files the prober
// must never be shown (a FIFO, a file larger than any real table), with the
// private folder of links through which it is shown the rest. The 3- and 4-man
// tables are those of ../shared/syzygy beside the source tree, or of the
// folder CORVANE_SYZYGY names. The Windows build has no prober, so these run
// against the Linux build only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/support.h"

using namespace strong;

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

// A FIFO named like a table: the prober opens every table name in every
// folder it is given, and an open of a FIFO for reading waits for a writer
// that never comes ("setoption" never returned). It is refused, and the
// tables beside it, or in a later folder, still serve.
TEST(StrongTablebase, AFifoNamedLikeATableIsRefusedAndTheTablesBesideItServe) {
    NEED_TABLES();
    struct Case {
        const char* what;
        bool own_folder;  // the FIFO alone in a folder before the tables, else beside copies of KPvK's
    };
    const Case cases[] = {
        {"beside the tables", false},
        {"in a folder before the tables", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchDir dir;
        ASSERT_FALSE(dir.path.empty());
        ASSERT_EQ(mkfifo(dir.file("KQvK.rtbw").c_str(), 0600), 0);
        std::string path = dir.path;
        if (c.own_folder) {
            path += ":" + tables_folder();
        } else {
            for (const char* name : {"KPvK.rtbw", "KPvK.rtbz", "KQvK.rtbz"})
                std::ofstream(dir.file(name), std::ios::binary) << file_bytes(tables_folder() + "/" + name);
        }
        const std::string setup = with_tables(path) + "isready\n";
        const Answer pawn = search(setup, "8/8/8/8/8/8/2k1P3/4K3 w - - 0 1", "go depth 8");
        EXPECT_EQ(pawn.status, 0) << pawn.out;
        EXPECT_EQ(count_prefix(split_lines(pawn.out), "readyok"), 1) << pawn.out;
        EXPECT_NE(pawn.out.find("info string tablebase file " + dir.path + "/KQvK.rtbw is not a regular file"),
                  std::string::npos)
            << pawn.out;
        EXPECT_GT(pawn.tbhits, 0) << pawn.last_info;
        EXPECT_TRUE(pawn.tb_score && pawn.cp > 0) << pawn.last_info;
        EXPECT_TRUE(one_of(pawn.bestmove, {"e1f1", "e1f2", "e2e4"})) << pawn.out;
        // The KQvK table refused in the first folder is the later folder's.
        const Answer queen = search(setup, "8/8/8/3k4/8/8/8/KQ6 w - - 0 1", "go depth 8");
        EXPECT_EQ(queen.status, 0) << queen.out;
        EXPECT_FALSE(queen.bestmove.empty()) << queen.out;
        if (c.own_folder) {
            EXPECT_TRUE(queen.tb_score && queen.cp > 0) << queen.last_info;
        }
    }
}

// The first bytes of a real table, then nothing (a sparse file) up to size.
void write_header_only(const std::string& file, const std::string& real, uintmax_t size) {
    std::ofstream(file, std::ios::binary) << file_bytes(real).substr(0, 64);
    std::filesystem::resize_file(file, size);
}

// The prober maps a table whole and follows the offsets in it: a file of a
// table's name behind a real header, larger than any real table of its men,
// crashed the first probe. Each such file is refused by its men and kind
// (the largest real ones: 7,824 and 8,272 bytes for three men, 461,840 for a
// 4-man DTZ table, 109,857,135,952 for a 7-man one), a file at the bound is
// not, and the engine plays on with the rest.
TEST(StrongTablebase, AFileLargerThanAnyRealTableOfItsMenIsRefused) {
    NEED_TABLES();
    struct Case {
        const char* name;
        const char* header;  // the real table whose first bytes it has
        uintmax_t size;
        const char* complaint;  // nullptr: let through
    };
    const Case cases[] = {
        {"KQvK.rtbw", "KQvK.rtbw", (uintmax_t(1) << 40) + 16, "is larger than any real 3-man WDL table"},
        {"KRvK.rtbw", "KRvK.rtbw", 7824 + 64, "is larger than any real 3-man WDL table"},
        {"KRvK.rtbz", "KRvK.rtbz", 8272 + 64, "is larger than any real 3-man DTZ table"},
        {"KRvKR.rtbz", "KRvKR.rtbz", 461840 + 64, "is larger than any real 4-man DTZ table"},
        {"KRBNvKRP.rtbz", "KRvKR.rtbz", 109857135952ULL + 64, "is larger than any real 7-man DTZ table"},
        {"KBNPvKRB.rtbw", "KRvKR.rtbw", 141167608656ULL, nullptr},
        {"KQQQQQvKQ.rtbw", "KQvK.rtbw", 272, "is not named like a table of 3 to 7 men"},
    };
    const ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const char* name : {"KPvK.rtbw", "KPvK.rtbz", "KQvK.rtbz"})
        std::ofstream(dir.file(name), std::ios::binary) << file_bytes(tables_folder() + "/" + name);
    for (const Case& c : cases) write_header_only(dir.file(c.name), tables_folder() + "/" + c.header, c.size);
    const std::string setup = with_tables(dir.path) + "isready\n";
    // KQvK's WDL table refused: searched without it, and no probe of it.
    const Answer queen = search(setup, "8/8/8/3k4/8/8/8/KQ6 w - - 0 1", "go depth 8");
    EXPECT_EQ(queen.status, 0) << queen.out;
    EXPECT_FALSE(queen.bestmove.empty()) << queen.out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = "info string tablebase file " + dir.path + "/" + c.name + " ";
        if (c.complaint) {
            EXPECT_NE(queen.out.find(line + c.complaint), std::string::npos) << queen.out;
        } else {
            EXPECT_EQ(queen.out.find(line), std::string::npos) << queen.out;
        }
    }
    EXPECT_NE(queen.out.find("info string found 4 tablebase files, up to 7 men (6 refused)"), std::string::npos)
        << queen.out;
    const Answer pawn = search(setup, "8/8/8/8/8/8/2k1P3/4K3 w - - 0 1", "go depth 8");
    EXPECT_EQ(pawn.status, 0) << pawn.out;
    EXPECT_GT(pawn.tbhits, 0) << pawn.last_info;
    EXPECT_TRUE(pawn.tb_score && pawn.cp > 0) << pawn.last_info;
}

// The folders' entries, sorted.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(folder, error)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// TMPDIR set to a folder for the scope, and the former value back after.
struct TmpdirFor {
    std::string saved;
    bool had = false;
    explicit TmpdirFor(const std::string& folder) {
        if (const char* v = std::getenv("TMPDIR")) {
            saved = v;
            had = true;
        }
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TmpdirFor() {
        if (had) {
            setenv("TMPDIR", saved.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
};

// The prober is shown one private folder under TMPDIR: a link to each file
// let through, the first of each name in the folders' order, to its own
// absolute path; nothing of the files refused. A new path replaces the
// folder, and no tables remove it.
TEST(StrongTablebase, TheProberIsShownLinksToTheFilesLetThroughInAFolderOfItsOwn) {
    if (!tb_supported()) GTEST_SKIP() << "no tablebase prober in this build";
    NEED_TABLES();
    const ScratchDir tmp, mine;
    ASSERT_FALSE(tmp.path.empty());
    ASSERT_FALSE(mine.path.empty());
    const TmpdirFor scope(tmp.path);
    for (const char* name : {"KPvK.rtbw", "KPvK.rtbz"})
        std::ofstream(mine.file(name), std::ios::binary) << file_bytes(tables_folder() + "/" + name);
    const std::string cut = file_bytes(tables_folder() + "/KQvK.rtbw").substr(0, 100);
    std::ofstream(mine.file("KQvK.rtbw"), std::ios::binary) << cut;
    std::string spoilt = file_bytes(tables_folder() + "/KQvK.rtbz");
    spoilt[0] = char(spoilt[0] ^ 0x5A);
    std::ofstream(mine.file("KQvK.rtbz"), std::ios::binary) << spoilt;

    std::ostringstream out;
    EXPECT_EQ(tb_load(mine.path + ":" + tables_folder(), out), 4) << out.str();
    const std::vector<std::string> made = entries(tmp.path);
    ASSERT_EQ(made.size(), 1u) << out.str();
    EXPECT_EQ(made[0].rfind("corvane-syzygy-", 0), 0u) << made[0];
    const std::string links = tmp.path + "/" + made[0];
    struct stat st;
    ASSERT_EQ(stat(links.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::vector<std::string> tables = entries(tables_folder());
    std::vector<std::string> expected;
    for (const std::string& name : tables)
        if (name.size() > 5 && (name.substr(name.size() - 5) == ".rtbw" || name.substr(name.size() - 5) == ".rtbz"))
            expected.push_back(name);
    EXPECT_EQ(entries(links), expected);
    for (const std::string& name : entries(links)) {
        SCOPED_TRACE(name);
        const std::filesystem::path link = links + "/" + name;
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        const std::filesystem::path target = std::filesystem::read_symlink(link);
        EXPECT_TRUE(target.is_absolute()) << target;
        const bool own = name == "KPvK.rtbw" || name == "KPvK.rtbz";
        EXPECT_EQ(target, std::filesystem::canonical((own ? mine.path : tables_folder()) + "/" + name));
    }

    EXPECT_EQ(tb_load(tables_folder(), out), 4) << out.str();
    const std::vector<std::string> remade = entries(tmp.path);
    ASSERT_EQ(remade.size(), 1u);
    EXPECT_NE(remade[0], made[0]);
    EXPECT_EQ(entries(tmp.path + "/" + remade[0]), expected);

    EXPECT_EQ(tb_load("<empty>", out), 0);
    EXPECT_TRUE(entries(tmp.path).empty());
    EXPECT_EQ(tb_load(tables_folder(), out), 4);
    EXPECT_EQ(tb_load("/nonexistent/syzygy", out), 0);
    EXPECT_TRUE(entries(tmp.path).empty());
}

// A forked copy of the engine (the data generator's workers) shares the
// tables of the process that loaded them: its exit leaves them their links.
TEST(StrongTablebase, AForkedCopysExitLeavesTheLinksOfTheProcessThatMadeThem) {
    if (!tb_supported()) GTEST_SKIP() << "no tablebase prober in this build";
    NEED_TABLES();
    const ScratchDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    const TmpdirFor scope(tmp.path);
    std::ostringstream out;
    ASSERT_EQ(tb_load(tables_folder(), out), 4) << out.str();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) std::exit(0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::vector<std::string> made = entries(tmp.path);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(entries(tmp.path + "/" + made[0]).size(), 70u);
    EXPECT_EQ(tb_load("<empty>", out), 0);
    EXPECT_TRUE(entries(tmp.path).empty());
}

// The folder of links lives while the engine does, and goes when it ends,
// by "quit" or at the end of its input.
TEST(StrongTablebase, TheFolderOfLinksGoesWhenTheEngineEnds) {
    NEED_TABLES();
    if (!tb_supported() || foreign_strong_engine()) GTEST_SKIP() << "the links are made by a build with the prober";
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "end of input");
        const ScratchDir tmp, work;
        ASSERT_FALSE(tmp.path.empty());
        ASSERT_FALSE(work.path.empty());
        // The listing is taken once the engine has answered "isready", so
        // after the tables were loaded; the engine waits for more input then.
        const std::string out = work.path + "/out", during = work.path + "/during", after = work.path + "/after";
        const std::string script = "{ printf 'setoption name SyzygyPath value " + tables_folder() +
                                   "\\nisready\\n'; until grep -q readyok " + out + "; do sleep 0.05; done; ls " +
                                   tmp.path + " > " + during + "; " + (quit ? "printf 'quit\\n'; " : "") +
                                   "} | TMPDIR=" + tmp.path + " " + strong_command() + " > " + out + "; ls " +
                                   tmp.path + " > " + after + "; cat " + out;
        const RunResult r = run_shell(script);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("info string found 70 tablebase files, up to 4 men"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(during).rfind("corvane-syzygy-", 0), 0u) << read_file(during);
        EXPECT_EQ(split_lines(read_file(during)).size(), 1u);
        EXPECT_EQ(read_file(after), "");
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
