// The per-piece, per-square move lists, built once at start-up.
//
// Every move a piece could make from a square on an empty board is materialised
// here (promotions four times), so that generation is a pointer walk over these
// lists with mask tests and never computes a square.
#include <cstddef>
#include <cstdlib>

#include "movegen/movegen.h"

namespace {

// Indexes of the four castling records in MoveTable::castles.
constexpr int WHITE_KINGSIDE = 0;
constexpr int WHITE_QUEENSIDE = 1;
constexpr int BLACK_KINGSIDE = 2;
constexpr int BLACK_QUEENSIDE = 3;

const Square* square_at(int rank, int file) { return &SQUARES.sq[square_index(rank, file)]; }

bool on_board(int rank, int file) { return rank >= 0 && rank < 8 && file >= 0 && file < 8; }

// Hands out the table's move and node records in order; the vectors were sized
// before the first record was taken, so pointers into them never move.
struct Builder {
    MoveTable& table;
    size_t used = 0;

    // A fresh move with only from and to set, wrapped in its own node.
    MoveNode* new_node(const Move& move) {
        Move& m = table.moves.at(used);
        m = move;
        MoveNode& n = table.nodes.at(used);
        n = MoveNode{&m, nullptr, nullptr, m.to->mask, 0};
        ++used;
        return &n;
    }
};

Move plain_move(const Square* from, const Square* to) {
    Move m{};
    m.from = from;
    m.to = to;
    return m;
}

void push_node(MoveList& group, MoveNode* node) {
    if (!group.head) {
        group.head = node;
    } else {
        group.tail->next = node;
    }
    group.tail = node;
}

MoveList empty_list() { return MoveList{nullptr, nullptr, 0}; }

void build_knight(Builder& b, MoveList& list, int rank, int file) {
    static const int DELTAS[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2},
                                     {1, -2},  {1, 2},  {2, -1},  {2, 1}};
    MoveList group = empty_list();
    for (const auto& d : DELTAS) {
        int r = rank + d[0], f = file + d[1];
        if (on_board(r, f)) push_node(group, b.new_node(plain_move(square_at(rank, file), square_at(r, f))));
    }
    append_group(list, group, GROUP_INDEPENDENT);
}

// One ray per direction, each its own group, so a blocked square jumps to the next ray.
void build_rays(Builder& b, MoveList& list, int rank, int file, const int (*dirs)[2], int count,
                uint8_t sets_moved_flag) {
    for (int i = 0; i < count; ++i) {
        MoveList ray = empty_list();
        for (int r = rank + dirs[i][0], f = file + dirs[i][1]; on_board(r, f);
             r += dirs[i][0], f += dirs[i][1]) {
            Move m = plain_move(square_at(rank, file), square_at(r, f));
            m.sets_moved_flag = sets_moved_flag;
            push_node(ray, b.new_node(m));
        }
        append_group(list, ray, GROUP_RAY);
    }
}

const int BISHOP_DIRS[4][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}};
const int ROOK_DIRS[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};

void build_bishop(Builder& b, MoveList& list, int rank, int file) {
    build_rays(b, list, rank, file, BISHOP_DIRS, 4, 0);
}

void build_rook(Builder& b, MoveList& list, int rank, int file) {
    build_rays(b, list, rank, file, ROOK_DIRS, 4, 1);
}

// The king's castling from square `file` of its home rank with the rook of
// rook_file, Chess960's way: the king takes its own rook. The node's target
// mask stays empty, so that the walk, which skips the squares of its own
// side, reaches the record and leaves it to castling_allowed.
void add_castle_960(Builder& b, MoveList& group, int rank, int file, int rook_file, int colour) {
    const bool kingside = rook_file < file;  // file 0 is the h-file
    const int king_to = kingside ? 1 : 5, rook_to = kingside ? 2 : 4;
    const Square* k = square_at(rank, file);
    const Square* r = square_at(rank, rook_file);
    const Square* kt = square_at(rank, king_to);
    const Square* rt = square_at(rank, rook_to);
    const int ki = square_index(*k), ri = square_index(*r), kti = square_index(*kt), rti = square_index(*rt);
    CastleInfo& info = b.table.castles960[side_slot(colour)][file][rook_file];
    info.king_path = ki == kti ? 0 : BETWEEN.mask[ki][kti] | kt->mask;
    info.path_mask = (BETWEEN.mask[ki][kti] | kt->mask | BETWEEN.mask[ri][rti] | rt->mask) & ~(k->mask | r->mask);
    info.rook_from = r;
    info.rook_to = rt;
    info.king_to = kt;
    info.chess960 = 1;
    info.shield_ray = 0;
    if (!(info.king_path & rt->mask)) {
        for (int f = kingside ? rook_to + 1 : rook_to - 1; f >= 0 && f < 8; f += kingside ? 1 : -1)
            info.shield_ray |= square_at(rank, f)->mask;
    }
    Move m = plain_move(k, r);
    m.must_be_empty = info.path_mask;
    m.castle = &info;
    m.special = SPECIAL_CASTLE;
    MoveNode* node = b.new_node(m);
    node->to_mask = 0;
    push_node(group, node);
}

void build_king(Builder& b, MoveList& list, int rank, int file, int colour) {
    MoveList group = empty_list();
    for (int dr = -1; dr <= 1; ++dr) {
        for (int df = -1; df <= 1; ++df) {
            int r = rank + dr, f = file + df;
            if ((dr == 0 && df == 0) || !on_board(r, f)) continue;
            Move m = plain_move(square_at(rank, file), square_at(r, f));
            m.sets_moved_flag = 1;
            push_node(group, b.new_node(m));
        }
    }
    const int home_rank = colour == WHITE ? 0 : 7;
    if (b.table.rules == CASTLING_960) {
        if (rank == home_rank)
            for (int rook_file = 0; rook_file < 8; ++rook_file)
                if (rook_file != file) add_castle_960(b, group, rank, file, rook_file, colour);
        append_group(list, group, GROUP_INDEPENDENT);
        return;
    }
    // Castling exists only from the king's home square; the king's moved flag is
    // not set by it, since castling needs it to be 0 and the king leaves home.
    if (rank == home_rank && file == 3) {
        const int kingside = colour == WHITE ? WHITE_KINGSIDE : BLACK_KINGSIDE;
        const int queenside = colour == WHITE ? WHITE_QUEENSIDE : BLACK_QUEENSIDE;
        Move k = plain_move(square_at(rank, 3), square_at(rank, 1));
        k.must_be_empty = k.to->mask;
        k.castle = &b.table.castles[kingside];
        k.special = SPECIAL_CASTLE;
        push_node(group, b.new_node(k));
        Move q = plain_move(square_at(rank, 3), square_at(rank, 5));
        q.must_be_empty = q.to->mask;
        q.castle = &b.table.castles[queenside];
        q.special = SPECIAL_CASTLE;
        push_node(group, b.new_node(q));
    }
    append_group(list, group, GROUP_INDEPENDENT);
}

// The four promotion copies of a base move, queen first: the order in which the
// search meets them and in which a bare "e7e8" picks the first.
void add_promotions(Builder& b, MoveList& group, const Move& base) {
    static const int TYPES[4] = {QUEEN, KNIGHT, BISHOP, ROOK};
    for (int t : TYPES) {
        Move m = base;
        m.promotion = t;
        push_node(group, b.new_node(m));
    }
}

void build_pawn(Builder& b, MoveList& list, int rank, int file, int colour) {
    const int d = colour == WHITE ? 1 : -1;
    const int last_rank = colour == WHITE ? 7 : 0;
    const int start_rank = colour == WHITE ? 1 : 6;
    const int promotion_from = colour == WHITE ? 6 : 1;
    const int en_passant_rank = colour == WHITE ? 4 : 3;
    if (rank == last_rank) return;

    const Square* from = square_at(rank, file);
    Move captures[2];
    int capture_count = 0;
    for (int df : {-1, 1}) {
        if (!on_board(rank + d, file + df)) continue;
        Move m = plain_move(from, square_at(rank + d, file + df));
        m.must_hold_enemy = m.to->mask;
        captures[capture_count++] = m;
    }
    Move push = plain_move(from, square_at(rank + d, file));
    push.must_be_empty = push.to->mask;

    if (rank == promotion_from) {
        MoveList push_group = empty_list();
        add_promotions(b, push_group, push);
        append_group(list, push_group, GROUP_RAY);
        for (int i = 0; i < capture_count; ++i) {
            MoveList capture_group = empty_list();
            add_promotions(b, capture_group, captures[i]);
            append_group(list, capture_group, GROUP_INDEPENDENT);
        }
        return;
    }

    MoveList capture_group = empty_list();
    for (int i = 0; i < capture_count; ++i) push_node(capture_group, b.new_node(captures[i]));
    if (rank == en_passant_rank) {
        for (int df : {-1, 1}) {
            if (!on_board(rank + d, file + df)) continue;
            Move m = plain_move(from, square_at(rank + d, file + df));
            m.must_be_empty = m.to->mask;
            m.en_passant_victim = square_at(rank, file + df);
            push_node(capture_group, b.new_node(m));
        }
    }
    append_group(list, capture_group, GROUP_INDEPENDENT);

    // A ray, so that a blocked single push also ends the walk before the double push.
    MoveList push_group = empty_list();
    push_node(push_group, b.new_node(push));
    if (rank == start_rank) {
        Move dbl = plain_move(from, square_at(rank + 2 * d, file));
        dbl.must_be_empty = dbl.to->mask;
        dbl.double_push_square = dbl.to;
        push_node(push_group, b.new_node(dbl));
    }
    append_group(list, push_group, GROUP_RAY);
}

void build_castles(MoveTable& table) {
    table.castles[WHITE_KINGSIDE] =
        CastleInfo{0x0000000000000006ULL, square_at(0, 0), square_at(0, 2), 0x0000000000000006ULL, square_at(0, 1), 0, 0};
    table.castles[WHITE_QUEENSIDE] =
        CastleInfo{0x0000000000000030ULL, square_at(0, 7), square_at(0, 4), 0x0000000000000030ULL, square_at(0, 5), 0, 0};
    table.castles[BLACK_KINGSIDE] =
        CastleInfo{0x0600000000000000ULL, square_at(7, 0), square_at(7, 2), 0x0600000000000000ULL, square_at(7, 1), 0, 0};
    table.castles[BLACK_QUEENSIDE] =
        CastleInfo{0x3000000000000000ULL, square_at(7, 7), square_at(7, 4), 0x3000000000000000ULL, square_at(7, 5), 0, 0};
}

// Chess960 keeps the castling rights in the key, so every move that can
// change one goes the special way through make_move: a king or rook leaving
// its home rank's square, and anything landing on the other side's home rank
// (where it may take a rook that could castle).
void mark_rights_moves(MoveTable& table) {
    for (int index = 0; index < MOVE_LIST_COUNT; ++index) {
        const int code = index / 64, colour = code & COLOUR_MASK, type = code & TYPE_MASK;
        if (colour != WHITE && colour != BLACK) continue;
        const int home = colour == WHITE ? 0 : 7, other_home = 7 - home;
        for (MoveNode* node = table.lists[index].head; node != nullptr; node = node->next) {
            Move* move = &table.moves[size_t(node->move - table.moves.data())];
            if (move->special) continue;
            const bool leaves_home = (type == KING || type == ROOK) && move->from->rank == home;
            if (leaves_home || move->to->rank == other_home) move->special = SPECIAL_RIGHTS;
        }
    }
}

}  // namespace

void append_group(MoveList& target, MoveList& group, GroupMode mode) {
    if (!group.head) return;
    for (MoveNode* n = target.head; n; n = n->next) {
        if (!n->skip) n->skip = group.head;
    }
    for (MoveNode* n = group.head; n; n = n->next) n->skip = mode == GROUP_INDEPENDENT ? n->next : nullptr;
    if (!target.head) {
        target.head = group.head;
    } else {
        target.tail->next = group.head;
    }
    target.tail = group.tail;
}

void build_move_lists(MoveTable& table, CastlingRules rules) {
    for (MoveList& list : table.lists) list = empty_list();
    table.rules = rules;
    // Sized once and never resized: moves, killers, hash entries and ply lists
    // all hold pointers into these two vectors.
    const size_t total = rules == CASTLING_960 ? TOTAL_MOVES_960 : TOTAL_MOVES;
    table.moves.assign(total, Move{});
    table.nodes.assign(total, MoveNode{nullptr, nullptr, nullptr, 0, 0});
    build_castles(table);
    for (auto& side : table.castles960)
        for (auto& king : side)
            for (CastleInfo& info : king) info = CastleInfo{0, nullptr, nullptr, 0, nullptr, 0, 0};

    Builder b{table};
    for (int rank = 0; rank < 8; ++rank) {
        for (int file = 0; file < 8; ++file) {
            const int sq = square_index(rank, file);
            for (int colour : {WHITE, BLACK}) {
                build_pawn(b, table.lists[(colour | PAWN) * 64 + sq], rank, file, colour);
                build_knight(b, table.lists[(colour | KNIGHT) * 64 + sq], rank, file);
                build_bishop(b, table.lists[(colour | BISHOP) * 64 + sq], rank, file);
                build_rook(b, table.lists[(colour | ROOK) * 64 + sq], rank, file);
                MoveList& queen = table.lists[(colour | QUEEN) * 64 + sq];
                build_bishop(b, queen, rank, file);
                build_rook(b, queen, rank, file);
                build_king(b, table.lists[(colour | KING) * 64 + sq], rank, file, colour);
            }
        }
    }
    // The lists hold exactly the records that were sized for; anything else means
    // a builder lost or gained moves, and every move index would be off.
    if (b.used != table.moves.size()) std::abort();
    if (rules == CASTLING_960) mark_rights_moves(table);
    for (uint64_t& from : table.reached_from) from = 0;
    for (int index = 0; index < MOVE_LIST_COUNT; ++index) {
        MoveList& list = table.lists[index];
        list.reach = 0;
        for (MoveNode* node = list.head; node != nullptr; node = node->next) {
            list.reach |= node->to_mask;
            node->ahead = 0;
            for (const MoveNode* n = node; n != nullptr && n != node->skip; n = n->next)
                node->ahead |= n->to_mask;
        }
        const int code = index / 64, from = index % 64;
        for (uint64_t targets = list.reach; targets; targets &= targets - 1)
            table.reached_from[code * 64 + __builtin_ctzll(targets)] |= uint64_t(1) << from;
    }
}

uint32_t move_index(const MoveTable& table, const Move* move) {
    if (!move || table.moves.empty()) return NO_MOVE_INDEX;
    const Move* first = table.moves.data();
    if (move < first || move >= first + table.moves.size()) return NO_MOVE_INDEX;
    return uint32_t(move - first);
}

const Move* move_at(const MoveTable& table, uint32_t index) {
    if (index >= table.moves.size()) return nullptr;
    return &table.moves[index];
}
