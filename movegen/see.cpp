// Static exchange evaluation: who wins the material on one square if both
// sides keep capturing there with their cheapest piece.
//
// Attacks are read backwards from the target: MoveTable::reached_from names
// the squares from which a piece of a code could reach the target on an empty
// board, the piece sets keep only those that hold such a piece, and for the
// sliders BETWEEN tells whether the line is open under the imagined
// occupancy. Nothing is walked, so taking a piece out of the occupancy and
// asking again is cheap; that is how the x-ray attackers come in.
#include "movegen/movegen.h"

namespace {

// Both last ranks: a pawn that captures onto one of them promotes.
constexpr uint64_t PROMOTION_RANKS = 0xFF000000000000FFULL;

// More captures than pieces cannot happen; one more for the move itself.
constexpr int MAX_EXCHANGE = MAX_PIECES + 1;

int32_t value_of(const int32_t* values, int code) {
    return (code & TYPE_MASK) == KING ? SEE_KING_VALUE : values[code];
}

// What a pawn of this colour gains on top of the piece it takes when it
// captures onto its last rank: its queen stands there instead of it.
int32_t promotion_gain(const int32_t* values, int colour) {
    return values[colour | QUEEN] - values[colour | PAWN];
}

uint64_t colour_squares(const Position& pos, int colour) {
    // The sets are kept per side to move; without one, White counts as it.
    const bool white_to_move = pos.side_to_move != BLACK;
    return (colour == WHITE) == white_to_move ? pos.own_occupancy : pos.opponent_occupancy;
}

// The bishops, rooks and queens of occupied, leaving out those of known,
// whose line to square occupied leaves open.
uint64_t slider_attackers(const Position& pos, const MoveTable& table, int square, uint64_t occupied,
                          uint64_t known) {
    const uint64_t* sets = pos.code_squares;
    const uint64_t queens = sets[WHITE | QUEEN] | sets[BLACK | QUEEN];
    // A bishop's or rook's empty-board reach is the same for both colours.
    uint64_t candidates =
        (table.reached_from[(WHITE | BISHOP) * 64 + square] & (sets[WHITE | BISHOP] | sets[BLACK | BISHOP] | queens)) |
        (table.reached_from[(WHITE | ROOK) * 64 + square] & (sets[WHITE | ROOK] | sets[BLACK | ROOK] | queens));
    candidates &= occupied & ~known;
    uint64_t attackers = 0;
    for (; candidates; candidates &= candidates - 1) {
        const int from = __builtin_ctzll(candidates);
        if (!(BETWEEN.mask[from][square] & occupied)) attackers |= uint64_t(1) << from;
    }
    return attackers;
}

// The exchange on one square as it stands between two captures.
struct Exchange {
    int target;
    uint64_t occupied;   // the board as the exchange has left it
    uint64_t attackers;  // attackers of the target within occupied
    int32_t first_gain;  // what the move itself wins: the piece taken, and a promotion's worth
    int32_t on_target;   // the worth of the piece that made the last capture
    int colour;          // the side whose turn it is to recapture
};

// Everything but the attackers, which the caller may not need.
Exchange start_exchange(const Position& pos, const Move* move, const int32_t* values) {
    Exchange ex;
    ex.target = square_index(*move->to);
    const Piece* mover = pos.board[square_index(*move->from)].piece;
    const int colour = mover->code & COLOUR_MASK;
    ex.occupied = (pos.own_occupancy | pos.opponent_occupancy | move->to->mask) ^ move->from->mask;
    ex.first_gain = 0;
    if (move->en_passant_victim) {
        // The victim leaves a square beside the target, which may open a file onto it.
        if (const Piece* victim = pos.board[square_index(*move->en_passant_victim)].piece)
            ex.first_gain = value_of(values, victim->code);
        ex.occupied &= ~move->en_passant_victim->mask;
    } else if (const Piece* victim = pos.board[ex.target].piece) {
        ex.first_gain = value_of(values, victim->code);
    }
    ex.on_target = value_of(values, mover->code);
    if (move->promotion) {
        const int32_t promoted = values[colour | move->promotion];
        ex.first_gain += promoted - ex.on_target;
        ex.on_target = promoted;
    }
    ex.attackers = 0;
    ex.colour = colour ^ COLOUR_MASK;
    return ex;
}

// The recapture of the side whose turn it is, with its least valuable attacker:
// false when it has none, or only its king while the other side still attacks.
// Otherwise gain is what it takes, and ex has moved on to the other side's turn.
bool recapture(const Position& pos, const MoveTable& table, const int32_t* values, Exchange& ex,
               int32_t& gain) {
    const uint64_t* sets = pos.code_squares;
    int type = PAWN;
    uint64_t pieces = 0;
    for (; type <= KING; ++type) {
        pieces = ex.attackers & sets[ex.colour | type];
        if (pieces) break;
    }
    if (!pieces) return false;
    const uint64_t after = ex.occupied ^ (pieces & (~pieces + 1));
    uint64_t attackers = ex.attackers & after;
    // A knight is never on a line through the target, so nothing stood behind it.
    if (type != KNIGHT) attackers |= slider_attackers(pos, table, ex.target, after, attackers);
    const int other = ex.colour ^ COLOUR_MASK;
    // Taking back a king would outweigh anything, so a king that would be
    // taken back never takes: ending here gives the same balance sooner.
    if (type == KING && (attackers & colour_squares(pos, other))) return false;

    gain = ex.on_target;
    ex.on_target = value_of(values, ex.colour | type);
    if (type == PAWN && (PROMOTION_RANKS & (uint64_t(1) << ex.target))) {
        gain += promotion_gain(values, ex.colour);
        ex.on_target = values[ex.colour | QUEEN];
    }
    ex.occupied = after;
    ex.attackers = attackers;
    ex.colour = other;
    return true;
}

// The most a recapture by colour can win beyond the piece it takes.
int32_t recapture_bonus(const int32_t* values, int target, int colour) {
    if (!(PROMOTION_RANKS & (uint64_t(1) << target))) return 0;
    const int32_t bonus = promotion_gain(values, colour);
    return bonus > 0 ? bonus : 0;
}

}  // namespace

uint64_t attackers_to(const Position& pos, const MoveTable& table, int square, uint64_t occupied) {
    const uint64_t* sets = pos.code_squares;
    const uint64_t* from = table.reached_from;
    const int file = square % 8;
    // A pawn's list reaches its own file only by pushes, the files beside it
    // only by captures (en passant included).
    const uint64_t off_file = ~FILE_MASKS[file];
    uint64_t attackers = ((from[(WHITE | PAWN) * 64 + square] & sets[WHITE | PAWN]) |
                          (from[(BLACK | PAWN) * 64 + square] & sets[BLACK | PAWN])) &
                         off_file;
    attackers |= from[(WHITE | KNIGHT) * 64 + square] & (sets[WHITE | KNIGHT] | sets[BLACK | KNIGHT]);
    // A king's list also holds castling, two files over from its home square.
    uint64_t near_files = FILE_MASKS[file];
    if (file > 0) near_files |= FILE_MASKS[file - 1];
    if (file < 7) near_files |= FILE_MASKS[file + 1];
    attackers |= from[(WHITE | KING) * 64 + square] & near_files & (sets[WHITE | KING] | sets[BLACK | KING]);
    attackers &= occupied;
    return attackers | slider_attackers(pos, table, square, occupied, 0);
}

int32_t see(const Position& pos, const MoveTable& table, const Move* move, const int32_t* piece_values) {
    Exchange ex = start_exchange(pos, move, piece_values);
    ex.attackers = attackers_to(pos, table, ex.target, ex.occupied);
    // gain[d]: what the side making capture d wins if the other side stops after it.
    int32_t gain[MAX_EXCHANGE];
    int depth = 0;
    gain[0] = ex.first_gain;
    int32_t taken;
    while (depth + 1 < MAX_EXCHANGE && recapture(pos, table, piece_values, ex, taken)) {
        ++depth;
        gain[depth] = taken - gain[depth - 1];
    }
    // Backwards: each side recaptures only when that beats stopping.
    for (; depth > 0; --depth)
        if (gain[depth] > -gain[depth - 1]) gain[depth - 1] = -gain[depth];
    return gain[0];
}

// The same exchange asked as a yes-or-no question. Call the mover A and the
// other side B. Once A has made a capture and the balance stands at or above
// the threshold, B loses by stopping, so B must recapture; once B has and it
// stands below, A must. So whoever is to move must capture, loses when it has
// nothing to capture with, and loses at once if the balance after its capture
// still favours the other side (who then stops). It wins at once if even
// losing the piece it just put on the target, with nothing after, would
// still leave the balance on its side. Both tests need no further attacker;
// the first of each pair needs none at all before the exchange begins.
bool see_at_least(const Position& pos, const MoveTable& table, const Move* move, const int32_t* piece_values,
                  int32_t threshold) {
    Exchange ex = start_exchange(pos, move, piece_values);
    const int mover = ex.colour ^ COLOUR_MASK;
    // Wide enough for any threshold next to the king's worth.
    int64_t balance = ex.first_gain;
    if (balance < threshold) return false;
    if (balance - ex.on_target - recapture_bonus(piece_values, ex.target, ex.colour) >= threshold) return true;
    ex.attackers = attackers_to(pos, table, ex.target, ex.occupied);
    for (;;) {
        const bool mover_to_play = ex.colour == mover;
        int32_t taken;
        if (!recapture(pos, table, piece_values, ex, taken)) return !mover_to_play;
        // ex.colour is now the side that did not just capture.
        if (mover_to_play) {
            balance += taken;
            if (balance < threshold) return false;
            if (balance - ex.on_target - recapture_bonus(piece_values, ex.target, ex.colour) >= threshold)
                return true;
        } else {
            balance -= taken;
            if (balance >= threshold) return true;
            if (balance + ex.on_target + recapture_bonus(piece_values, ex.target, ex.colour) < threshold)
                return false;
        }
    }
}
