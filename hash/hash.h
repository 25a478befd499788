// Zobrist keys and the transposition table.
#pragma once

#include <cstdint>
#include <ostream>

#include "position/position.h"

struct EngineContext;
struct Move;

// ---------------------------------------------------------------------------
// Zobrist keys
// ---------------------------------------------------------------------------

constexpr uint64_t ZOBRIST_SEED = 436346436346346ULL;

struct ZobristKeys {
    // index ((code * 64 + rank * 8 + file) * 2) + (colour bits == WHITE ? 0 : 1)
    uint64_t piece_keys[4096];
    uint64_t side_key;
    // [type * 64 + rank * 8 + file]: key change when a pawn there becomes type
    uint64_t promotion_keys[7 * 64];
};

inline int piece_key_index(int code, int rank, int file) {
    return ((code * 64 + rank * 8 + file) * 2) + ((code & COLOUR_MASK) == WHITE ? 0 : 1);
}

void init_keys(ZobristKeys& keys);
uint64_t compute_key(const ZobristKeys& keys, const Position& pos);

// ---------------------------------------------------------------------------
// Transposition table
// ---------------------------------------------------------------------------

constexpr int BOUND_EXACT = 0;
constexpr int BOUND_LOWER = 1;  // value is a lower bound (fail high)
constexpr int BOUND_UPPER = 2;  // value is an upper bound (fail low)

constexpr int DEFAULT_HASH_BITS = 22;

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

// Direct-mapped: the entry of a key is entries[low 32 bits of key & mask].
struct HashTable {
    HashEntry* entries;   // 2^bits entries
    uint32_t mask;        // 2^bits - 1
    uint32_t generation;  // entries of another generation count as empty
    uint32_t filled;      // live entries, so that hashfull needs no pass over the table
};

bool hash_allocate(EngineContext& ctx, int bits);
void hash_release(HashTable& table);
void hash_clear(EngineContext& ctx);
// Narrows alpha and beta in place; returns the stored move or none.
const Move* hash_probe(EngineContext& ctx, int32_t& alpha, int32_t& beta, int depth);
void hash_store(EngineContext& ctx, int32_t value, int depth, const Move* move, int bound);
int hashfull(const EngineContext& ctx);
void print_hash_info(const EngineContext& ctx, std::ostream& out);
