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
// entry with one. Clearing is by generation (see HashEntry). The bucketed
// functions further down read the same fields their own way.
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
// Both ways of using the table convert through these two.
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

// ---------------------------------------------------------------------------
// The same table in buckets, aged by search (corvane-strong)
// ---------------------------------------------------------------------------
//
// A table is driven either by the functions above or by these, never both:
// here the generation counts searches, and an entry written by an earlier
// search is still live, only older. It dies when hash_clear_all steps past it
// or when it is LIVE_SEARCHES searches old. Empty entries have key 0, and
// `filled` is not kept (hashfull_current samples instead).
//
// A key's bucket is the HASH_BUCKET consecutive entries at (low 32 bits of key
// & mask) rounded down to a multiple of HASH_BUCKET; the full key tells the
// positions inside it apart. The table must have at least HASH_BUCKET entries
// (every hash_allocate_mb table has thousands).

constexpr uint32_t HASH_BUCKET = 4;
// How many searches an entry outlives; hash_clear_all steps the generation by
// this much, which puts every entry in the table out of reach at once.
constexpr uint32_t LIVE_SEARCHES = uint32_t(1) << 16;
// In the replacement order, one search of age weighs as much as this much depth.
constexpr int AGE_WEIGHT = 8;
// The same position is rewritten unless the new result is this much shallower
// (an exact bound, or an entry of an earlier search, is always rewritten).
constexpr int SAME_KEY_DEPTH_MARGIN = 3;

// Replaces the table with the largest power of two of entries that fits in this
// many MiB (at most 2^MAX_HASH_BITS, as the index is 32 bits), every entry
// empty and the generation 0. Zero, or a size the machine cannot hold, prints
// one "info string" line naming the size kept, keeps the table as it was and
// returns false.
bool hash_allocate_mb(HashTable& table, uint32_t megabytes, std::ostream& out);
uint64_t hash_size_bytes(const HashTable& table);
// In whole MiB, rounded up: what hash_allocate_mb was given, for every size it
// can make (1 MiB gives 3/4 MiB of entries, reported as 1).
uint32_t hash_size_mb(const HashTable& table);

// The next search: what is in the table stays findable, but becomes older.
void hash_new_search(HashTable& table);
// Nothing written before is found again (ucinewgame).
void hash_clear_all(HashTable& table);

// An entry as the search reads it back: the value with mate scores taken to
// the probing node's ply, the bound as stored. Cutoffs are the caller's.
struct HashHit {
    int32_t value;
    int depth;
    int bound;
    uint32_t move;  // move_index, or NO_MOVE_INDEX
};
// Whether the key has a live entry; fills hit only then.
bool hash_lookup(const HashTable& table, uint64_t key, uint32_t ply, HashHit& hit);
// Depth may be negative (quiescence). A store without a move keeps the move the
// position's entry already has.
void hash_save(HashTable& table, uint64_t key, uint32_t ply, int32_t value, int depth,
               uint32_t move, int bound);

inline const HashEntry* hash_bucket(const HashTable& table, uint64_t key) {
    return &table.entries[uint32_t(key) & table.mask & ~(HASH_BUCKET - 1)];
}
// Starts loading a key's bucket ahead of hash_lookup / hash_save. A bucket is
// 96 bytes and may cross two cache-line boundaries: touch both ends and the middle.
inline void hash_prefetch(const HashTable& table, uint64_t key) {
#if defined(__GNUC__)
    const char* bucket = reinterpret_cast<const char*>(hash_bucket(table, key));
    __builtin_prefetch(bucket);
    __builtin_prefetch(bucket + sizeof(HashEntry) * HASH_BUCKET / 2);
    __builtin_prefetch(bucket + sizeof(HashEntry) * HASH_BUCKET - 1);
#else
    (void)table;
    (void)key;
#endif
}

// Entries written in the current search, per thousand, counted over the first
// 1000 entries (all of them in a smaller table), as UCI's hashfull.
int hashfull_current(const HashTable& table);
