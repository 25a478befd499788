// corvane-perft: counts the legal move paths of a given depth, the engine's own way.
//
//   corvane-perft [--divide] [--960] DEPTH startpos|"FEN" [moves M1 M2 ...]
//
// --960: Chess960's castling (the FEN's castling field in X-FEN or
// Shredder-FEN, castling written and read as the king taking its own rook).
//
// A move counts when, after it is made, the reply generation does not raise the
// king-capture flag: exactly how the search tells legal moves from illegal ones
// (castling out of or through check included). The figures can be compared with
// the published perft counts and with any other engine's "go perft".
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/movegen.h"

namespace {

constexpr int EXIT_BAD_INPUT = 2;
// Each level of the count uses one ply of storage above the moves played.
constexpr int MAX_DEPTH = int(PLY_CAPACITY - GAME_PLY_LIMIT) - 2;

// What perft needs of the engine: the move generator's records, no search.
struct Board {
    Position pos;
    MoveStorage storage;
    MoveTable table;
    ZobristKeys keys;
};

int fail(const std::string& message) {
    std::cout << message << std::endl;
    return EXIT_BAD_INPUT;
}

bool parse_depth(const std::string& text, int& depth) {
    if (text.empty() || text.size() > 3) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    depth = std::atoi(text.c_str());
    return depth <= MAX_DEPTH;
}

// Plays one move word; false (with one line of explanation in `why`) when it
// cannot be played. The engine's own refusal line (an illegal move, one that
// leaves the own king capturable included) arrives in `engine_out`.
bool play_word(Board& b, std::ostringstream& engine_out, const std::string& word, std::string& why) {
    MoveWord move;
    if ((word.size() != 4 && word.size() != 5) || !parse_move_word(word, move)) {
        why = "error: bad move word '" + word + "'";
        return false;
    }
    if (move.extra_letter) {
        why = "error: bad promotion letter in '" + word + "'";
        return false;
    }
    engine_out.str("");
    const uint32_t ply_before = b.storage.ply;
    if (!play_move(b.pos, b.storage, b.table, b.keys, move, engine_out) || b.storage.ply != ply_before + 1) {
        std::string line = engine_out.str();
        while (!line.empty() && line.back() == '\n') line.pop_back();
        why = !line.empty() ? line
                            : "error: move " + word +
                                  " cannot be played: no piece of the side to move on its "
                                  "square, or it would take an own piece or a king";
        return false;
    }
    return true;
}

// A FEN record carries no king-capture mask, so a position whose side to move
// could take the king would have that capture counted as an ordinary move.
bool king_en_prise(Board& b) {
    const Position& pos = b.pos;
    const Piece* king = pos.side_to_move == WHITE ? pos.black_king : pos.white_king;
    if (!king || !king->square) return false;
    generate_moves(b.pos, b.table, b.storage);
    for (const MoveEntry& e : current_list(b.storage))
        if (e.move->to->mask == king->square->mask) return true;
    return false;
}

const char* const USAGE = "usage: corvane-perft [--divide] [--960] DEPTH startpos|\"FEN\" [moves M1 M2 ...]";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool divide = false;
    CastlingRules rules = CASTLING_STANDARD;
    size_t a = 0;
    for (; a < args.size() && (args[a] == "--divide" || args[a] == "--960"); ++a) {
        if (args[a] == "--divide") divide = true;
        else rules = CASTLING_960;
    }
    if (a >= args.size()) return fail(std::string("error: missing depth; ") + USAGE);
    int depth = 0;
    if (!parse_depth(args[a], depth)) {
        return fail("error: bad depth '" + args[a] + "' (a whole number from 0 to " +
                    std::to_string(MAX_DEPTH) + ")");
    }
    ++a;
    if (a >= args.size()) return fail(std::string("error: missing position; ") + USAGE);
    // The FEN may come as one quoted argument or as its separate fields.
    std::string fen;
    if (args[a] == "startpos") {
        fen = START_FEN;
        ++a;
    } else {
        for (; a < args.size() && args[a] != "moves"; ++a) fen += (fen.empty() ? "" : " ") + args[a];
    }
    std::vector<std::string> moves;
    if (a < args.size()) {
        if (args[a] != "moves") return fail("error: unexpected argument '" + args[a] + "'");
        moves.assign(args.begin() + long(a) + 1, args.end());
    }

    // Several megabytes of ply storage: on the heap.
    auto board = std::make_unique<Board>();
    Board& b = *board;
    init_position(b.pos);
    init_storage(b.storage);
    build_move_lists(b.table, rules);
    init_keys(b.keys);
    key_castling_rights(b.keys, rules == CASTLING_960);

    // The FEN reader's notes pass through; a refused move gives exactly one line.
    std::ostringstream engine_out;
    set_position(b.pos, b.storage, b.keys, fen, engine_out, rules);
    std::cout << engine_out.str() << std::flush;
    if (b.pos.side_to_move == NO_SIDE)
        return fail("error: the FEN names no side to move ('w' or 'b' as its second field)");
    for (const std::string& word : moves) {
        std::string why;
        if (!play_word(b, engine_out, word, why)) return fail(why);
    }
    compact_piece_list(b.pos);
    if (king_en_prise(b)) return fail("error: the side to move can take the opposing king: not a position to count");

    const auto start = std::chrono::steady_clock::now();
    std::vector<PerftCount> counts;
    const uint64_t nodes = perft(b.pos, b.storage, b.table, b.keys, depth, divide ? &counts : nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (divide) {
        for (const PerftCount& c : counts) std::cout << move_text(*c.move) << ": " << c.leaves << std::endl;
        std::cout << std::endl;
    }
    std::cout << "Nodes searched: " << nodes << std::endl;
    std::cout << "nodes " << nodes << " seconds " << std::fixed << std::setprecision(3) << seconds
              << " mnps " << std::setprecision(2) << (seconds > 0 ? double(nodes) / seconds / 1e6 : 0.0)
              << std::endl;
    return 0;
}
