// The UCI command loop: one small handler per command.
#include <sstream>
#include <string>

#include "frontend/uci.h"

namespace {

constexpr const char* ENGINE_NAME = "Corvane";
constexpr const char* ENGINE_VERSION = "1.4a";
constexpr const char* ENGINE_AUTHOR = "Morlinde";

// Announced range of the "hash" option; only 1..31 can actually be allocated.
constexpr int HASH_OPTION_MIN = 0;
constexpr int HASH_OPTION_MAX = 64;

// A "go" with a clock never plans to use the last milliseconds of it: the
// answer still has to cross the pipe and the GUI's own process.
constexpr uint32_t CLOCK_SAFETY_MS = 50;
// Without a time limit, "go infinite" deepens up to this depth; a "go" with
// neither depth nor clock deepens to DEFAULT_DEPTH. That a bare "go" may search
// deeper than "go infinite" is the engine's long-standing reading of the two.
constexpr uint32_t INFINITE_DEPTH = 100;
constexpr int32_t DEFAULT_DEPTH = 200;

// A node count of "go nodes": past what 32 bits hold, and at least 1 (a limit
// of none or below zero still ends the search at once rather than never).
uint64_t parse_node_count(const std::string& text) {
    std::istringstream in(text);
    int64_t value = 0;
    in >> value;
    return value < 1 ? 1 : uint64_t(value);
}

// Plays the move words of the text in order. A word too short or naming a
// square off the board is ignored; a refused move is reported and the rest
// are still tried.
void play_move_words(EngineContext& ctx, const std::string& text) {
    for (const std::string& w : split_words(text)) {
        MoveWord word;
        if (parse_move_word(w, word))
            play_move(ctx.position, ctx.storage, ctx.move_lists, ctx.keys, word, *ctx.out);
    }
}

// Where the word "moves" begins in the line, at or after from; npos when the
// line has none.
size_t moves_word_at(const std::string& line, size_t from) {
    constexpr size_t LENGTH = 5;
    for (size_t at = line.find("moves", from); at != std::string::npos; at = line.find("moves", at + 1)) {
        const bool starts = at == 0 || line[at - 1] == ' ';
        const bool ends = at + LENGTH == line.size() || line[at + LENGTH] == ' ';
        if (starts && ends) return at;
    }
    return std::string::npos;
}

void handle_uci(EngineContext& ctx) {
    std::ostream& out = *ctx.out;
    print_id(out);
    out << "option name hash type spin default " << DEFAULT_HASH_BITS << " min " << HASH_OPTION_MIN
        << " max " << HASH_OPTION_MAX << std::endl;
    out << "uciok" << std::endl;
}

void handle_startpos(EngineContext& ctx, const std::string& line) {
    set_position(ctx, START_FEN);
    const std::vector<std::string> words = split_words(line);
    if (words.size() > 2 && words[2] == "moves") play_move_words(ctx, line.substr(moves_word_at(line, 0) + 5));
    compact_piece_list(ctx.position);
}

void handle_fen(EngineContext& ctx, const std::string& line) {
    // The FEN runs from four characters after "fen" up to the word "moves",
    // wherever that stands (an EPD-style FEN has four fields, not six), or to
    // the end of the line. Only its first four fields are read.
    const size_t start = line.find("fen") + 4;
    const size_t moves = start <= line.size() ? moves_word_at(line, start) : std::string::npos;
    const size_t end = moves == std::string::npos ? line.size() : moves;
    set_position(ctx, start < end ? line.substr(start, end - start) : std::string());
    if (moves != std::string::npos) play_move_words(ctx, line.substr(moves + 5));
    compact_piece_list(ctx.position);
}

void handle_position(EngineContext& ctx, const std::string& line) {
    const std::string kind = word_at(line, 2);
    if (kind == "startpos")
        handle_startpos(ctx, line);
    else if (kind == "fen")
        handle_fen(ctx, line);
    else
        *ctx.out << "error in uci format" << std::endl;
}

// Only "setoption name hash value N", lower case, is known. A size that cannot
// be had prints its line and keeps the table the engine has: GUIs offer sizes
// in megabytes (xboard's default is 64), and a game must not end over it.
void handle_setoption(EngineContext& ctx, const std::string& line) {
    if (word_at(line, 2) != "name" || word_at(line, 3) != "hash" || word_at(line, 4) != "value") return;
    hash_allocate(ctx.hash, parse_int(word_at(line, 5)), *ctx.out);
}

// What the search's poll needs: the loop's input and where "readyok" goes.
struct LoopInput {
    InputBuffer* input;
    std::ostream* out;
};

InputEvent poll_loop_input(void* state, bool wait) {
    LoopInput& loop = *static_cast<LoopInput*>(state);
    return poll_search_input(*loop.input, *loop.out, wait);
}

}  // namespace

GoLimits go_limits(const EngineContext& ctx, const std::string& line) {
    GoLimits limits;
    int32_t wtime = 0, btime = 0, winc = 0, binc = 0, movetime = 0, movestogo = 0, mate = 0;
    int32_t depth = DEFAULT_DEPTH;
    bool infinite = false, have_wtime = false, have_btime = false, have_depth = false, have_mate = false;
    const std::vector<std::string> words = split_words(line);
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "infinite") {
            infinite = true;
            continue;
        }
        int32_t* target = nullptr;
        if (w == "wtime") target = &wtime, have_wtime = true;
        else if (w == "btime") target = &btime, have_btime = true;
        else if (w == "winc") target = &winc;
        else if (w == "binc") target = &binc;
        else if (w == "movetime") target = &movetime;
        else if (w == "movestogo") target = &movestogo;
        else if (w == "depth") target = &depth, have_depth = true;
        else if (w == "mate") target = &mate, have_mate = true;
        else if (w == "nodes") limits.nodes = parse_node_count(i + 1 < words.size() ? words[i + 1] : std::string());
        if (target) *target = parse_int(i + 1 < words.size() ? words[i + 1] : std::string());
    }
    if (infinite) {
        limits.max_depth = INFINITE_DEPTH;
        limits.budget_ms = 0;
        limits.infinite = true;
        limits.until_stopped = true;
        return limits;
    }
    const bool white = ctx.position.side_to_move == WHITE;
    const int32_t time = white ? wtime : btime;
    const int32_t inc = white ? winc : binc;
    const bool have_clock = white ? have_wtime : have_btime;

    uint32_t budget;
    if (movetime != 0)
        budget = movetime > 0 ? uint32_t(movetime) : 1;
    else
        budget = uint32_t(time) / uint32_t(movestogo == 0 ? 40 : movestogo) + uint32_t(inc);

    if (have_clock) {
        // The clock is a hard limit: the budget is never 0 (which would mean
        // "no limit") and never reaches past what is left minus a margin.
        const uint32_t left = time > 0 ? uint32_t(time) : 0;
        const uint32_t margin = left / 4 < CLOCK_SAFETY_MS ? left / 4 : CLOCK_SAFETY_MS;
        const uint32_t usable = left - margin;
        if (budget > usable) budget = usable;
        if (budget == 0) budget = 1;
    }
    limits.budget_ms = budget;
    limits.max_depth = depth > 0 ? uint32_t(depth) : 0;
    // A mate in N moves lies within 2N - 1 plies: searched that deep without a
    // mate, there is none to find (a found mate ends the search earlier).
    if (have_mate) {
        const uint32_t mate_plies = mate > 0 ? uint32_t(mate) * 2 - 1 : 1;
        if (mate_plies < limits.max_depth) limits.max_depth = mate_plies;
    }
    limits.until_stopped = !have_depth && !have_mate && limits.nodes == 0 && budget == 0;
    return limits;
}

int32_t go_command(EngineContext& ctx, const std::string& line) {
    return think(ctx, go_limits(ctx, line));
}

InputEvent poll_search_input(InputBuffer& in, std::ostream& out, bool wait) {
    for (std::string line; wait ? read_line(in, line) : poll_line(in, line);) {
        if (line == "stop") return INPUT_STOP;
        if (line == "quit") return INPUT_QUIT;
        // The protocol wants "isready" answered at once, also while the
        // engine thinks; the search goes on.
        if (line == "isready") out << "readyok" << std::endl;
        // Every other line is dropped while a search runs. Only complete
        // lines are acted on: half a line waits in the buffer.
    }
    return in.ended ? INPUT_ENDED : INPUT_NONE;
}

void print_id(std::ostream& out) {
    out << "id name " << ENGINE_NAME << " v. " << ENGINE_VERSION << std::endl;
    out << "id author " << ENGINE_AUTHOR << std::endl;
}

int handle_line(EngineContext& ctx, const std::string& line) {
    // Whole-line commands: no extra spaces allowed.
    if (line == "uci") {
        handle_uci(ctx);
        return KEEP_RUNNING;
    }
    if (line == "isready") {
        *ctx.out << "readyok" << std::endl;
        return KEEP_RUNNING;
    }
    if (line == "quit") return 0;

    // First-word commands. A line that begins with a space has an empty first
    // word and is ignored, like every unknown command.
    const std::string command = word_at(line, 1);
    if (command == "position") {
        handle_position(ctx, line);
    } else if (command == "go") {
        go_command(ctx, line);
        if (ctx.clock.quit) return 0;  // "quit" during the search, answered first
    } else if (command == "setoption") {
        handle_setoption(ctx, line);
    } else if (command == "info") {
        info_report(ctx);
    } else if (command == "eval") {
        *ctx.out << "position evaluation :" << evaluate(ctx.position, ctx.eval_params) << std::endl;
    }
    return KEEP_RUNNING;
}

int command_loop(EngineContext& ctx, InputBuffer& input) {
    LoopInput loop{&input, ctx.out};
    ctx.stop_check = StopCheck{poll_loop_input, &loop};
    std::string line;
    int status = 0;  // the end of input ends the program like "quit"
    while (read_line(input, line)) {
        status = handle_line(ctx, line);
        if (status != KEEP_RUNNING) break;
        status = 0;
    }
    ctx.stop_check = StopCheck{nullptr, nullptr};
    return status;
}
