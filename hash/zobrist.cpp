// Zobrist keys: one random value per piece code, square and colour bit, and
// the side value. The draw order fixes every key, so node counts reproduce.
#include <random>

#include "hash/hash.h"

void init_keys(ZobristKeys& keys) {
    std::mt19937_64 rng(ZOBRIST_SEED);
    // The k-th draw is piece_keys[k]: code, rank, file, colour bit, innermost last.
    for (uint64_t& key : keys.piece_keys) key = rng();
    keys.side_key = rng();

    // Turning a pawn on its promotion square into another piece is one xor.
    for (int type = 0; type < 7; ++type)
        for (int rank = 0; rank < 8; ++rank)
            for (int file = 0; file < 8; ++file) {
                uint64_t change = 0;
                if (rank == 7)
                    change = keys.piece_keys[piece_key_index(WHITE | type, 7, file)] ^
                             keys.piece_keys[piece_key_index(WHITE | PAWN, 7, file)];
                else if (rank == 0)
                    change = keys.piece_keys[piece_key_index(BLACK | type, 0, file)] ^
                             keys.piece_keys[piece_key_index(BLACK | PAWN, 0, file)];
                keys.promotion_keys[type * 64 + rank * 8 + file] = change;
            }
    key_castling_rights(keys, false);
}

void key_castling_rights(ZobristKeys& keys, bool on) {
    // A stream of its own, so that the piece keys stay the draws they always were.
    std::mt19937_64 rng(ZOBRIST_SEED ^ 0x960960960960ULL);
    for (uint64_t& key : keys.castle_keys) key = on ? rng() : 0;
    keys.castling_keyed = on ? 1 : 0;
}

uint64_t castling_key(const ZobristKeys& keys, const Position& pos) {
    uint64_t key = 0;
    for (uint64_t rooks = castling_rooks(pos, WHITE) | castling_rooks(pos, BLACK); rooks; rooks &= rooks - 1)
        key ^= keys.castle_keys[__builtin_ctzll(rooks)];
    return key;
}

uint64_t compute_key(const ZobristKeys& keys, const Position& pos) {
    uint64_t key = 0;
    for (int i = 0; i < pos.piece_count; ++i) {
        const Piece* piece = pos.pieces[i];
        if (piece->square == nullptr) continue;  // captured, awaiting compaction
        key ^= keys.piece_keys[piece_key_index(piece->code, piece->square->rank, piece->square->file)];
    }
    if (pos.side_to_move == BLACK) key ^= keys.side_key;
    if (keys.castling_keyed) key ^= castling_key(keys, pos);
    return key;
}
