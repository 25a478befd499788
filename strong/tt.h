// corvane-strong's transposition table: what one search thread learns of a
// position, kept for all of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>

#include "hash/hash.h"

namespace strong {

// Shared by every search thread without a lock. An entry is three 64-bit
// words written and read one by one: the key is stored XORed with the other
// two, so that an entry torn by two threads writing it at once (words of
// both) gives back a key that matches no position, and is never taken for
// a good one.
//
// Buckets of TT_BUCKET consecutive entries, as many as fit in the size
// asked (no power of two): the key, read as a fraction of 2^64 and scaled to
// the bucket count (the high 64 bits of key * buckets), picks the bucket, so
// its top bits do; the full key, kept in the entry, tells the positions
// inside apart. The generation counts searches: an entry written by an
// earlier search is still found, only older, until it is TT_LIVE_SEARCHES
// searches old or tt_clear steps past it.
struct TableEntry {
    std::atomic<uint64_t> check;  // the key ^ data ^ info; 0 (with all else 0): empty
    std::atomic<uint64_t> data;   // the value (low 32 bits, as stored), the move index (16) and the static evaluation (16)
    std::atomic<uint64_t> info;   // the generation (low 32 bits), the depth (16) and the bound (8)
};
static_assert(sizeof(TableEntry) == 24, "three words an entry");

struct Table {
    TableEntry* entries = nullptr;
    uint64_t buckets = 0;     // entries / TT_BUCKET, any number from 1
    uint32_t generation = 0;  // changed only between searches
};
constexpr uint32_t TT_BUCKET = 4;
// How many searches an entry outlives; tt_clear steps the generation by this
// much, which puts every entry out of reach at once.
constexpr uint32_t TT_LIVE_SEARCHES = uint32_t(1) << 16;
// In the replacement order, one search of age weighs as much as this much depth.
constexpr int TT_AGE_WEIGHT = 8;
// The same position is rewritten unless the new result is this much shallower
// (an exact bound, or an entry of an earlier search, is always rewritten).
constexpr int TT_SAME_KEY_DEPTH_MARGIN = 3;

// Replaces the table with as many buckets as fit in this many MiB (2^20
// bytes, as UCI's Hash counts), every entry empty: it falls short of the
// size by less than one bucket. Zero, or a size the machine cannot hold,
// prints one "info string" line naming the size kept, keeps the table as it
// was and returns false.
bool tt_allocate_mb(Table& table, uint64_t megabytes, std::ostream& out);
void tt_release(Table& table);
// In whole MiB, rounded up: the size that was asked.
uint64_t tt_size_mb(const Table& table);
// The bucket of key, 0..buckets-1: the high 64 bits of key * buckets.
uint64_t tt_bucket_of(const Table& table, uint64_t key);
// The high 64 bits of the 128-bit product a * b: the compiler's 128-bit
// multiply where it has one, else tt_mul_high_portable (four 32-bit
// products; 32-bit Windows has no 128-bit type), which gives the same.
uint64_t tt_mul_high(uint64_t a, uint64_t b);
uint64_t tt_mul_high_portable(uint64_t a, uint64_t b);
// The next search: what is in the table stays findable, but becomes older.
void tt_new_search(Table& table);
// Nothing written before is found again (ucinewgame, Clear Hash).
void tt_clear(Table& table);
// An entry as the search reads it back: the value with mate scores taken to
// the probing node's ply, the bound as stored. Cutoffs are the caller's.
struct TableHit {
    int32_t value;
    int depth;
    int bound;      // BOUND_EXACT, BOUND_LOWER or BOUND_UPPER
    uint32_t move;  // move_index, or NO_MOVE_INDEX
    int32_t static_eval;  // the position's static evaluation, or TT_NO_EVAL
};
// No static evaluation stored (a node in check has none). The entry holds
// one in 16 bits: an evaluation beyond TT_EVAL_LIMIT is not kept.
constexpr int32_t TT_NO_EVAL = -32768;
constexpr int32_t TT_EVAL_LIMIT = 32767;
// Whether the key has a live entry; fills hit only then.
bool tt_probe(const Table& table, uint64_t key, uint32_t ply, TableHit& hit);
// Asks the memory for the bucket of key, so that a probe soon after (the
// node a move leads to) does not wait for it. Changes nothing in the table.
void tt_prefetch(const Table& table, uint64_t key);
// Depth may be negative. A store without a move keeps the move the
// position's entry already has, and one without a static evaluation its
// evaluation.
void tt_store(Table& table, uint64_t key, uint32_t ply, int32_t value, int depth, uint32_t move,
              int bound, int32_t static_eval = TT_NO_EVAL);
// Entries written in the current search, per thousand, counted over the first
// 1000 entries, as UCI's hashfull.
int tt_hashfull(const Table& table);

}  // namespace strong
