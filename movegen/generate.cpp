// Pseudo-legal move generation by walking the precomputed move lists.
//
// Nothing here computes a square: each piece of the side to move walks the list
// of its code and square, and every node is filtered with a few mask tests
// against the two occupancy sets. Legality is settled one ply later: a generated
// move that reaches the current record's king_capture_mask proves the previous
// move illegal, raises king_capture_flag and ends the generation at once.
#include "movegen/movegen.h"

namespace {

// The castling conditions that the list walk cannot see: an empty path between
// king and rook (b1/b8 too on the standard queenside; Chess960's squares are
// all in its path_mask), the rook itself at home, and both pieces unmoved.
// Check, and an attacked path, are refused one ply later through the
// king_capture_mask that make_move writes.
bool castling_allowed(const Position& pos, const Move* move, uint64_t occupied) {
    const CastleInfo* castle = move->castle;
    uint64_t between = castle->path_mask;
    // On the queenside the rook's neighbour (b1 or b8) lies between as well; it is
    // the rook's bit shifted one file towards the king.
    if (castle->rook_from->file == 7 && !castle->chess960) between |= castle->rook_from->mask >> 1;
    if (between & occupied) return false;
    const Piece* king = pos.board[square_index(*move->from)].piece;
    const Piece* rook = pos.board[square_index(*castle->rook_from)].piece;
    if (!king || !rook) return false;
    if (rook->code != ((king->code & COLOUR_MASK) | ROOK)) return false;
    return king->moved == 0 && rook->moved == 0;
}

// An en passant capture is a move only when its victim is the pawn that has
// just moved two (the record's en passant square) and stands there still.
inline bool en_passant_allowed(const PlyRecord& record, const Move* move, uint64_t opp) {
    const Square* victim = move->en_passant_victim;
    return record.en_passant && record.en_passant->mask == victim->mask && (victim->mask & opp);
}

// The list of a piece on its square. A list's end is always null.
inline const MoveList& list_of(const MoveTable& table, const Piece* piece) {
    return table.lists[piece->code * 64 + square_index(*piece->square)];
}

inline const MoveNode* list_head(const MoveTable& table, const Piece* piece) {
    return list_of(table, piece).head;
}

// The side to move's pieces in the order of the piece list; none for a
// position without a side.
struct Movers {
    Piece* const* pieces;
    int32_t count;
};
inline Movers movers_of(const Position& pos) {
    const int side = pos.side_to_move;
    if (side != WHITE && side != BLACK) return Movers{pos.side_pieces[0], 0};
    return Movers{pos.side_pieces[side_slot(side)], pos.side_piece_count[side_slot(side)]};
}
// The first of them, from index i on, that stands on the board; count when
// there is none.
inline int32_t next_mover(const Movers& movers, int32_t i) {
    while (i < movers.count && !movers.pieces[i]->square) ++i;
    return i;
}

inline void add(std::vector<MoveEntry>& list, const Move* move) {
    // Filled in place: building a MoveEntry first and copying it made the
    // compiler go through the stack, which stalled every append.
    list.emplace_back();
    list.back().move = move;
}

#define CORVANE_RARELY(condition) __builtin_expect(static_cast<bool>(condition), 0)

}  // namespace

// Both generators look up the next piece's list before walking the current one:
// the end of a walk is hard to predict, and the lookup is a chain of dependent
// loads that would otherwise start only after the misprediction.
void generate_moves(const Position& pos, const MoveTable& table, MoveStorage& storage) {
    std::vector<MoveEntry>& list = storage.ply_lists[storage.ply];
    list.clear();
    storage.king_capture_flag = 0;

    const uint64_t own = pos.own_occupancy;
    const uint64_t opp = pos.opponent_occupancy;
    const PlyRecord& record = storage.records[storage.ply];
    const uint64_t king_capture = record.king_capture_mask;
    const Movers movers = movers_of(pos);
    const int32_t count = movers.count;

    int32_t i = next_mover(movers, 0);
    const MoveNode* head = i < count ? list_head(table, movers.pieces[i]) : nullptr;
    while (i < count) {
        const MoveNode* node = head;
        i = next_mover(movers, i + 1);
        head = i < count ? list_head(table, movers.pieces[i]) : nullptr;
        while (node) {
            const uint64_t to = node->to_mask;
            if (to & own) {
                node = node->skip;
                continue;
            }
            const Move* move = node->move;
            if (!(move->must_be_empty & opp)) {
                // Before the enemy test: a pawn's capture move counts against the
                // square a castling king has just left, although it is empty.
                if (CORVANE_RARELY(to & king_capture)) {
                    storage.king_capture_flag = 1;
                    return;
                }
                if ((move->must_hold_enemy & ~opp) == 0) {
                    if (CORVANE_RARELY(move->en_passant_victim)) {
                        if (!en_passant_allowed(record, move, opp)) {
                            node = node->next;
                            continue;
                        }
                    } else if (CORVANE_RARELY(move->castle)) {
                        if (!castling_allowed(pos, move, own | opp)) {
                            node = node->next;
                            continue;
                        }
                    }
                    add(list, move);
                }
            }
            node = (to & opp) ? node->skip : node->next;
        }
    }
}

bool generates_move(const Position& pos, const MoveTable& table, const MoveStorage& storage, const Move* move) {
    if (!move) return false;
    const Piece* piece = pos.board[square_index(*move->from)].piece;
    if (!piece || (piece->code & COLOUR_MASK) != pos.side_to_move) return false;
    const uint64_t own = pos.own_occupancy;
    const uint64_t opp = pos.opponent_occupancy;
    const PlyRecord& record = storage.records[storage.ply];
    // The tests of generate_moves, node by node: a record of another piece's
    // list (a rook's e1e4 where a queen stands) is never met.
    for (const MoveNode* node = list_head(table, piece); node;) {
        const uint64_t to = node->to_mask;
        if (to & own) {
            node = node->skip;
            continue;
        }
        const Move* candidate = node->move;
        if (!(candidate->must_be_empty & opp)) {
            if (to & record.king_capture_mask) return false;
            if (candidate == move) {
                if (move->must_hold_enemy & ~opp) return false;
                if (move->en_passant_victim) return en_passant_allowed(record, move, opp);
                return !move->castle || castling_allowed(pos, move, own | opp);
            }
        }
        node = (to & opp) ? node->skip : node->next;
    }
    return false;
}

bool reply_captures_king(const Position& pos, const MoveTable& table, MoveStorage& storage) {
    storage.king_capture_flag = 0;
    const uint64_t own = pos.own_occupancy;
    const uint64_t opp = pos.opponent_occupancy;
    // A square of the own side is never a target, so only the rest of the mask
    // can raise the flag; the own king's square alone would pull in every piece
    // standing on a line with it.
    const uint64_t king_capture = storage.records[storage.ply].king_capture_mask & ~own;
    if (!king_capture) return false;
    const int side = pos.side_to_move;

    // The verdict does not depend on the order of the pieces, so only those
    // whose lists reach the mask at all are looked at, found through the
    // squares of each piece code.
    for (int type = PAWN; type <= KING; ++type) {
        const int code = side | type;
        uint64_t candidates = 0;
        for (uint64_t targets = king_capture; targets; targets &= targets - 1)
            candidates |= table.reached_from[code * 64 + __builtin_ctzll(targets)];
        for (uint64_t movers = pos.code_squares[code] & candidates; movers; movers &= movers - 1) {
            // The walk of generate_moves, asking only its first question of each
            // move that survives the occupancy tests.
            for (const MoveNode* node = table.lists[code * 64 + __builtin_ctzll(movers)].head; node;) {
                const uint64_t to = node->to_mask;
                if ((to & own) || !(node->ahead & king_capture)) {
                    node = node->skip;
                    continue;
                }
                if (!(node->move->must_be_empty & opp) && (to & king_capture)) {
                    storage.king_capture_flag = 1;
                    return true;
                }
                node = (to & opp) ? node->skip : node->next;
            }
        }
    }
    return false;
}

void generate_captures(const Position& pos, const MoveTable& table, MoveStorage& storage) {
    std::vector<MoveEntry>& list = storage.ply_lists[storage.ply];
    list.clear();
    storage.king_capture_flag = 0;

    const uint64_t own = pos.own_occupancy;
    const uint64_t opp = pos.opponent_occupancy;
    const uint64_t king_capture = storage.records[storage.ply].king_capture_mask;
    const Movers movers = movers_of(pos);
    const int32_t count = movers.count;

    // Only enemy squares matter: a piece none of whose targets holds an enemy
    // is passed over, and so is every stretch of a list whose targets hold
    // none (MoveNode::ahead). What is skipped would add nothing, so the list
    // comes out in the same order as a full walk.
    int32_t i = next_mover(movers, 0);
    const MoveList* next = i < count ? &list_of(table, movers.pieces[i]) : nullptr;
    while (i < count) {
        const MoveList& moves = *next;
        i = next_mover(movers, i + 1);
        next = i < count ? &list_of(table, movers.pieces[i]) : nullptr;
        if (!(moves.reach & opp)) continue;
        const MoveNode* node = moves.head;
        while (node) {
            const uint64_t to = node->to_mask;
            if (!(node->ahead & opp) || (to & own)) {
                node = node->skip;
            } else if (to & opp) {
                // Pushes (promoting ones too) and castling name their target in
                // must_be_empty: they never capture.
                const Move* move = node->move;
                if (!(to & move->must_be_empty)) {
                    if (CORVANE_RARELY(to & king_capture)) {
                        storage.king_capture_flag = 1;
                        return;
                    }
                    add(list, move);
                }
                node = node->skip;
            } else {
                node = node->next;
            }
        }
    }
}

std::vector<const Move*> legal_moves(Position& pos, MoveStorage& storage, const MoveTable& table,
                                     const ZobristKeys& keys) {
    std::vector<const Move*> legal;
    generate_moves(pos, table, storage);
    if (storage.king_capture_flag) return legal;
    // The verdicts are taken at the next ply without a list, so this ply's
    // list stays as generated while it is walked.
    for (const MoveEntry& e : current_list(storage)) {
        make_move(pos, storage, keys, e.move);
        if (!reply_captures_king(pos, table, storage)) legal.push_back(e.move);
        unmake_move(pos, storage, e.move);
    }
    return legal;
}

bool play_move(Position& pos, MoveStorage& storage, const MoveTable& table, const ZobristKeys& keys,
               const MoveWord& word, std::ostream& out) {
    const Square& from = SQUARES.sq[square_index(word.from_rank, word.from_file)];
    const Square& to = SQUARES.sq[square_index(word.to_rank, word.to_file)];
    const Piece* mover = pos.board[square_index(from)].piece;
    if (!mover || (mover->code & COLOUR_MASK) != pos.side_to_move) return false;
    const Piece* target = pos.board[square_index(to)].piece;
    if (target) {
        // Under Chess960's rules castling is the king taking its own rook.
        const bool castle_960 = table.rules == CASTLING_960 && (mover->code & TYPE_MASK) == KING &&
                                (target->code & TYPE_MASK) == ROOK;
        if ((target->code & COLOUR_MASK) == pos.side_to_move && !castle_960) return false;
        if ((target->code & TYPE_MASK) == KING) return false;
    }

    // The game line keeps to its share of the ply storage however long the
    // game, so that a search always has room above it.
    if (storage.ply >= GAME_PLY_LIMIT) trim_game_record(storage);

    generate_moves(pos, table, storage);
    // A flag raised here means the position already let the side to move take
    // a king: nothing can be played on it.
    if (!storage.king_capture_flag) {
        for (const MoveEntry& entry : current_list(storage)) {
            const Move* move = entry.move;
            if (move->from->mask != from.mask || move->to->mask != to.mask) continue;
            // A promotion letter picks among the promotions; on any other move it means nothing.
            if (word.promotion != 0 && move->promotion != 0 && move->promotion != word.promotion) continue;
            make_move(pos, storage, keys, move);
            // Legal when no reply takes the king: this also refuses castling out
            // of or through check, whose squares make_move adds to the mask.
            if (!reply_captures_king(pos, table, storage)) return true;
            unmake_move(pos, storage, move);
            break;
        }
    }
    out << "error: illegal move " << square_text(from) << square_text(to) << std::endl;
    return false;
}
