// FEN reading and the shortened FEN written by the "info" report.
#include <cstring>
#include <string>

#include "position/position.h"

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

constexpr const char* CASTLING_ERROR = "error: enabling castling rights on this position !";
constexpr const char* EN_PASSANT_ERROR = "error: pawn double moved on previous move was illegal";

// Piece letters in type order 1..6; upper case is White.
constexpr const char* PIECE_LETTERS = "PNBRQK";

int letter_type(char c) {
    char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    const char* found = std::strchr(PIECE_LETTERS, upper);
    if (found == nullptr || upper == '\0') return 0;
    return int(found - PIECE_LETTERS) + 1;
}

void read_board(Position& pos, const std::string& field) {
    // u counts squares in FEN order: 0 is a8, 63 is h1, i.e. square index 63 - u.
    // Slashes do not move it, so rank lengths are never checked.
    int u = 0;
    for (char c : field) {
        if (c >= '1' && c <= '8') {
            u += c - '0';
        } else if (int type = letter_type(c)) {
            if (u < 64) {
                int index = 63 - u;
                place_piece(pos, index / 8, index % 8, (c >= 'a' ? BLACK : WHITE), type);
            }
            ++u;  // a refused second king still uses up its square
        } else if (c == '\\' && u < 64) {
            // Kept as the engine has always read it: the jump depends on the
            // file index (0 = h-file) of the current square.
            u += 8 - (63 - u) % 8;
        }
        if (u > 64) u = 64;  // nothing beyond the 64th square is read
    }
}

void read_side(Position& pos, const std::string& field) {
    if (field == "w") {
        pos.side_to_move = WHITE;
    } else if (field == "b") {
        std::swap(pos.own_occupancy, pos.opponent_occupancy);
        pos.side_to_move = BLACK;
    }
}

void read_castling(Position& pos, const std::string& field, std::ostream& out) {
    struct Right { char letter; int king_slot; int rook_slot; };
    static const Right RIGHTS[4] = {
        {'K', SQ_E1, SQ_H1}, {'k', SQ_E8, SQ_H8}, {'Q', SQ_E1, SQ_A1}, {'q', SQ_E8, SQ_A8}};
    for (const Right& right : RIGHTS) {
        if (field.find(right.letter) == std::string::npos) continue;
        Piece* king = pos.board[right.king_slot].piece;
        Piece* rook = pos.board[right.rook_slot].piece;
        // Only presence is checked, not colour or type.
        if (king != nullptr && rook != nullptr) {
            king->moved = 0;
            rook->moved = 0;
        } else {
            out << CASTLING_ERROR << std::endl;
        }
    }
}

// The square of the pawn that may be taken en passant (its own square, not the
// square behind it), or none.
const Square* find_en_passant_pawn(const Position& pos, const std::string& field, std::ostream& out) {
    if (field.empty() || field == "-") return nullptr;
    int file = 'h' - field[0];  // the rank digit is never read
    if (file < 0 || file > 7) return nullptr;

    int rank = pos.side_to_move == WHITE ? 4 : 3;
    int dir = pos.side_to_move == WHITE ? 1 : -1;
    const Piece* pawn = pos.board[square_index(rank, file)].piece;
    bool ok = pawn != nullptr && (pawn->code & TYPE_MASK) == PAWN &&
              (pawn->code & COLOUR_MASK) != pos.side_to_move &&
              pos.board[square_index(rank + dir, file)].piece == nullptr &&
              pos.board[square_index(rank + 2 * dir, file)].piece == nullptr;
    if (!ok) {
        out << EN_PASSANT_ERROR << std::endl;
        return nullptr;
    }
    return pos.board[square_index(rank, file)].square;
}

// Chess960's castling field: see read_fen_960.
void read_castling_960(Position& pos, const std::string& field, std::ostream& out) {
    for (char c : field) {
        if (c == '-') continue;
        const bool white = c >= 'A' && c <= 'Z';
        const char lower = white ? char(c - 'A' + 'a') : c;
        const int colour = white ? WHITE : BLACK;
        const int rank = white ? 0 : 7;
        Piece* king = white ? pos.white_king : pos.black_king;
        const auto rook_at = [&](int file) -> Piece* {
            Piece* p = pos.board[square_index(rank, file)].piece;
            return p != nullptr && p->code == (colour | ROOK) ? p : nullptr;
        };
        Piece* rook = nullptr;
        if (king != nullptr && king->square->rank == rank) {
            const int king_file = king->square->file;  // 0 = h-file
            if (lower == 'k') {
                for (int f = 0; f < king_file && !rook; ++f) rook = rook_at(f);
            } else if (lower == 'q') {
                for (int f = 7; f > king_file && !rook; --f) rook = rook_at(f);
            } else if (lower >= 'a' && lower <= 'h' && 'h' - lower != king_file) {
                rook = rook_at('h' - lower);
            }
        }
        if (rook == nullptr) {
            out << CASTLING_ERROR << std::endl;
            continue;
        }
        king->moved = 0;
        rook->moved = 0;
    }
}

char piece_letter(const Piece& piece) {
    char c = PIECE_LETTERS[(piece.code & TYPE_MASK) - 1];
    return (piece.code & COLOUR_MASK) == BLACK ? char(c - 'A' + 'a') : c;
}


void write_board_and_side(const Position& pos, std::string& text) {
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 7; file >= 0; --file) {
            const Piece* piece = pos.board[square_index(rank, file)].piece;
            if (piece == nullptr) {
                ++empty;
                continue;
            }
            if (empty > 0) text += char('0' + empty);
            empty = 0;
            text += piece_letter(*piece);
        }
        if (empty > 0) text += char('0' + empty);
        if (rank > 0) text += '/';
    }
    text += pos.side_to_move == WHITE ? " w " : " b ";
}

}  // namespace

const Square* read_fen(Position& pos, const std::string& text, std::ostream& out) {
    clear_position(pos);
    const std::vector<std::string> fields = split_words(text);
    const auto field = [&fields](size_t n) { return n <= fields.size() ? fields[n - 1] : std::string(); };
    read_board(pos, field(1));
    read_side(pos, field(2));
    read_castling(pos, field(3), out);
    const Square* en_passant = find_en_passant_pawn(pos, field(4), out);
#ifdef CORVANE_CHECKS
    check_position(pos, "read_fen");
#endif
    return en_passant;
}

const Square* read_fen_960(Position& pos, const std::string& text, std::ostream& out) {
    clear_position(pos);
    const std::vector<std::string> fields = split_words(text);
    const auto field = [&fields](size_t n) { return n <= fields.size() ? fields[n - 1] : std::string(); };
    read_board(pos, field(1));
    read_side(pos, field(2));
    read_castling_960(pos, field(3), out);
    const Square* en_passant = find_en_passant_pawn(pos, field(4), out);
#ifdef CORVANE_CHECKS
    check_position(pos, "read_fen_960");
#endif
    return en_passant;
}

std::string write_fen(const Position& pos) {
    std::string text;
    write_board_and_side(pos, text);
    if (can_castle(pos, KINGSIDE, WHITE)) text += 'K';
    if (can_castle(pos, QUEENSIDE, WHITE)) text += 'Q';
    if (can_castle(pos, KINGSIDE, BLACK)) text += 'k';
    if (can_castle(pos, QUEENSIDE, BLACK)) text += 'q';
    return text;
}

std::string write_fen_960(const Position& pos) {
    std::string text;
    write_board_and_side(pos, text);
    for (int colour : {WHITE, BLACK}) {
        const uint64_t rights = castling_rooks(pos, colour);
        if (!rights) continue;
        const Piece* king = colour == WHITE ? pos.white_king : pos.black_king;
        const int rank = king->square->rank, king_file = king->square->file;
        const uint64_t rooks = pos.code_squares[colour | ROOK] & (uint64_t(0xFF) << (8 * rank));
        const char base = colour == WHITE ? 'A' : 'a';
        // Kingside (files below the king's, 0 being h) first, each side from
        // the outermost rook in.
        for (int side = 0; side < 2; ++side) {
            bool outermost = true;
            for (int i = 0; i < 8; ++i) {
                const int file = side == 0 ? i : 7 - i;
                if (side == 0 ? file >= king_file : file <= king_file) break;
                const uint64_t bit = uint64_t(1) << square_index(rank, file);
                if (!(rooks & bit)) continue;
                if (rights & bit) text += outermost ? char(base + (side == 0 ? 'K' : 'Q') - 'A') : char(base + 7 - file);
                outermost = false;
            }
        }
    }
    return text;
}
