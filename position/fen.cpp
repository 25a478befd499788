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

char piece_letter(const Piece& piece) {
    char c = PIECE_LETTERS[(piece.code & TYPE_MASK) - 1];
    return (piece.code & COLOUR_MASK) == BLACK ? char(c - 'A' + 'a') : c;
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

std::string write_fen(const Position& pos) {
    std::string text;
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
    if (can_castle(pos, KINGSIDE, WHITE)) text += 'K';
    if (can_castle(pos, QUEENSIDE, WHITE)) text += 'Q';
    if (can_castle(pos, KINGSIDE, BLACK)) text += 'k';
    if (can_castle(pos, QUEENSIDE, BLACK)) text += 'q';
    return text;
}
