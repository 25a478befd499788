// The UCI command loop: one small handler per command.
#include <string>

#include "frontend/uci.h"

namespace {

constexpr const char* ENGINE_NAME = "Corvane";
constexpr const char* ENGINE_VERSION = "1.4a";
constexpr const char* ENGINE_AUTHOR = "Morlinde";

// Announced range of the "hash" option; only 1..31 can actually be allocated.
constexpr int HASH_OPTION_MIN = 0;
constexpr int HASH_OPTION_MAX = 64;

// Plays the move words of the line from word first_word (counted from 1). A
// word too short or naming a square off the board is ignored.
void play_move_words(EngineContext& ctx, const std::string& line, int first_word) {
    const std::vector<std::string> words = split_words(line);
    for (size_t i = size_t(first_word) - 1; i < words.size(); ++i) {
        MoveWord word;
        if (parse_move_word(words[i], word))
            play_move(ctx.position, ctx.storage, ctx.move_lists, ctx.keys, word, *ctx.out);
    }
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
    if (word_at(line, 3) == "moves") play_move_words(ctx, line, 4);
    compact_piece_list(ctx.position);
}

void handle_fen(EngineContext& ctx, const std::string& line) {
    // The FEN starts four characters after "fen" and stops before the line's
    // last character. That drops the end of the move counter, which is never
    // read; it is the engine's long-standing reading and GUIs depend on none
    // of it, so leave it.
    std::string fen;
    const size_t at = line.find("fen");
    const size_t start = at + 4;
    if (line.size() > 0 && start < line.size() - 1) fen = line.substr(start, line.size() - 1 - start);
    set_position(ctx, fen);
    // Only a six-field FEN puts "moves" at word 9.
    if (word_at(line, 9) == "moves") play_move_words(ctx, line, 10);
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

// Only "setoption name hash value N", lower case, is known. A failed resize
// ends the program, as at start-up.
int handle_setoption(EngineContext& ctx, const std::string& line) {
    if (word_at(line, 2) != "name" || word_at(line, 3) != "hash" || word_at(line, 4) != "value")
        return CONTINUE;
    return hash_allocate(ctx.hash, parse_int(word_at(line, 5)), *ctx.out) ? CONTINUE : 1;
}

}  // namespace

void print_id(std::ostream& out) {
    out << "id name " << ENGINE_NAME << " v. " << ENGINE_VERSION << std::endl;
    out << "id author " << ENGINE_AUTHOR << std::endl;
}

int handle_line(EngineContext& ctx, const std::string& line) {
    // Whole-line commands: no extra spaces allowed.
    if (line == "uci") {
        handle_uci(ctx);
        return CONTINUE;
    }
    if (line == "isready") {
        *ctx.out << "readyok" << std::endl;
        return CONTINUE;
    }
    if (line == "quit") return 0;

    // First-word commands. A line that begins with a space has an empty first
    // word and is ignored, like every unknown command.
    const std::string command = word_at(line, 1);
    if (command == "position") {
        handle_position(ctx, line);
    } else if (command == "go") {
        go_command(ctx, line);
    } else if (command == "setoption") {
        return handle_setoption(ctx, line);
    } else if (command == "info") {
        info_report(ctx);
    } else if (command == "eval") {
        *ctx.out << "position evaluation :" << evaluate(ctx.position, ctx.eval_params) << std::endl;
    }
    return CONTINUE;
}

int command_loop(EngineContext& ctx, InputBuffer& input) {
    ctx.stop_check = StopCheck{[](void* state) { return stop_requested(*static_cast<InputBuffer*>(state)); },
                               &input};
    std::string line;
    while (read_line(input, line)) {
        const int status = handle_line(ctx, line);
        if (status != CONTINUE) return status;
    }
    // The end of input ends the program like "quit".
    return 0;
}
