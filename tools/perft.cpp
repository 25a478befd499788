// corvane-perft: counts the legal move paths of a given depth, the engine's own way.
//
//   corvane-perft [--divide] DEPTH startpos|"FEN" [moves M1 M2 ...]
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

#include "position/engine.h"

namespace {

constexpr int EXIT_BAD_INPUT = 2;
// A small table: perft never probes it, but the engine object wants one.
constexpr int PERFT_HASH_BITS = 10;
// Each level of the count uses one ply of storage above the moves played.
constexpr int MAX_DEPTH = int(PLY_CAPACITY - GAME_PLY_LIMIT) - 2;

// Counts the leaves below the current ply. The current ply's list holds the
// generated moves of a position reached legally; each move is made, the reply
// list generated (which the next level then walks), and a raised flag refuses
// the move.
uint64_t count_leaves(EngineContext& ctx, int depth) {
    MoveStorage& storage = ctx.storage;
    const std::vector<MoveEntry>& list = storage.ply_lists[storage.ply];
    const size_t n = list.size();
    uint64_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        const Move* move = list[i].move;
        make_move(ctx, move);
        if (depth == 1) {
            // A leaf needs only the reply generation's verdict, not its list.
            total += reply_captures_king(ctx) ? 0 : 1;
        } else {
            generate_moves(ctx);
            if (!storage.king_capture_flag) total += count_leaves(ctx, depth - 1);
        }
        unmake_move(ctx, move);
    }
    return total;
}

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
// cannot be played or leaves the mover's own king capturable. The engine's own
// refusal lines (illegal move, game line too long) arrive in `engine_out`.
bool play_word(EngineContext& ctx, std::ostringstream& engine_out, const std::string& word,
               std::string& why) {
    if (word.size() != 4 && word.size() != 5) {
        why = "error: bad move word '" + word + "'";
        return false;
    }
    const int from_file = 'h' - word[0], from_rank = word[1] - '1';
    const int to_file = 'h' - word[2], to_rank = word[3] - '1';
    for (int index : {from_file, from_rank, to_file, to_rank}) {
        if (index < 0 || index > 7) {
            why = "error: bad move word '" + word + "'";
            return false;
        }
    }
    int promotion = 0;
    if (word.size() == 5) {
        promotion = promotion_of_letter(word[4]);
        if (promotion == 0) {
            why = "error: bad promotion letter in '" + word + "'";
            return false;
        }
    }
    engine_out.str("");
    const uint32_t ply_before = ctx.storage.ply;
    if (!play_move_by_squares(ctx, from_file, from_rank, to_file, to_rank, promotion) ||
        ctx.storage.ply != ply_before + 1) {
        std::string line = engine_out.str();
        while (!line.empty() && line.back() == '\n') line.pop_back();
        why = !line.empty() ? line
                            : "error: move " + word +
                                  " cannot be played: no piece of the side to move on its "
                                  "square, or it would take an own piece or a king";
        return false;
    }
    // play_move_by_squares checks only that the position before the move was
    // legal; counting from a position with a capturable king would be meaningless.
    generate_moves(ctx);
    if (ctx.storage.king_capture_flag) {
        why = "error: move " + word + " leaves the own king in check";
        return false;
    }
    return true;
}

// A FEN record carries no king-capture mask, so a position whose side to move
// could take the king would have that capture counted as an ordinary move.
bool king_en_prise(EngineContext& ctx) {
    const Position& pos = ctx.position;
    const Piece* king = pos.side_to_move == WHITE ? pos.black_king : pos.white_king;
    if (!king || !king->square) return false;
    generate_moves(ctx);
    for (const MoveEntry& e : current_list(ctx.storage))
        if (e.move->to->mask == king->square->mask) return true;
    return false;
}

const char* const USAGE = "usage: corvane-perft [--divide] DEPTH startpos|\"FEN\" [moves M1 M2 ...]";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool divide = false;
    size_t a = 0;
    if (a < args.size() && args[a] == "--divide") {
        divide = true;
        ++a;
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

    // The engine writes into a buffer while the position is set up, so that a
    // refused move gives exactly one line; the FEN reader's notes pass through.
    std::ostringstream engine_out;
    std::unique_ptr<EngineContext> ctx(new EngineContext());
    if (!engine_init(*ctx, PERFT_HASH_BITS, false, engine_out)) return fail("error: cannot set up the engine");
    build_pawn_masks();
    read_fen(*ctx, fen);
    std::cout << engine_out.str() << std::flush;
    if (ctx->position.side_to_move == NO_SIDE) {
        engine_release(*ctx);
        return fail("error: the FEN names no side to move ('w' or 'b' as its second field)");
    }
    for (const std::string& word : moves) {
        std::string why;
        if (!play_word(*ctx, engine_out, word, why)) {
            engine_release(*ctx);
            return fail(why);
        }
    }
    ctx->out = &std::cout;
    compact_piece_list(ctx->position);
    if (king_en_prise(*ctx)) {
        engine_release(*ctx);
        return fail("error: the side to move can take the opposing king: not a position to count");
    }

    const auto start = std::chrono::steady_clock::now();
    uint64_t nodes = 0;
    if (depth == 0) {
        nodes = 1;
    } else {
        EngineContext& c = *ctx;
        generate_moves(c);
        const std::vector<MoveEntry>& root = current_list(c.storage);
        for (size_t i = 0; i < root.size(); ++i) {
            const Move* move = root[i].move;
            make_move(c, move);
            generate_moves(c);
            if (!c.storage.king_capture_flag) {
                const uint64_t count = depth == 1 ? 1 : count_leaves(c, depth - 1);
                nodes += count;
                if (divide) std::cout << move_text(*move) << ": " << count << std::endl;
            }
            unmake_move(c, move);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (divide) std::cout << std::endl;
    std::cout << "Nodes searched: " << nodes << std::endl;
    std::cout << "nodes " << nodes << " seconds " << std::fixed << std::setprecision(3) << seconds
              << " mnps " << std::setprecision(2) << (seconds > 0 ? double(nodes) / seconds / 1e6 : 0.0)
              << std::endl;
    engine_release(*ctx);
    return 0;
}
