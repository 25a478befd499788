// Hashing: the Zobrist keys of positions and the transposition table.
//
// Builds on position only. It sits below the move generator, which must know
// the keys to update them in make_move; the table itself knows nothing of
// moves but a 32-bit move index (movegen's move_index), and nothing of the
// search but the mate band of the score scale.
#pragma once

#include <cstdint>
#include <ostream>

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
// Transposition table
// ---------------------------------------------------------------------------

constexpr int BOUND_EXACT = 0;
constexpr int BOUND_LOWER = 1;  // value is a lower bound (fail high)
constexpr int BOUND_UPPER = 2;  // value is an upper bound (fail low)

constexpr int DEFAULT_HASH_BITS = 22;
constexpr int MIN_HASH_BITS = 1;
constexpr int MAX_HASH_BITS = 31;  // 2^N entries must be countable in 32 bits

// A move as the table stores it: the index of the permanent move record
// (movegen's move_index), or none.
constexpr uint32_t NO_MOVE_INDEX = 0xFFFFFFFFu;

// 24 bytes, as on the 32-bit target: the move is an index into the permanent
// move table. An entry whose generation differs from the table's is empty:
// clearing the table is then one increment instead of a pass over all of it.
struct HashEntry {
    uint64_t key;         // 0 marks an empty entry
    int32_t value;        // mate scores relative to the node
    uint32_t move;        // move_index, or NO_MOVE_INDEX
    uint32_t generation;  // search generation that wrote it
    int16_t depth;        // after check extension
    uint8_t bound;        // BOUND_EXACT / BOUND_LOWER / BOUND_UPPER
    uint8_t unused;
};
// The table's size in memory is announced as 24 bytes an entry, and the 32-bit
// build must fit its default table in a 2 GiB address space.
static_assert(sizeof(HashEntry) <= 24, "a hash entry grew past 24 bytes");

// Direct-mapped: the entry of a key is entries[low 32 bits of key & mask].
// Replacement is depth-preferred, and a store without a move never replaces an
// entry with one. Clearing is by generation (see HashEntry).
struct HashTable {
    HashEntry* entries;   // 2^bits entries
    uint32_t mask;        // 2^bits - 1
    uint32_t generation;  // entries of another generation count as empty
    uint32_t filled;      // live entries, so that hashfull needs no pass over the table
};

// Replaces the table with 2^bits empty entries. Bits outside MIN..MAX_HASH_BITS
// print "info string bad hash size", a table the machine cannot hold "info
// string unable to allocate hash in memory"; either returns false and keeps the
// table as it was.
bool hash_allocate(HashTable& table, int bits, std::ostream& out);
void hash_release(HashTable& table);
// Empties the table (one generation step).
void hash_clear(HashTable& table);
// The entry of the position key found at this ply of the search: narrows alpha
// and beta in place when its depth suffices, and returns its move index (also
// when it does not), or NO_MOVE_INDEX.
uint32_t hash_probe(const HashTable& table, uint64_t key, uint32_t ply, int32_t& alpha,
                    int32_t& beta, int depth);
void hash_store(HashTable& table, uint64_t key, uint32_t ply, int32_t value, int depth,
                uint32_t move, int bound);
// Where the entry of a key lives, for a prefetch ahead of the probe.
inline const HashEntry* hash_slot(const HashTable& table, uint64_t key) {
    return &table.entries[uint32_t(key) & table.mask];
}
// Live entries per thousand.
int hashfull(const HashTable& table);
void print_hash_info(const HashTable& table, std::ostream& out);

// Mate scores count plies from the root, but an entry may be reached again at
// another ply: the table keeps them counted from the node that stored them.
// corvane's table converts through these two; corvane-strong's has its own
// pair (strong/table.cpp), which moves its tablebase results the same way.
inline int32_t value_to_table(int32_t value, uint32_t ply) {
    if (value >= MATE_BAND) return value + int32_t(ply);
    if (value <= -MATE_BAND) return value - int32_t(ply);
    return value;
}
inline int32_t value_from_table(int32_t value, uint32_t ply) {
    if (value >= MATE_BAND) return value - int32_t(ply);
    if (value <= -MATE_BAND) return value + int32_t(ply);
    return value;
}
