#include "tests/support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char* const PERFT_POSITION_3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
const char* const PERFT_POSITION_4 = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
// Position 4 as mirror_fen turns it round: the ranks run in reverse, the case of each piece is
// swapped, Black is to move, and the castling rights kq become KQ.
const char* const PERFT_POSITION_4_MIRRORED =
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1";
const char* const PERFT_POSITION_5 = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
const char* const PERFT_POSITION_6 =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

const char* const CUSTOM_FILE_NOTICE =
    "PAY ATTENTION : autotuning//custom.txt file found in the directory and custom evaluation is loaded "
    "from it by default. If this isn't what you want delete it from the directory or rename";
const char* const CUSTOM_FILE = "autotuning/custom.txt";

// A file that cannot be opened yields the empty string, so the caller cannot tell it from an empty
// file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file is read on the first call only; the returned reference stays good for later callers,
// who do not see changes made to the file since.
const std::string& default_params_text() {
    static const std::string text = read_file(std::string(CORVANE_SOURCE_DIR) + "/eval/default-params.txt");
    return text;
}

// If no directory can be made, path stays empty, which the destructor and run_paced take as the
// sign to do nothing with it. Entering changes the working directory of the whole process, so
// nested objects that enter must be destroyed in reverse order.
ScratchDir::ScratchDir(bool enter) {
    char name[] = "/tmp/corvane-test-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        ADD_FAILURE() << "no temporary directory: " << std::strerror(errno);
        return;
    }
    path = name;
    if (enter) {
        std::error_code error;
        const std::filesystem::path cwd = std::filesystem::current_path(error);
        // The root stands in when the current directory cannot be read, so that the destructor
        // still has somewhere to go before it deletes the scratch directory.
        saved_cwd = error ? "/" : cwd.string();
        EXPECT_EQ(chdir(path.c_str()), 0) << path;
    }
}

ScratchDir::~ScratchDir() {
    // The process steps out before the removal; otherwise its working directory would be one that
    // no longer exists.
    if (!saved_cwd.empty()) {
        EXPECT_EQ(chdir(saved_cwd.c_str()), 0) << saved_cwd;
    }
    if (path.empty()) return;
    // Symbolic links inside are removed, never followed.
    std::error_code error;
    std::filesystem::remove_all(path, error);
    EXPECT_FALSE(error) << path << ": " << error.message();
}

// Creates the parent directories but not the file, so a name such as "autotuning/custom.txt" works
// at once. The name must be relative: joining an absolute path would replace the scratch path.
std::string ScratchDir::file(const std::string& name) const {
    const std::filesystem::path full = std::filesystem::path(path) / name;
    std::error_code error;
    std::filesystem::create_directories(full.parent_path(), error);
    EXPECT_FALSE(error) << full.parent_path() << ": " << error.message();
    return full.string();
}

std::string ScratchDir::write(const std::string& name, const std::string& text) const {
    const std::string full = file(name);
    // A fresh file each time: rewriting one in place makes some file systems
    // flush it to disk on close, which costs milliseconds a file.
    std::remove(full.c_str());
    std::ofstream out(full, std::ios::binary);
    out << text;
    EXPECT_TRUE(out.good()) << full;
    return full;
}

// A failed start throws rather than recording a test failure, so no test body runs on a context
// that was not set up.
TestEngine::TestEngine(int hash_bits) : ctx(new EngineContext()) {
    if (!engine_init(*ctx, hash_bits, false, out)) throw std::runtime_error("engine_init failed");
}

TestEngine::~TestEngine() { engine_release(*ctx); }

// Hands over what was written since the last call. Both resets are needed: str("") drops the text,
// while clear() only resets the stream's error flags.
std::string TestEngine::take_output() {
    std::string s = out.str();
    out.str("");
    out.clear();
    return s;
}

bool play_word(EngineContext& ctx, const std::string& word) {
    MoveWord move;
    return parse_move_word(word, move) &&
           play_move(ctx.position, ctx.storage, ctx.move_lists, ctx.keys, move, *ctx.out);
}

// Stops at the first word that is refused; the moves before it stay played on the context. An
// empty text counts as success.
bool play_words(EngineContext& ctx, const std::string& words) {
    for (const std::string& word : split_words(words))
        if (!word.empty() && !play_word(ctx, word)) return false;
    return true;
}

void generate(EngineContext& ctx) { generate_moves(ctx.position, ctx.move_lists, ctx.storage); }
void make(EngineContext& ctx, const Move* move) { make_move(ctx.position, ctx.storage, ctx.keys, move); }
void unmake(EngineContext& ctx, const Move* move) { unmake_move(ctx.position, ctx.storage, move); }

// Overwrites the current ply's list and searches what the generator put there, not the result of
// legal_moves. Gives nullptr when no move has exactly this text.
const Move* find_move(EngineContext& ctx, const std::string& text) {
    generate(ctx);
    for (const MoveEntry& e : current_list(ctx.storage))
        if (move_text(*e.move) == text) return e.move;
    return nullptr;
}

std::vector<const Move*> legal_moves(EngineContext& ctx) {
    return legal_moves(ctx.position, ctx.storage, ctx.move_lists, ctx.keys);
}

std::vector<std::string> legal_words(const std::string& fen, const std::string& moves) {
    TestEngine engine;
    set_position(*engine, fen);
    if (!moves.empty()) {
        EXPECT_TRUE(play_words(*engine, moves)) << moves;
    }
    std::vector<std::string> words;
    for (const Move* m : legal_moves(*engine)) words.push_back(move_text(*m, PROMOTION_LOWER));
    return words;
}

// Files count from the h side: "b4" becomes square_index(3, 6), and "h1" becomes square_index(0,
// 0). The text must start with a lower-case file letter and a rank digit.
int square_of(const std::string& text) { return square_index(text[1] - '1', 'h' - text[0]); }

// Only standard input and output are redirected; standard error stays that of the test process. On
// a timeout the output gathered so far is still returned.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const std::string& dir, int timeout_s) {
    RunResult result;
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return result;
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        // Its own process group, so that a timeout takes along whatever it
        // started (a shell's engine that would otherwise search on for ever).
        setpgid(0, 0);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        // The child must drop its spare pipe ends: with its own copy of in_pipe[1] open it would
        // never see the end of its input.
        close(in_pipe[0]);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(out_pipe[1]);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit is used because the fork copied the parent's exit
        // handlers and unflushed buffers, which must not run or be written a second time.
        _exit(127);
    }
    close(in_pipe[0]);
    // While the parent held this write end, read could never return 0 and the loop below would run
    // until the deadline.
    close(out_pipe[1]);
    // A write to a child that has already exited then fails with EPIPE instead of killing the test
    // process. The setting lasts for the rest of the process.
    signal(SIGPIPE, SIG_IGN);
    // POLLOUT promises only some room in the pipe. A blocking write of a longer text could stall
    // here while the child stalls on its own full output pipe.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

    // Feed the input and drain the output together, so that neither side can
    // block the other when either text is larger than a pipe buffer.
    size_t written = 0;
    bool in_open = true;
    if (input.empty()) {
        // The loop closes this end only after a write, so with nothing to write the end of input
        // has to be signalled here.
        close(in_pipe[1]);
        in_open = false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    char buf[65536];
    bool out_open = true;
    while (out_open) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The negative number addresses the whole process group that the child made with
            // setpgid.
            kill(-pid, SIGKILL);
            break;
        }
        pollfd fds[2];
        int n = 0;
        fds[n++] = pollfd{out_pipe[0], POLLIN, 0};
        if (in_open) fds[n++] = pollfd{in_pipe[1], POLLOUT, 0};
        // The wait is capped at 100 ms so that the deadline is checked even when neither pipe
        // moves.
        if (poll(fds, n, 100) < 0 && errno != EINTR) break;
        // A hang-up is read as well, because output may remain in the pipe after the writer has
        // gone; only a read of 0 bytes ends the loop.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t r = read(out_pipe[0], buf, sizeof buf);
            if (r > 0)
                result.out.append(buf, size_t(r));
            else if (r == 0 || errno != EINTR)
                out_open = false;
        }
        // fds[1] is filled in only when the input was open at the poll, hence the test of n.
        if (in_open && n > 1 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(in_pipe[1], input.data() + written, input.size() - written);
            if (w > 0) written += size_t(w);
            // On a lasting error such as EPIPE the rest of the input is given up by counting it as
            // written, which closes the pipe just below. EAGAIN and EINTR leave it for the next
            // round.
            if (w < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
            if (written >= input.size()) {
                close(in_pipe[1]);
                in_open = false;
            }
        }
    }
    if (in_open) close(in_pipe[1]);
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 stands for death by a signal, including the kill on timeout. 127 is what the child
    // returns when chdir or execv failed.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

// A variable that is set but empty counts as not set.
const char* foreign_command() {
    const char* command = std::getenv("CORVANE_ENGINE_COMMAND");
    return command != nullptr && *command != '\0' ? command : nullptr;
}

// Line ends back to a line feed alone. Only the foreign engine's output goes
// through this: this build's engine must never write a carriage return.
RunResult without_carriage_returns(RunResult result, bool foreign) {
    if (!foreign) return result;
    std::string text;
    text.reserve(result.out.size());
    for (size_t i = 0; i < result.out.size(); ++i) {
        // A carriage return goes only before a line feed or at the very end of the text:
        // "a\rb\r\n" becomes "a\rb\n", with the inner one kept.
        const bool line_end = result.out[i] == '\r' && (i + 1 == result.out.size() || result.out[i + 1] == '\n');
        if (!line_end) text += result.out[i];
    }
    result.out = text;
    return result;
}

}  // namespace

bool foreign_engine() { return foreign_command() != nullptr; }

namespace {

// A program given by an environment variable (a shell command), or else this
// build's binary, quoted for the shell.
std::string program_command(const char* foreign, const char* binary) {
    if (foreign) return foreign;
    std::string quoted = "'";
    // Inside single quotes the shell has no escape, so a quote closes the string, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    for (char c : std::string(binary)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

RunResult run_program_of(const char* foreign, const char* binary, const std::string& input, const std::string& dir,
                         int timeout_s) {
    // exec lets the program replace the shell, so the exit status is the program's own. This
    // build's binary needs no shell and is run directly.
    if (foreign)
        return without_carriage_returns(
            run_program("/bin/sh", {"-c", "exec " + program_command(foreign, binary)}, input, dir, timeout_s), true);
    return run_program(binary, {}, input, dir, timeout_s);
}

}  // namespace

std::string engine_command() { return program_command(foreign_command(), CORVANE_BINARY); }

RunResult run_engine(const std::string& input, const std::string& dir, int timeout_s) {
    return run_program_of(foreign_command(), CORVANE_BINARY, input, dir, timeout_s);
}

// Runs in the caller's working directory with empty input. With a foreign engine the whole
// script's output is filtered, whichever command printed it.
RunResult run_shell(const std::string& script, int timeout_s) {
    return without_carriage_returns(run_program("/bin/sh", {"-c", script}, "", "", timeout_s), foreign_engine());
}

namespace {

const char* foreign_strong_command() {
    const char* command = std::getenv("CORVANE_STRONG_COMMAND");
    return command != nullptr && *command != '\0' ? command : nullptr;
}

// Runs the command in turns (see run_engine_paced); foreign: its output's
// line ends are a carriage return and a line feed.
RunResult run_paced(const std::string& command, const std::vector<Turn>& turns, int timeout_s, bool foreign);

}  // namespace

std::string strong_command() { return program_command(foreign_strong_command(), CORVANE_STRONG_BINARY); }

bool foreign_strong_engine() { return foreign_strong_command() != nullptr; }

RunResult run_strong(const std::string& input, const std::string& dir, int timeout_s) {
    return run_program_of(foreign_strong_command(), CORVANE_STRONG_BINARY, input, dir, timeout_s);
}

RunResult run_strong_paced(const std::vector<Turn>& turns, int timeout_s) {
    return run_paced(strong_command(), turns, timeout_s, foreign_strong_command() != nullptr);
}

RunResult run_engine_paced(const std::vector<Turn>& turns, int timeout_s) {
    return run_paced(engine_command(), turns, timeout_s, foreign_engine());
}

namespace {

// The engine reads from a named pipe and writes to a file while the script holds descriptor 3 open
// on the pipe, so it sees no end of input between turns. The output is printed by the last cat, so
// a timeout normally returns none of it, and the status is that of cat, not the engine's.
RunResult run_paced(const std::string& command, const std::vector<Turn>& turns, int timeout_s, bool foreign) {
    // The turns go through files, not the command line: a game line can be long.
    const ScratchDir dir;
    if (dir.path.empty()) return RunResult{};
    std::string script = "cd '" + dir.path + "' && mkfifo in && { " + command +
                         " < in > out & pid=$!; exec 3> in; ";
    for (size_t k = 0; k < turns.size(); ++k) {
        dir.write("turn" + std::to_string(k), turns[k].text);
        // Waits until enough lines of the output contain the text, polling every 0.05 s and giving
        // up once the engine has gone. grep -F matches anywhere in a line, not just at its start.
        // The text stands in single quotes in the script and so must not contain one.
        if (turns[k].after_count > 0)
            script += "until [ \"$(grep -c -F -e '" + turns[k].after_prefix + "' out)\" -ge " +
                      std::to_string(turns[k].after_count) + " ]; do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; ";
        // cat adds nothing, so each turn's text must bring its own final line feed.
        script += "cat turn" + std::to_string(k) + " >&3; ";
    }
    script += "exec 3>&-; wait $pid; cat out; }";
    return without_carriage_returns(run_program("/bin/sh", {"-c", script}, "", "", timeout_s), foreign);
}

}  // namespace

// Turn k waits for k "bestmove " lines: turn 0 goes at once, turn 2 after two answers. Each turn
// before the last must therefore bring an answer, or the next one is held back until the engine
// exits or time runs out.
RunResult run_engine_in_turns(const std::vector<std::string>& turns, int timeout_s) {
    std::vector<Turn> paced;
    for (size_t k = 0; k < turns.size(); ++k) paced.push_back(Turn{turns[k], "bestmove ", int(k)});
    return run_engine_paced(paced, timeout_s);
}

// Polls until the task sleeps and has made more than `after` voluntary switches, and returns that
// count. Passing it back in waits for a new sleep: with after 5, a sleeping task at 5 is still in
// the old sleep, and one at 6 returns 6. Gives -1 when the task has ended; there is no time limit.
long wait_until_asleep(long task, long after) {
    const std::string path = "/proc/" + std::to_string(task) + "/status";
    for (;;) {
        std::ifstream status(path);
        if (!status) return -1;
        char state = '?';
        long sleeps = -1;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("State:", 0) == 0 && line.size() > 7) state = line[7];
            // Matching at position 0 keeps out the nonvoluntary_ctxt_switches line. The label is
            // 24 characters long, and stol skips the white space after it.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sleeps = std::stol(line.substr(24));
        }
        if (state == 'Z' || state == 'X') return -1;
        if (state == 'S' && sleeps > after) return sleeps;
        usleep(1000);
    }
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int count = 0;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) ++count;
    return count;
}

std::vector<std::string> lines_with(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

// A final line feed adds no empty line, but empty lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// The colour-reversed mirror image: ranks in reverse order, piece colours
// swapped, the other side to move, castling rights and en passant square
// carried over to the other colour.
std::string mirror_fen(const std::string& fen) {
    std::vector<std::string> fields;
    size_t start = 0;
    // With <= even an empty text gives one empty field, so fields[0] below always exists.
    while (start <= fen.size()) {
        size_t space = fen.find(' ', start);
        if (space == std::string::npos) space = fen.size();
        fields.push_back(fen.substr(start, space - start));
        start = space + 1;
    }
    auto swap_case = [](std::string s) {
        // Digits have no case and pass through unchanged, so the counts of empty squares survive.
        for (char& c : s) c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
        return s;
    };
    std::vector<std::string> ranks;
    start = 0;
    const std::string& board = fields[0];
    while (start <= board.size()) {
        size_t slash = board.find('/', start);
        if (slash == std::string::npos) slash = board.size();
        ranks.push_back(board.substr(start, slash - start));
        start = slash + 1;
    }
    std::string result;
    // Only the order of the ranks is reversed, not the squares within one, so each piece stays on
    // its file. The slash is left out after index 0, which comes last.
    for (size_t i = ranks.size(); i-- > 0;) result += swap_case(ranks[i]) + (i ? "/" : "");
    result += fields.size() > 1 && fields[1] == "w" ? " b" : " w";
    if (fields.size() > 2) {
        std::string castling = fields[2] == "-" ? "-" : "";
        if (fields[2] != "-") {
            // Upper-case letters first, as a FEN writes them.
            const std::string swapped = swap_case(fields[2]);
            // Swapping alone would put Black's letters first: "KQkq" becomes "kqKQ", and the two
            // passes turn that back into "KQkq".
            for (char c : swapped)
                if (std::isupper(static_cast<unsigned char>(c))) castling += c;
            for (char c : swapped)
                if (std::islower(static_cast<unsigned char>(c))) castling += c;
        }
        result += " " + castling;
    }
    if (fields.size() > 3) {
        std::string ep = fields[3];
        // The rank is reflected: "e3" gives '1' + 5, so "e6". A "-" has length 1 and is left
        // alone.
        if (ep.size() == 2) ep[1] = char('1' + ('8' - ep[1]));
        result += " " + ep;
    }
    for (size_t i = 4; i < fields.size(); ++i) result += " " + fields[i];
    return result;
}

// Lists the position after each move, not the starting ones. With six starts, 2 games and 10 plies
// there are at most 120 entries, fewer when a game runs out of legal moves.
std::vector<std::string> random_game_fens(uint64_t seed, int games_per_start, int plies) {
    std::mt19937_64 rng(seed);
    const char* const starts[] = {START_FEN, KIWIPETE, PERFT_POSITION_3, PERFT_POSITION_4, PERFT_POSITION_5,
                                  "8/PPPk4/8/8/8/8/4Kppp/8 w - - 0 1"};
    TestEngine e;
    std::vector<std::string> fens;
    for (const char* start : starts) {
        for (int game = 0; game < games_per_start; ++game) {
            set_position(*e, start);
            for (int ply = 0; ply < plies; ++ply) {
                const std::vector<const Move*> legal = legal_moves(*e);
                if (legal.empty()) break;
                // The modulo keeps the choice repeatable for a seed: the standard fixes the output
                // of mt19937_64, but not that of its distributions.
                make(*e, legal[rng() % legal.size()]);
                fens.push_back(write_fen(e->position));
            }
        }
    }
    return fens;
}

TestBoard::TestBoard() { init_position(*pos); }

// The reference is to the one position this object owns, so the next call overwrites it. Whatever
// read_fen prints is dropped.
const Position& TestBoard::set(const std::string& fen) {
    std::ostringstream sink;
    read_fen(*pos, fen, sink);
    return *pos;
}

StrongEvalParams strong_defaults() {
    StrongEvalParams p;
    set_strong_defaults(p);
    return p;
}

// Each cell is drawn from -limit to limit inclusive, so limit must not be negative. The caller's
// generator moves on, and a second call gives another set.
StrongEvalParams random_strong_params(std::mt19937_64& rng, int32_t limit) {
    StrongEvalParams p;
    std::uniform_int_distribution<int32_t> any(-limit, limit);
    for (int cell = 0; cell < STRONG_PARAM_CELLS; ++cell) set_param_cell(p, cell, any(rng));
    return p;
}

TestStrong::TestStrong() {
    EXPECT_TRUE(strong::engine_init(*ctx, 4, out));
    ctx->io.reporter = strong::info_writer(out);
}

TestStrong::~TestStrong() { strong::engine_release(*ctx); }

void TestStrong::position(const std::string& fen, const std::string& moves) {
    set_position(ctx->game.position, ctx->game.storage, ctx->shared.keys, fen, out);
    std::string word;
    for (std::istringstream in(moves); in >> word;) {
        MoveWord w;
        ASSERT_TRUE(parse_move_word(word, w));
        ASSERT_TRUE(play_move(ctx->game.position, ctx->game.storage, ctx->shared.move_lists, ctx->shared.keys, w, out)) << word;
    }
    compact_piece_list(ctx->game.position);
}

strong::Result TestStrong::search(int depth, uint64_t nodes) {
    strong::Limits limits;
    limits.depth = depth;
    limits.nodes = nodes;
    return strong::go(*ctx, limits, false);
}

// The flag tells whether standing pat is best, not whether a capture exists: in the last case the
// queen can take on d7, but the king on e8 takes back.
const std::vector<QuietCase> QUIET_CASES = {
    {START_FEN, true},
    {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", false},  // the rook takes a free queen
    {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", false},    // in check
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", false},  // a pawn takes a pawn
    {"4k3/3p4/2p5/8/8/8/8/3QK3 w - - 0 1", true},  // Qxd7?? loses the queen: standing pat is best
};
