// Move text and move words: the one place that turns moves into text and
// words into squares.
#include <sstream>

#include "movegen/movegen.h"

namespace {

// Move words are this long before the promotion letter.
constexpr size_t MOVE_SQUARES_LENGTH = 4;

char promotion_letter(int type, PromotionCase letter) {
    char upper;
    switch (type) {
        case KNIGHT: upper = 'N'; break;
        case BISHOP: upper = 'B'; break;
        case ROOK: upper = 'R'; break;
        case QUEEN: upper = 'Q'; break;
        // Any other type, including the 0 of a move without promotion, gives '\0', which move_text
        // tests as false and so appends nothing.
        default: return '\0';
    }
    return letter == PROMOTION_LOWER ? char(upper - 'A' + 'a') : upper;
}

}  // namespace

std::ostream& move_text(const Move& move, std::ostream& out, PromotionCase letter) {
    out << square_text(*move.from) << square_text(*move.to);
    if (char c = promotion_letter(move.promotion, letter)) out << c;
    return out;
}

std::string move_text(const Move& move, PromotionCase letter) {
    std::ostringstream text;
    move_text(move, text, letter);
    return text.str();
}

bool parse_move_word(const std::string& word, MoveWord& move) {
    if (word.size() < MOVE_SQUARES_LENGTH) return false;
    // Files count from the h side, so 'h' is 0 and 'a' is 7: "e2e4" gives from_file 3, from_rank
    // 1, to_file 3, to_rank 3.
    move.from_file = 'h' - word[0];
    move.from_rank = word[1] - '1';
    move.to_file = 'h' - word[2];
    move.to_rank = word[3] - '1';
    // The fields are already stored when this range check runs, so after a false return move holds
    // a partly overwritten word.
    for (int index : {move.from_file, move.from_rank, move.to_file, move.to_rank})
        if (index < 0 || index > 7) return false;
    move.promotion = word.size() > MOVE_SQUARES_LENGTH ? promotion_of_letter(word[4]) : 0;
    // A fifth character that names no promotion is only flagged; the word still parses, and
    // anything after that character is ignored.
    move.extra_letter = word.size() > MOVE_SQUARES_LENGTH && move.promotion == 0;
    return true;
}

MoveWord word_of(const Move& move) {
    return MoveWord{move.from->file, move.from->rank, move.to->file, move.to->rank, move.promotion, false};
}
