// Text forms of squares and pieces, and the board print.
#include "position/position.h"

namespace {

// A printed row is nine borders and eight three-character cells, 9 + 24 = 33 characters, so a
// change of cell width must change this line too.
constexpr const char* SEPARATOR = "---------------------------------";
constexpr const char* EMPTY_CELL = "   ";
constexpr const char* CELL_BORDER = "|";

// Two characters per type, indexed by type; the knight is "Kn" so that it
// cannot be read as the king.
constexpr const char* TYPE_TEXT[7] = {"  ", "P ", "Kn", "B ", "R ", "Q ", "K "};

}  // namespace

// Files count from the h side, so the letter runs backwards: file 3, rank 3 gives 'h' - 3 = 'e'
// and '1' + 3 = '4', hence "e4".
std::string square_text(const Square& sq) {
    return std::string{char('h' - sq.file), char('1' + sq.rank)};
}

void piece_text(const Piece& piece, std::ostream& out) {
    int colour = piece.code & COLOUR_MASK;
    // One colour character plus two type characters match the width of EMPTY_CELL, which keeps the
    // columns aligned. The masked type must stay below 7, the size of TYPE_TEXT.
    out << (colour == WHITE ? 'W' : colour == BLACK ? 'B' : ' ') << TYPE_TEXT[piece.code & TYPE_MASK];
}

void print_board(const Position& pos, std::ostream& out) {
    out << std::endl;
    if (pos.side_to_move == WHITE)
        out << "It's whites turn" << std::endl;
    else if (pos.side_to_move == BLACK)
        out << "It's blacks turn" << std::endl;
    else
        out << "Turn undeclared" << std::endl;

    if (can_castle(pos, KINGSIDE, WHITE)) out << "White can castle kingside" << std::endl;
    if (can_castle(pos, QUEENSIDE, WHITE)) out << "White can castle queenside" << std::endl;
    if (can_castle(pos, KINGSIDE, BLACK)) out << "Black can castle kingside" << std::endl;
    if (can_castle(pos, QUEENSIDE, BLACK)) out << "Black can castle queenside" << std::endl;

    out << std::endl << SEPARATOR << std::endl;
    for (int rank = 7; rank >= 0; --rank) {
        out << CELL_BORDER;
        // File 7 is the a-file, so counting down prints it on the left, as White sees the board.
        for (int file = 7; file >= 0; --file) {
            const Piece* piece = pos.board[square_index(rank, file)].piece;
            if (piece != nullptr)
                piece_text(*piece, out);
            else
                out << EMPTY_CELL;
            out << CELL_BORDER;
        }
        out << std::endl << SEPARATOR << std::endl;
    }
}

// Any letter outside these four, k and p included, yields 0.
int promotion_of_letter(char letter) {
    switch (letter) {
        case 'q': case 'Q': return QUEEN;
        case 'r': case 'R': return ROOK;
        case 'b': case 'B': return BISHOP;
        case 'n': case 'N': return KNIGHT;
        default: return 0;
    }
}
