// corvane-strong's command loop: the UCI protocol as GUIs expect it of a
// serious engine, over the engine's own input buffer.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "strong/uci.h"

#include "strong/bench.h"
#include "strong/engine.h"
#include "strong/options.h"
#include "strong/level.h"
#include "strong/search.h"
#include "strong/search_params.h"
#include "strong/tablebase.h"

namespace strong {

namespace {

constexpr const char* STRONG_NAME = "Corvane Strong";
constexpr const char* STRONG_VERSION = "0.1";
constexpr const char* STRONG_AUTHOR = "Morlinde";
// Words separated by any white space, as the protocol allows.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string join(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to && i < words.size(); ++i) text += (text.empty() ? "" : " ") + words[i];
    return text;
}

// The loop's state beside the engine: the lines that arrived during a search
// and wait for its answer, and the last position command carried out whole,
// to go back to when a later one cannot be used.
struct Session {
    Engine& ctx;
    InputBuffer& input;
    std::deque<std::string> pending;
    std::string position_line = "position startpos";
    bool quit = false;
    // "go ponder": the search runs without a clock until "ponderhit" puts it
    // on the clock of its "go", counted from the search's start.
    bool pondering = false;
    // The game's move counters as a FEN writes them, for "d".
    int halfmove = 0;
    int fullmove = 1;
    unsigned long dropped_told = 0;  // the input's over-long lines already reported
};

// A line too long to keep was left out by the input: said once for each.
void tell_dropped_lines(Session& s) {
    for (; s.dropped_told < s.input.dropped; ++s.dropped_told)
        *s.ctx.io.out << "info string a line longer than " << (s.input.max_line >> 20) << " MB was left out" << std::endl;
}

// During a search: "isready" is answered at once, "stop" and "quit" end it,
// and every other line waits its turn after the answer.
Event poll_during_search(void* state) {
    Session& s = *static_cast<Session*>(state);
    for (std::string line; poll_line(s.input, line);) {
        tell_dropped_lines(s);
        const std::vector<std::string> words = words_of(line);
        const std::string command = words.empty() ? std::string() : words[0];
        if (command == "isready") {
            *s.ctx.io.out << "readyok" << std::endl;
        } else if (command == "ponderhit") {
            // The opponent played the expected move: the search goes on as a
            // timed one.
            if (s.pondering) {
                s.pondering = false;
                return EVENT_PONDERHIT;
            }
        } else if (command == "stop") {
            return EVENT_STOP;
        } else if (command == "quit") {
            return EVENT_QUIT;
        } else if (!words.empty()) {
            s.pending.push_back(line);
        }
    }
    tell_dropped_lines(s);
    return s.input.ended ? EVENT_ENDED : EVENT_NONE;
}

// Blocks until "stop", "quit" or the end of input, keeping other lines:
// "go infinite" holds its answer until the GUI asks for it, and "go ponder"
// until "ponderhit" too.
void wait_for_stop(Session& s) {
    for (std::string line; read_line(s.input, line);) {
        tell_dropped_lines(s);
        const std::vector<std::string> words = words_of(line);
        const std::string command = words.empty() ? std::string() : words[0];
        if (command == "isready") *s.ctx.io.out << "readyok" << std::endl;
        else if (command == "stop") return;
        else if (command == "ponderhit" && s.pondering) {
            s.pondering = false;
            return;
        }
        else if (command == "quit") {
            s.quit = true;
            return;
        } else if (!words.empty()) s.pending.push_back(line);
    }
}

void set_option(Session& s, const std::vector<std::string>& words) {
    std::ostream& out = *s.ctx.io.out;
    const auto name_at = std::find(words.begin(), words.end(), "name");
    const auto value_at = std::find(words.begin(), words.end(), "value");
    if (name_at == words.end()) {
        out << "info string setoption without a name" << std::endl;
        return;
    }
    const size_t first = size_t(name_at - words.begin()) + 1, last = size_t(value_at - words.begin());
    const std::string value = value_at == words.end() ? std::string() : join(words, last + 1, words.size());
    if (strong::set_option(s.ctx, join(words, first, last), value, out)) s.position_line = "position startpos";
}

const char* const SIDE_NAME[2] = {"White", "Black"};

// What the FEN's board field asks for that the reader would drop without a
// word (a second king takes its square and nothing else), or "".
std::string fen_board_fault(const std::string& fen) {
    const std::string board = fen.substr(0, fen.find(' '));
    int kings[2] = {}, pieces[2] = {};
    for (char c : board) {
        if (c == 0 || !std::strchr("PNBRQKpnbrqk", c)) continue;
        const int side = std::isupper(static_cast<unsigned char>(c)) ? 0 : 1;
        ++pieces[side];
        if (c == 'K' || c == 'k') ++kings[side];
    }
    for (int side = 0; side < 2; ++side) {
        if (kings[side] > 1) return std::string(SIDE_NAME[side]) + " has " + std::to_string(kings[side]) + " kings";
        if (pieces[side] > 16)
            return std::string(SIDE_NAME[side]) + " has " + std::to_string(pieces[side]) + " pieces, more than 16";
    }
    return "";
}

// Why the board a FEN set up cannot be searched, or "" when it can: each
// fault a GUI's board editor lets through named, so that the user sees what
// to mend. playable_position has the last word on what remains.
std::string position_fault(const Position& pos, const MoveTable& move_lists) {
    if (pos.side_to_move != WHITE && pos.side_to_move != BLACK) return "no side to move";
    int kings[2] = {}, pieces[2] = {};
    for (int i = 0; i < pos.piece_count; ++i) {
        const Piece* p = pos.pieces[i];
        if (!p->square) continue;
        const int side = (p->code & COLOUR_MASK) == WHITE ? 0 : 1;
        ++pieces[side];
        if ((p->code & TYPE_MASK) == KING) ++kings[side];
        if ((p->code & TYPE_MASK) == PAWN && (p->square->rank == 0 || p->square->rank == 7))
            return "a pawn on " + square_text(*p->square) + ", on the first or eighth rank";
    }
    for (int side = 0; side < 2; ++side) {
        if (kings[side] != 1) return std::string(SIDE_NAME[side]) + " has " + std::to_string(kings[side]) + " kings";
        if (pieces[side] > 16)
            return std::string(SIDE_NAME[side]) + " has " + std::to_string(pieces[side]) + " pieces, more than 16";
    }
    const int waiting = pos.side_to_move == WHITE ? BLACK : WHITE;
    if (king_attacked(pos, move_lists, waiting))
        return std::string(SIDE_NAME[waiting == WHITE ? 0 : 1]) + " is in check with the other side to move";
    if (!playable_position(pos, move_lists)) return "more pawns or promoted pieces than play can give";
    return "";
}

// The FEN's move counters (fields 5 and 6), for "d": the board does not keep
// them. Missing or unreadable ones count from 0 and 1.
void read_counters(const std::vector<std::string>& fen_words, int& halfmove, int& fullmove) {
    halfmove = 0;
    fullmove = 1;
    int64_t n = 0;
    if (fen_words.size() > 4 && read_number(fen_words[4], n) && n >= 0 && n < 100000) halfmove = int(n);
    if (fen_words.size() > 5 && read_number(fen_words[5], n) && n >= 1 && n < 100000) fullmove = int(n);
}

// A castling field in the Shredder notation (the rooks' file letters, as
// Chess960 GUIs write every FEN) read under the standard rules, which name
// the same rights K, Q, k and q: the a- and h-file letters become those; any
// other file names a rook the standard game cannot castle with, and the
// FEN is refused with why. False then.
bool standard_castling_letters(std::string& fen, std::string& fault) {
    std::vector<std::string> fields = words_of(fen);
    if (fields.size() < 3) return true;
    std::string& rights = fields[2];
    for (char& c : rights) {
        const char file = char(std::tolower(static_cast<unsigned char>(c)));
        const bool white = c != file;
        if (file == 'h') c = white ? 'K' : 'k';
        else if (file == 'a') c = white ? 'Q' : 'q';
        else if (file >= 'b' && file <= 'g') {
            fault = std::string("castling with the rook of the ") + file +
                    "-file is no right of the standard game (UCI_Chess960 is off)";
            return false;
        }
    }
    fen = join(fields, 0, fields.size());
    return true;
}

// Carries out a position command on the engine's position; false, with the
// reason, when its FEN or one of its moves cannot be used (the position is
// then whatever was reached: the caller goes back to the last good one).
bool play_position_words(Session& s, const std::vector<std::string>& words, std::string& error) {
    Engine& ctx = s.ctx;
    const auto moves_at = std::find(words.begin(), words.end(), "moves");
    const size_t moves = size_t(moves_at - words.begin());
    std::string fen;
    if (words.size() >= 2 && words[1] == "startpos") {
        fen = START_FEN;
    } else if (words.size() >= 3 && words[1] == "fen") {
        fen = join(words, 2, moves);
    } else {
        error = "position needs startpos or fen";
        return false;
    }
    std::string letters_fault;
    if (castling_rules(ctx) == CASTLING_STANDARD && !standard_castling_letters(fen, letters_fault)) {
        error = "cannot use the FEN '" + fen + "': " + letters_fault;
        return false;
    }
    std::ostringstream reader;
    set_position(ctx.game.position, ctx.game.storage, ctx.shared.keys, fen, reader, castling_rules(ctx));
    if (!reader.str().empty()) {
        error = "cannot use the FEN '" + fen + "'";
        return false;
    }
    std::string fault = fen_board_fault(fen);
    if (fault.empty()) fault = position_fault(ctx.game.position, ctx.shared.move_lists);
    if (!fault.empty()) {
        error = "cannot use the FEN '" + fen + "': " + fault;
        return false;
    }
    read_counters(words_of(fen), s.halfmove, s.fullmove);
    for (size_t i = moves + 1; i < words.size(); ++i) {
        MoveWord word;
        std::ostringstream refused;
        if (!parse_move_word(words[i], word)) {
            error = "illegal move '" + words[i] + "'";
            return false;
        }
        const Piece* mover = ctx.game.position.board[square_index(word.from_rank, word.from_file)].piece;
        const bool pawn = mover && (mover->code & TYPE_MASK) == PAWN;
        const bool black = ctx.game.position.side_to_move == BLACK;
        if (!play_move(ctx.game.position, ctx.game.storage, ctx.shared.move_lists, ctx.shared.keys, word, refused)) {
            error = "illegal move '" + words[i] + "'";
            return false;
        }
        const bool capture = ctx.game.storage.ply > 0 && ctx.game.storage.records[ctx.game.storage.ply - 1].captured;
        s.halfmove = pawn || capture ? 0 : s.halfmove + 1;
        if (black) ++s.fullmove;
    }
    compact_piece_list(ctx.game.position);
    // The FEN's halfmove clock counts toward the fifty-move rule: the
    // records know only the plies played since the FEN.
    const uint32_t first = current_record(ctx.game.storage).first_repeatable_ply;
    const uint32_t recorded = ctx.game.storage.ply - first;
    ctx.game.fifty_before = uint32_t(s.halfmove) > recorded ? uint32_t(s.halfmove) - recorded : 0;
    ctx.game.fifty_before_from = first;
    return true;
}

void set_game(Session& s, const std::string& line) {
    std::string error;
    if (play_position_words(s, words_of(line), error)) {
        s.position_line = line;
        return;
    }
    *s.ctx.io.out << "info string " << error << "; the position stays as it was" << std::endl;
    std::string ignored;
    play_position_words(s, words_of(s.position_line), ignored);
}

// The words of "go" that start a limit; "searchmoves" takes the move words
// up to the next of them.
bool is_go_word(const std::string& word) {
    static const char* const WORDS[] = {"searchmoves", "ponder", "wtime", "btime", "winc",     "binc",
                                        "movestogo",   "depth",  "nodes", "mate",  "movetime", "infinite"};
    return std::find_if(std::begin(WORDS), std::end(WORDS), [&](const char* w) { return word == w; }) !=
           std::end(WORDS);
}

// The root moves a "go searchmoves" names, each matched against the legal
// moves; the words that are none are reported and left out.
std::vector<const Move*> read_searchmoves(Engine& ctx, const std::vector<std::string>& words, size_t& i) {
    const std::vector<const Move*> legal = legal_moves(ctx.game.position, ctx.game.storage, ctx.shared.move_lists, ctx.shared.keys);
    std::vector<const Move*> moves;
    for (; i + 1 < words.size() && !is_go_word(words[i + 1]); ++i) {
        const std::string word = lower(words[i + 1]);
        const auto found = std::find_if(legal.begin(), legal.end(),
                                        [&](const Move* m) { return move_text(*m, PROMOTION_LOWER) == word; });
        if (found == legal.end())
            *ctx.io.out << "info string searchmoves: '" << words[i + 1] << "' is no legal move here" << std::endl;
        else if (std::find(moves.begin(), moves.end(), *found) == moves.end())
            moves.push_back(*found);
    }
    return moves;
}

// The number after a "go" word: digits with an optional sign, of any length;
// one past the 64-bit range is taken as the largest (or smallest) there is,
// since a GUI that sends it means "as much as you like".
bool read_go_number(const std::string& text, int64_t& value) {
    const size_t first = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (first == text.size()) return false;
    const bool negative = text[0] == '-';
    uint64_t magnitude = 0;
    const uint64_t most = uint64_t(INT64_MAX);
    for (size_t j = first; j < text.size(); ++j) {
        if (!std::isdigit(static_cast<unsigned char>(text[j]))) return false;
        const uint64_t digit = uint64_t(text[j] - '0');
        magnitude = magnitude > (most - digit) / 10 ? most : magnitude * 10 + digit;
    }
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

Limits read_go(Engine& ctx, const std::vector<std::string>& words) {
    Limits limits;
    int64_t n = 0;
    bool named_moves = false;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "infinite") {
            limits.infinite = true;
            continue;
        }
        if (w == "ponder") {
            limits.ponder = true;
            continue;
        }
        if (w == "searchmoves") {
            named_moves = true;
            limits.searchmoves = read_searchmoves(ctx, words, i);
            continue;
        }
        if (!is_go_word(w)) {
            *ctx.io.out << "info string go: '" << w << "' is no word of go; it is left out" << std::endl;
            continue;
        }
        // A limit without its number is left out; the word after it is
        // still read when it starts a limit of its own.
        if (i + 1 >= words.size() || is_go_word(words[i + 1])) {
            *ctx.io.out << "info string go: " << w << " without a number is left out" << std::endl;
            continue;
        }
        if (!read_go_number(words[++i], n)) {
            *ctx.io.out << "info string go: " << w << " takes a whole number, not '" << words[i] << "'; it is left out"
                     << std::endl;
            continue;
        }
        if (w == "wtime") limits.wtime = n, limits.have_wtime = true;
        else if (w == "btime") limits.btime = n, limits.have_btime = true;
        else if (w == "winc") limits.winc = n;
        else if (w == "binc") limits.binc = n;
        else if (w == "movestogo") limits.movestogo = int(std::clamp<int64_t>(n, 0, 1000));
        else if (w == "movetime") limits.movetime = n, limits.have_movetime = true;
        else if (w == "depth") limits.depth = int(std::clamp<int64_t>(n, 1, MAX_PLY));
        else if (w == "nodes") limits.nodes = uint64_t(std::max<int64_t>(n, 1));
        else if (w == "mate") limits.mate = int(std::clamp<int64_t>(n, 1, MAX_PLY));
    }
    if (named_moves && limits.searchmoves.empty())
        *ctx.io.out << "info string searchmoves names no legal move; all moves are searched" << std::endl;
    return limits;
}

const Move* first_legal_move(Engine& ctx) {
    const std::vector<const Move*> legal = legal_moves(ctx.game.position, ctx.game.storage, ctx.shared.move_lists, ctx.shared.keys);
    return legal.empty() ? nullptr : legal.front();
}

void go_search(Session& s, const std::vector<std::string>& words) {
    Engine& ctx = s.ctx;
    std::ostream& out = *ctx.io.out;
    const Limits limits = read_go(ctx, words);
    const bool until_stop = limits.infinite;
    s.pondering = limits.ponder && !limits.infinite;
    Result result;
    if (playable_position(ctx.game.position, ctx.shared.move_lists)) {
        ctx.io.poll = Poll{poll_during_search, &s};
        result = go(ctx, limits, true);
        ctx.io.poll = Poll{nullptr, nullptr};
        if (result.quit) s.quit = true;
        if (!result.best) result.best = first_legal_move(ctx);
    }
    // A search that ended by itself holds its answer while the GUI may still
    // say "stop" ("go infinite", or pondering before the hit).
    if ((until_stop || s.pondering) && !result.input_stop) wait_for_stop(s);
    s.pondering = false;
    if (!result.best) {
        out << "bestmove 0000" << std::endl;
        return;
    }
    move_text(*result.best, out << "bestmove ", PROMOTION_LOWER);
    if (result.ponder) move_text(*result.ponder, out << " ponder ", PROMOTION_LOWER);
    out << std::endl;
}

// "go perft N": the legal move paths N plies deep, by root move and in all,
// the way other engines print them, for comparing move generators.
void go_perft(Session& s, const std::vector<std::string>& words) {
    Engine& ctx = s.ctx;
    std::ostream& out = *ctx.io.out;
    // Each level of the count takes one ply of storage above the game.
    const int most = int(PLY_CAPACITY) - 2 - int(ctx.game.storage.ply);
    int64_t depth = 0;
    if (words.size() < 3 || !read_number(words[2], depth) || depth < 1 || depth > most) {
        out << "info string go perft needs a depth from 1 to " << most << ", not '"
            << (words.size() < 3 ? std::string() : words[2]) << "'" << std::endl;
        return;
    }
    std::vector<PerftCount> counts;
    const uint64_t total = perft(ctx.game.position, ctx.game.storage, ctx.shared.move_lists, ctx.shared.keys, int(depth), &counts);
    for (const PerftCount& c : counts) move_text(*c.move, out, PROMOTION_LOWER) << ": " << c.leaves << "\n";
    out << "\nNodes searched: " << total << "\n" << std::endl;
}

// The FEN of the game's position with its en passant square and counters.
std::string full_fen(const Session& s) {
    const Engine& ctx = s.ctx;
    // Under Chess960's rules an inner rook's right needs its file letter.
    std::string fen = castling_rules(ctx) == CASTLING_960 ? write_fen_960(ctx.game.position) : write_fen(ctx.game.position);
    if (fen.back() == ' ') fen += '-';
    const Square* pawn = current_record(ctx.game.storage).en_passant;
    if (pawn) {
        // The square the pawn passed over: behind it as it moved.
        const int behind = ctx.game.position.side_to_move == BLACK ? pawn->rank - 1 : pawn->rank + 1;
        fen += " " + square_text(SQUARES.sq[square_index(behind, pawn->file)]);
    } else {
        fen += " -";
    }
    return fen + " " + std::to_string(s.halfmove) + " " + std::to_string(s.fullmove);
}

// "d": the board as the engine holds it, its FEN, key and checkers.
void show_board(const Session& s) {
    const Engine& ctx = s.ctx;
    const Position& pos = ctx.game.position;
    std::ostream& out = *ctx.io.out;
    const char* const rule = " +---+---+---+---+---+---+---+---+";
    out << "\n" << rule << "\n";
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 7; file >= 0; --file) {
            const Piece* piece = pos.board[square_index(rank, file)].piece;
            char letter = ' ';
            if (piece) {
                letter = " pnbrqk"[piece->code & TYPE_MASK];
                if ((piece->code & COLOUR_MASK) == WHITE) letter = char(std::toupper(static_cast<unsigned char>(letter)));
            }
            out << " | " << letter;
        }
        out << " | " << rank + 1 << "\n" << rule << "\n";
    }
    out << "   a   b   c   d   e   f   g   h\n\n";
    out << "Fen: " << full_fen(s) << "\n";
    char key[24];
    std::snprintf(key, sizeof key, "%016llX", (unsigned long long)current_record(ctx.game.storage).key);
    out << "Key: " << key << "\n";
    out << "Checkers:";
    const Piece* king = pos.side_to_move == BLACK ? pos.black_king : pos.white_king;
    if (king && king->square) {
        const uint64_t occupied = pos.own_occupancy | pos.opponent_occupancy;
        const uint64_t checkers = attackers_to(pos, ctx.shared.move_lists, square_index(*king->square), occupied) &
                                  pos.opponent_occupancy;
        for (int sq = 63; sq >= 0; --sq)
            if (checkers >> sq & 1) out << " " << square_text(SQUARES.sq[sq]);
    }
    out << std::endl;
}

// The net's part of "eval": its evaluation and each piece's share of it
// (the evaluation less the evaluation with the piece taken off, White's
// view, in centipawns) on a board of cells, rank 8 at the top; kings have
// none (a board without one is no position). Nothing without a net.
void show_net_eval(const Engine& ctx, std::ostream& out) {
    const Net* net = ctx.shared.net.get();
    if (!net) return;
    const Position& pos = ctx.game.position;
    const bool black = pos.side_to_move == BLACK;
    const int32_t score = net_evaluate(*net, pos);
    const int32_t white_view = black ? -score : score;
    const std::string rule = "+-------+-------+-------+-------+-------+-------+-------+-------+";
    out << "Net piece values (the net's evaluation less its evaluation without the piece, White's view):\n"
        << rule << "\n";
    for (int rank = 7; rank >= 0; --rank) {
        std::string letters = "|", values = "|";
        for (int column = 0; column < 8; ++column) {
            const int q = square_index(rank, 7 - column);  // file 0 is the h-file
            const Piece* piece = pos.board[q].piece;
            char cell[16];
            if (!piece) {
                letters += "       |";
                values += "       |";
                continue;
            }
            const char letter = " PNBRQK"[piece->code & TYPE_MASK];
            std::snprintf(cell, sizeof cell, "   %c   |",
                          (piece->code & COLOUR_MASK) == BLACK ? char(std::tolower(letter)) : letter);
            letters += cell;
            if ((piece->code & TYPE_MASK) == KING) {
                values += "       |";
                continue;
            }
            const int32_t without = net_evaluate_without(*net, pos, q);
            const int64_t share = int64_t(score) - without;
            std::snprintf(cell, sizeof cell, " %+5lld |",
                          (long long)std::clamp<int64_t>(black ? -share : share, -9999, 9999));
            values += cell;
        }
        out << letters << "\n" << values << "\n" << rule << "\n";
    }
    out << "Net: " << net->source << " (N = " << net->hidden << ", "
        << (net->activation == NNUE_SCRELU ? "SCReLU" : "clipped ReLU") << "), "
        << (ctx.options.features.nnue ? "the search's evaluation" : "not the search's (the part nnue is off)")
        << "\n";
    out << "Net evaluation: " << white_view << " (White's view), " << score << " (side to move)" << std::endl;
}

// "eval": the static evaluation term by term from its trace, each side's
// middle-game and end-game sums (from its own view), their difference and
// that blended by the phase, in centipawns.
void show_eval(const Session& s) {
    const Engine& ctx = s.ctx;
    std::ostream& out = *ctx.io.out;
    auto trace = std::make_unique<StrongEvalTrace>();
    const int32_t score = strong_evaluate(ctx.game.position, ctx.shared.eval_params, *trace);
    std::vector<int64_t> sums(size_t(STRONG_TERM_COUNT) * 4, 0);  // [term][white mg, white eg, black mg, black eg]
    for (int i = 0; i < trace->count; ++i) {
        const StrongTraceUse& u = trace->uses[i];
        const int term = strong_term_of_cell(u.cell);
        const int64_t value = int64_t(u.count) * param_cell_value(ctx.shared.eval_params, u.cell);
        // A flat use (none today) counts as both halves: blending leaves it whole.
        const size_t at = size_t(term) * 4 + (u.sign > 0 ? 0 : 2);
        if (u.part != STRONG_PART_EG) sums[at] += value;
        if (u.part != STRONG_PART_MG) sums[at + 1] += value;
    }
    char line[160];
    std::snprintf(line, sizeof line, "%-28s|%8s%8s |%8s%8s |%8s%8s%9s", "Term", "White MG", "EG", "Black MG", "EG",
                  "Total MG", "EG", "Blended");
    out << line << "\n" << std::string(std::strlen(line), '-') << "\n";
    int64_t all[4] = {};
    for (int t = 0; t < STRONG_TERM_COUNT; ++t) {
        const int64_t* v = &sums[size_t(t) * 4];
        const int64_t mg = v[0] - v[2], eg = v[1] - v[3];
        std::snprintf(line, sizeof line, "%-28s|%8lld%8lld |%8lld%8lld |%8lld%8lld%9lld", STRONG_TERMS[t].name,
                      (long long)v[0], (long long)v[1], (long long)v[2], (long long)v[3], (long long)mg,
                      (long long)eg, (long long)strong_blend(mg, eg, trace->phase));
        out << line << "\n";
        for (int k = 0; k < 4; ++k) all[k] += v[k];
    }
    const int64_t mg = all[0] - all[2], eg = all[1] - all[3];
    out << std::string(std::strlen(line), '-') << "\n";
    std::snprintf(line, sizeof line, "%-28s|%8lld%8lld |%8lld%8lld |%8lld%8lld%9lld", "Total", (long long)all[0],
                  (long long)all[1], (long long)all[2], (long long)all[3], (long long)mg, (long long)eg,
                  (long long)strong_blend(mg, eg, trace->phase));
    out << line << "\n";
    // The blend rounds each term on its own: the terms' blended column need
    // not add up to the total's.
    out << "Phase: " << trace->phase << " of " << STRONG_PHASE_MAX << " (" << STRONG_PHASE_MAX << ": middle game)\n";
    const int32_t white_view = ctx.game.position.side_to_move == BLACK ? -score : score;
    out << "Evaluation: " << white_view << " (White's view), " << score << " (side to move)" << std::endl;
    show_net_eval(ctx, out);
}

// Carries out one line; false when the program is to end.
bool carry_out(Session& s, const std::string& line) {
    const std::vector<std::string> words = words_of(line);
    if (words.empty()) return true;
    Engine& ctx = s.ctx;
    std::ostream& out = *ctx.io.out;
    const std::string& command = words[0];
    if (command == "uci") {
        print_id(out);
        print_options(out);
        out << "uciok" << std::endl;
    } else if (command == "isready") {
        out << "readyok" << std::endl;
    } else if (command == "quit") {
        return false;
    } else if (command == "ucinewgame") {
        new_game(ctx);
    } else if (command == "position") {
        set_game(s, line);
    } else if (command == "go" && !(words.size() > 1 && words[1] == "perft")) {
        go_search(s, words);
    } else if (command == "setoption") {
        set_option(s, words);
    } else if (command == "go" && words.size() > 1 && words[1] == "perft") {
        go_perft(s, words);
    } else if (command == "eval") {
        show_eval(s);
    } else if (command == "d") {
        show_board(s);
    } else if (command == "bench") {
        // For a person at the prompt, who would otherwise have to quit and
        // start it again as "corvane-strong bench": the same run on a context
        // of its own, so the game, table and options set here stay as they are.
        bench_command(words.size() > 1 ? words[1].c_str() : nullptr,
                             words.size() > 2 ? words[2].c_str() : nullptr, "bench", out);
    } else if (command != "stop" && command != "debug" && command != "register" && command != "ponderhit") {
        out << "info string unknown command '" << command << "'" << std::endl;
    }
    return !s.quit;
}

}  // namespace

void print_id(std::ostream& out) {
    out << "id name " << STRONG_NAME << " " << STRONG_VERSION << std::endl;
    out << "id author " << STRONG_AUTHOR << std::endl;
}

int command_loop(Engine& ctx, InputBuffer& input) {
    Session s{ctx, input, {}, "position startpos", false, false};
    for (;;) {
        std::string line;
        if (!s.pending.empty()) {
            line = s.pending.front();
            s.pending.pop_front();
        } else if (!read_line(input, line)) {
            tell_dropped_lines(s);
            break;  // the end of input ends the program like "quit"
        }
        tell_dropped_lines(s);
        if (!carry_out(s, line)) break;
    }
    return 0;
}

}  // namespace strong
