// Hashing: the Zobrist keys of positions, and the words both programs'
// transposition tables store (the kind of bound, the move as an index).
//
// Builds on position only. It sits below the move generator, which must know
// the keys to update them in make_move.
#pragma once

#include <cstdint>

#include "position/position.h"

// ---------------------------------------------------------------------------
// Zobrist keys
// ---------------------------------------------------------------------------

constexpr uint64_t ZOBRIST_SEED = 436346436346346ULL;

// Filled once by init_keys from a fixed seed, so that keys, and with them the
// search's node counts, reproduce on every run and platform.
struct ZobristKeys {
    // index ((code * 64 + rank * 8 + file) * 2) + (colour bits == WHITE ? 0 : 1)
    uint64_t piece_keys[4096];
    uint64_t side_key;  // present when Black is to move
    // [type * 64 + rank * 8 + file]: key change when a pawn there becomes type
    uint64_t promotion_keys[7 * 64];
    // Chess960's castling rights, one value per square of a rook that may
    // castle (castling_rooks). Only keys made by key_castling_rights count
    // them; the standard game leaves the rights out of the key.
    uint64_t castle_keys[64];
    uint8_t castling_keyed;
};

inline int piece_key_index(int code, int rank, int file) {
    return ((code * 64 + rank * 8 + file) * 2) + ((code & COLOUR_MASK) == WHITE ? 0 : 1);
}

void init_keys(ZobristKeys& keys);
// Puts Chess960's castling rights into the keys (on) or leaves them out (off, as init_keys does).
void key_castling_rights(ZobristKeys& keys, bool on);
// The rights' share of a key: castle_keys of every castling rook of both colours.
uint64_t castling_key(const ZobristKeys& keys, const Position& pos);
uint64_t compute_key(const ZobristKeys& keys, const Position& pos);

// ---------------------------------------------------------------------------
// What both programs' transposition tables store
// ---------------------------------------------------------------------------

// Each program has a table of its own (corvane's in search/, corvane-strong's
// in strong/); they share the meaning of a bound and of a stored move.
constexpr int BOUND_EXACT = 0;
constexpr int BOUND_LOWER = 1;  // value is a lower bound (fail high)
constexpr int BOUND_UPPER = 2;  // value is an upper bound (fail low)

// A move as the table stores it: the index of the permanent move record
// (movegen's move_index), or none.
constexpr uint32_t NO_MOVE_INDEX = 0xFFFFFFFFu;
