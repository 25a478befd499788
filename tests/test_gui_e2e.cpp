// What real GUIs send, through the real binary: nothing is fatal, lost or
// misread. Input that must arrive during a search is paced by a shell with
// sleeps; the assertions are on the order and content of the lines, never on
// how long anything took.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

using Lines = std::vector<std::string>;

size_t index_of(const Lines& lines, const std::string& line) {
    return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// The short FEN that the "info" report prints on the line after "FEN: " (the
// move list before it may end on the same line as the label).
std::string reported_fen(const Lines& lines) {
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].find("FEN: ") != std::string::npos) return lines[i + 1];
    return "(no FEN in the report)";
}

// The legal moves the "info" report lists for the position of a "position" line.
std::vector<std::string> legal_moves(const std::string& position_line) {
    const RunResult r = run_engine(position_line + "\ninfo\n");
    std::vector<std::string> moves;
    const size_t from = r.out.find("Available moves :\n"), to = r.out.find("FEN:");
    if (from == std::string::npos || to == std::string::npos) return moves;
    for (const std::string& word : split_words(r.out.substr(from + 18, to - from - 18))) {
        std::string w = word;
        w.erase(std::remove(w.begin(), w.end(), '\n'), w.end());
        if (!w.empty()) moves.push_back(w);
    }
    return moves;
}

// Runs the engine on a named pipe that `feed` (shell commands writing lines,
// with sleeps) writes to and that stays open until the engine has exited; then
// prints "status N". An engine that waits for the end of its input hangs here
// until the timeout kills it.
RunResult run_held_open(const std::string& feed, int timeout_s = 60) {
    return run_shell("d=$(mktemp -d) && mkfifo \"$d/in\" && { " + engine_command() +
                         " < \"$d/in\" & pid=$!; exec 3>\"$d/in\"; { " + feed + "; } >&3; wait $pid; "
                         "echo \"status $?\"; exec 3>&-; rm -rf \"$d\"; }",
                     timeout_s);
}

}  // namespace

// ---- The hash option ----

TEST(GuiE2E, AfterABadHashSizeTheEngineSearchesAndTakesAGoodOne) {
    const RunResult bad = run_engine("setoption name hash value 64\nposition startpos\ngo depth 2\n");
    EXPECT_EQ(bad.status, 0);
    EXPECT_EQ(count_prefix(split_lines(bad.out), "bestmove "), 1);
    // A usable size still takes effect after a refused one: the report counts its entries.
    const RunResult r = run_engine("setoption name hash value 64\nsetoption name hash value 12\ninfo\n");
    EXPECT_NE(r.out.find("4096 entries, "), std::string::npos) << r.out;
}

// ---- Lines during a search ----

TEST(GuiE2E, IsreadyDuringASearchIsAnsweredAndTheSearchGoesOn) {
    const RunResult r = run_shell("(echo 'go infinite'; sleep 0.5; echo isready; sleep 0.5; echo stop) | " +
                                  engine_command());
    const Lines lines = split_lines(r.out);
    const size_t ready = index_of(lines, "readyok");
    ASSERT_LT(ready, lines.size()) << r.out;
    // Still searching after the answer: the bestmove comes only after "stop".
    EXPECT_EQ(count_prefix(lines, "bestmove "), 1) << r.out;
    EXPECT_LT(ready, lines.size() - 1) << r.out;
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << r.out;
}

TEST(GuiE2E, QuitDuringASearchAnswersAndExits) {
    for (const char* go : {"go infinite", "go", "go depth 60", "go movetime 60000"}) {
        // The input stays open after "quit": the engine must not wait for its end.
        const RunResult r = run_held_open(std::string("echo '") + go + "'; sleep 0.5; echo quit");
        const Lines lines = split_lines(r.out);
        ASSERT_GE(lines.size(), 2u) << go;
        EXPECT_EQ(count_prefix(lines, "bestmove "), 1) << go << r.out;
        EXPECT_EQ(lines.back(), "status 0") << go;
    }
}

TEST(GuiE2E, LinesSentWithStopAreKeptForTheCommandLoop) {
    // What analysis GUIs send when the user moves: all in one write.
    for (int run = 0; run < 5; ++run) {
        const RunResult r = run_shell("(echo 'go infinite'; sleep 0.3; printf 'stop\\nposition startpos moves e2e4\\n"
                                      "go depth 2\\n') | " + engine_command());
        const Lines lines = split_lines(r.out);
        ASSERT_EQ(count_prefix(lines, "bestmove "), 2) << r.out;
        // The second answer is Black's, from the position after e2e4.
        const std::vector<std::string> black = legal_moves("position startpos moves e2e4");
        const std::string last = lines.back().substr(9);
        EXPECT_NE(std::find(black.begin(), black.end(), last), black.end()) << r.out;
    }
    const RunResult r = run_held_open("echo 'go infinite'; sleep 0.3; printf 'stop\\nquit\\n'");
    const Lines lines = split_lines(r.out);
    EXPECT_EQ(count_prefix(lines, "bestmove "), 1) << r.out;
    EXPECT_EQ(lines.back(), "status 0");
}

TEST(GuiE2E, HalfALineDoesNotHoldUpTheSearch) {
    // The rest of "isready" is sent only once the 100 ms search has answered:
    // a poll that waited for it would never answer (the run times out).
    const RunResult r = run_engine_paced({{"go movetime 100\nisre", "", 0}, {"ady\n", "bestmove ", 1}});
    const Lines lines = split_lines(r.out);
    const size_t best = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }) -
                        lines.begin();
    const size_t ready = index_of(lines, "readyok");
    ASSERT_LT(best, lines.size()) << r.out;
    ASSERT_LT(ready, lines.size()) << r.out;
    EXPECT_LT(best, ready) << r.out;
}

TEST(GuiE2E, EndOfInputStopsOnlySearchesWithoutLimits) {
    // Without a limit of its own the search would run for ever after a GUI crash.
    for (const char* go : {"go infinite", "go"}) {
        const RunResult r = run_shell(std::string("(echo '") + go + "'; sleep 0.3) | " + engine_command() +
                                          "; echo \"status $?\"",
                                      60);
        const Lines lines = split_lines(r.out);
        EXPECT_EQ(count_prefix(lines, "bestmove "), 1) << go << r.out;
        EXPECT_EQ(lines.back(), "status 0") << go;
    }
    // A depth or a time limit is still searched to its end.
    const RunResult depth = run_engine("go depth 5\n");
    bool reached = false;
    for (const std::string& line : split_lines(depth.out)) reached |= line.find(" depth 5 pv ") != std::string::npos;
    EXPECT_TRUE(reached) << depth.out;
}

TEST(GuiE2E, GoInfiniteHoldsItsAnswerUntilStop) {
    // Mate in one is found at once; the answer still waits for "stop". The
    // "isready" goes after the mate's score line, the "stop" after its answer.
    const RunResult r = run_engine_paced({{"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\ngo infinite\n", "", 0},
                                          {"isready\n", "info score mate 1 ", 1},
                                          {"stop\n", "readyok", 1}});
    const Lines lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 7u) << r.out;
    const size_t ready = index_of(lines, "readyok");
    ASSERT_LT(ready, lines.size()) << r.out;
    ASSERT_EQ(count_prefix(lines, "bestmove "), 1) << r.out;
    EXPECT_EQ(lines.back(), "bestmove d1d8");
    EXPECT_LT(ready, lines.size() - 1);
    // Its content is what it would have been: the closing lines, then the move.
    EXPECT_EQ(lines[lines.size() - 2].rfind("info hashfull ", 0), 0u) << r.out;
    EXPECT_EQ(lines[lines.size() - 5].rfind("info nodes ", 0), 0u) << r.out;

    // With no legal move at all the answer waits too: whenever "isready"
    // arrives, its answer comes first.
    const RunResult mated = run_engine_paced({{"position fen 6k1/5ppp/8/8/8/8/5PPP/3r2K1 w - - 0 1\ngo infinite\n"
                                               "isready\n", "", 0},
                                              {"stop\n", "readyok", 1}});
    const Lines mated_lines = split_lines(mated.out);
    ASSERT_FALSE(mated_lines.empty()) << mated.out;
    EXPECT_LT(index_of(mated_lines, "readyok"), index_of(mated_lines, "bestmove 0000")) << mated.out;
    EXPECT_EQ(mated_lines.back(), "bestmove 0000");
}

// ---- Positions ----

TEST(GuiE2E, GameLinesOfAnyLengthArePlayedInFull) {
    // Knights out and back: every ply reversible, as in a game no GUI
    // adjudicates. Any of these lines is longer than the ply storage; the game
    // record keeps only the plies that can repeat, yet every move is played
    // and the search answers from the real position.
    const auto shuffle = [](int plies) {
        std::string moves;
        for (int i = 0; i < plies / 4; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
        return moves;
    };
    const std::string start = "position startpos moves";
    // A capture part-way, so that the record restarts at an irreversible move too.
    const std::string capture = " e2e4 d7d5 e4d5 d8d5";
    struct Case {
        const char* what;
        std::vector<std::string> turns;  // turn k is sent once k searches have answered
        int readyoks;
        int bestmoves;
        // When the output ends with the answer: the moves of a short line to
        // the same position, in which that answer must be legal.
        std::optional<std::string> answer_after;
        const char* line;  // a line the output must hold, or none
    };
    const Case cases[] = {
        {"600 plies", {start + shuffle(600) + "\ngo depth 4\n"}, 0, 1, "", nullptr},
        {"2000 plies: White to move in the initial position", {start + shuffle(2000) + "\ngo depth 3\n"}, 0, 1, "",
         nullptr},
        {"2001 plies: Black to move", {start + shuffle(2000) + " e2e4\ngo depth 3\n"}, 0, 1, " e2e4",
         nullptr},
        {"a capture after 2000 plies, then 600 more", {start + shuffle(2000) + capture + shuffle(600) + " b1c3\n"
         "go depth 3\n"}, 0, 1, capture + " b1c3", nullptr},
        // Lines sent during a search, other than "stop", are dropped: the
        // search comes last.
        {"1200 plies, 400, then 1200 again before the search",
         {start + shuffle(1200) + "\nisready\n" + start + shuffle(400) + "\nisready\n" + start + shuffle(1200) +
          "\ngo depth 2\n"},
         2, 1, "", nullptr},
        // A second search after the engine's own move: White moved first from
        // the initial position, then Black answered, so White is to move again.
        {"1200 plies, two searches, then the report",
         {start + shuffle(1200) + "\ngo depth 4\n", "go depth 3\n", "info\n"}, 0, 2, std::nullopt,
         "It's whites turn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchDir dir;  // no parameter file: the identification comes first
        const RunResult r = c.turns.size() == 1 ? run_engine(c.turns[0], dir.path) : run_engine_in_turns(c.turns);
        EXPECT_EQ(r.status, 0);
        const Lines lines = split_lines(r.out);
        ASSERT_GE(lines.size(), 2u + c.readyoks + c.bestmoves) << r.out.substr(0, 300);
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + 2), Lines({"id name Corvane v. 1.4a", "id author Morlinde"}));
        EXPECT_EQ(count_prefix(lines, "error"), 0) << r.out.substr(0, 300);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "readyok"), c.readyoks);
        ASSERT_EQ(count_prefix(lines, "bestmove "), c.bestmoves);
        if (c.line) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        }
        if (c.answer_after) {
            ASSERT_EQ(lines.back().rfind("bestmove ", 0), 0u) << lines.back();
            const std::vector<std::string> legal = legal_moves(start + *c.answer_after);
            ASSERT_FALSE(legal.empty());
            const std::string best = lines.back().substr(9);
            EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << best << " after" << *c.answer_after;
        }
    }
}

TEST(GuiE2E, FensWithoutMoveCountersAreReadWhole) {
    struct Case {
        const char* command;
        const char* fen;  // the report's short FEN of the result
    } cases[] = {
        {"position fen 4k3/8/8/8/8/8/8/R3K2R w KQ", "4k3/8/8/8/8/8/8/R3K2R w KQ"},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w", "4k3/8/8/8/8/8/8/4K2R w "},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w K moves e1g1", "4k3/8/8/8/8/8/8/5RK1 b "},
        {"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - moves e2e4 e8d7", "8/3k4/8/8/4P3/8/8/4K3 w "},
        {"position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4", "4k3/8/8/8/4P3/8/8/4K3 b "},
    };
    for (const Case& c : cases) {
        const RunResult r = run_engine(std::string(c.command) + "\ninfo\n");
        const Lines lines = split_lines(r.out);
        EXPECT_EQ(reported_fen(lines), c.fen) << c.command;
    }
}

TEST(GuiE2E, OnlyLegalMoveWordsArePlayed) {
    struct Case {
        const char* command;
        const char* error;  // the one error line, or none
        const char* fen;    // the report's short FEN of the result
    } cases[] = {
        // The king would stay in check; the next word is still played.
        {"position fen 4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1 moves e1g1 e1f1", "error: illegal move e1g1",
         "4k3/8/8/8/8/8/4r3/R4K1R b "},
        // Castling through an attacked square.
        {"position fen 3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1 moves e1c1 a1a2", "error: illegal move e1c1",
         "3rk3/8/8/8/8/8/R7/4K2R b K"},
        // A pinned piece.
        {"position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1 moves e2c3", "error: illegal move e2c3",
         "4k3/4r3/8/8/8/8/4N3/4K3 w "},
        // A promotion letter on a move that is no promotion means nothing.
        {"position startpos moves e2e4q e7e5n", nullptr, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_engine(std::string(c.command) + "\ninfo\n");
        const Lines lines = split_lines(r.out);
        if (c.error) {
            EXPECT_EQ(lines.at(2), c.error) << c.command;
            EXPECT_EQ(count_prefix(lines, "error"), 1) << c.command;
        } else {
            EXPECT_EQ(count_prefix(lines, "error"), 0) << c.command;
        }
        EXPECT_EQ(reported_fen(lines), c.fen) << c.command;
    }
}

// ---- Counters ----

TEST(GuiE2E, NodeCountsNeverGoBelowZero) {
    // Black's first root moves are illegal: the count used to step below zero
    // and print as four billion.
    const RunResult r = run_engine("position fen 5k2/1Q6/2R5/5p2/5K2/8/8/8 b - - 0 55\ngo depth 3\n");
    int checked = 0;
    for (const std::string& line : split_lines(r.out)) {
        for (const char* prefix : {"info nodes ", "info nps "}) {
            if (line.rfind(prefix, 0) != 0) continue;
            const std::string number = line.substr(std::string(prefix).size());
            ASSERT_FALSE(number.empty());
            EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
            EXPECT_LT(std::stoull(number), 1000000000ull) << line;
            ++checked;
        }
    }
    EXPECT_GT(checked, 4) << r.out;
}

// ---- The parameter file ----

TEST(ParameterFile, ValuesThatAreNoSaneIntegerAreParseErrors) {
    const ScratchDir dir;
    for (const char* value : {"abc", "NaN", "42abc", "", "2147483647", "-50001", "50001", "1.5"}) {
        std::string text = default_params_text();
        const std::string from = "WP_value = 100;";
        text.replace(text.find(from), from.size(), std::string("WP_value = ") + value + ";");
        dir.write(CUSTOM_FILE, text);
        const RunResult r = run_engine("eval\n", dir.path);
        const Lines lines = split_lines(r.out);
        ASSERT_GE(lines.size(), 1u) << value;
        EXPECT_EQ(lines[0], "Error! while parsing 'WP_value ' in the config file") << value;
        EXPECT_EQ(count_prefix(lines, "PAY ATTENTION"), 0) << value;
        EXPECT_EQ(lines.back(), "position evaluation :0") << value;
    }
    // The limits themselves are values, and a table cell is held to the same rule.
    std::string text = default_params_text();
    text.replace(text.find("WP_value = 100;"), 15, "WP_value = +50000;");
    dir.write(CUSTOM_FILE, text);
    EXPECT_EQ(split_lines(run_engine("", dir.path).out).at(0), CUSTOM_FILE_NOTICE);
    text = default_params_text();
    text.replace(text.find("{-50, -40, -30"), 4, "{x");
    dir.write(CUSTOM_FILE, text);
    EXPECT_EQ(split_lines(run_engine("", dir.path).out).at(0),
              "Error! while parsing 'knight_bonuses_MG' in the config file");
}

TEST(ParameterFile, OnlyARegularFileOfSaneSizeIsRead) {
    const ScratchDir dir;
    const std::string path = dir.file(CUSTOM_FILE);
    // A named pipe would hold up the start, a device would be read for ever,
    // and standard input would eat the GUI's commands: all are passed over.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    RunResult r = run_engine("uci\n", dir.path, 20);
    EXPECT_EQ(split_lines(r.out).at(0), "id name Corvane v. 1.4a");
    EXPECT_EQ(split_lines(r.out).back(), "uciok");
    for (const char* target : {"/dev/zero", "/dev/stdin", "/tmp"}) {
        std::remove(path.c_str());
        ASSERT_EQ(symlink(target, path.c_str()), 0);
        r = run_engine("uci\n", dir.path, 20);
        EXPECT_EQ(split_lines(r.out).at(0), "id name Corvane v. 1.4a") << target;
        EXPECT_EQ(split_lines(r.out).back(), "uciok") << target;
    }
    dir.write(CUSTOM_FILE, default_params_text() + std::string(MAX_PARAM_FILE_BYTES, ' '));
    r = run_engine("", dir.path);
    EXPECT_EQ(split_lines(r.out).at(0), "id name Corvane v. 1.4a");
    // Just under the size, the same file is adopted.
    const std::string& defaults = default_params_text();
    dir.write(CUSTOM_FILE, defaults + std::string(MAX_PARAM_FILE_BYTES - defaults.size(), ' '));
    EXPECT_EQ(split_lines(run_engine("", dir.path).out).at(0), CUSTOM_FILE_NOTICE);
}

// ---- Standard input left non-blocking ----

TEST(GuiE2E, NonBlockingStandardInputIsWaitedOn) {
    if (foreign_engine())
        GTEST_SKIP() << "a Linux descriptor's non-blocking flag: the Windows engine reads a Windows pipe";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // The flag belongs to the open pipe, which the engine shares.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[0], 0);
        dup2(out[1], 1);
        close(fds[0]);
        close(fds[1]);
        close(out[0]);
        close(out[1]);
        execl(CORVANE_BINARY, CORVANE_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    close(out[1]);
    // The engine meets an empty pipe first: it has printed its first line, so
    // it is past its start, and it is asleep, waiting for input. An engine that
    // took "try again" for the end of its input has exited instead, and the
    // write below finds no reader.
    signal(SIGPIPE, SIG_IGN);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while (text.find('\n') == std::string::npos && (got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    ASSERT_NE(text.find('\n'), std::string::npos) << text;
    EXPECT_GT(wait_until_asleep(pid), 0) << text;
    const std::string input = "uci\nisready\nquit\n";
    EXPECT_EQ(write(fds[1], input.data(), input.size()), ssize_t(input.size()));
    close(fds[1]);
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const Lines lines = split_lines(text);
    EXPECT_EQ(count_prefix(lines, "uciok"), 1) << text;
    EXPECT_EQ(lines.back(), "readyok") << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
