// The transposition table: one array of 2^N entries, used either direct-mapped
// with clearing by generation (the functions first in this file) or in buckets
// aged by search (the section at the end).
//
// Clearing is by generation: hash_clear only advances the table's counter, and
// an entry written under another generation reads exactly like an empty one
// everywhere (probe, store, hashfull, the report). Only when the counter wraps
// round is the memory really zeroed, so that an entry of 2^32 clears ago can
// never come back to life.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "hash/hash.h"

namespace {

bool is_live(const HashTable& table, const HashEntry& entry) {
    return entry.key != 0 && entry.generation == table.generation;
}

HashEntry& entry_of(HashTable& table, uint64_t key) { return table.entries[uint32_t(key) & table.mask]; }

uint64_t entry_count(const HashTable& table) {
    return table.entries == nullptr ? 0 : uint64_t(table.mask) + 1;
}

// Whether a table of this many bytes can be held in the machine's memory at
// all. calloc on Linux hands out address space lazily, so without this check
// an oversized table would "succeed" and the process be killed later.
bool fits_in_memory(uint64_t bytes) {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGE_SIZE)
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0) return bytes <= uint64_t(pages) * uint64_t(page_size);
#endif
    return bytes <= uint64_t(SIZE_MAX);
}

// Zeroed entries, or nullptr when the machine cannot hold them.
HashEntry* allocate_entries(uint64_t count) {
    const uint64_t bytes = count * sizeof(HashEntry);
    if (bytes > uint64_t(SIZE_MAX) || !fits_in_memory(bytes)) return nullptr;
    return static_cast<HashEntry*>(std::calloc(size_t(count), sizeof(HashEntry)));
}

void install(HashTable& table, HashEntry* entries, uint64_t count) {
    hash_release(table);
    table.entries = entries;
    table.mask = uint32_t(count - 1);
    table.generation = 0;
    table.filled = 0;
}

void zero_entries(HashTable& table) {
    if (table.entries != nullptr)
        std::memset(static_cast<void*>(table.entries), 0, size_t(entry_count(table)) * sizeof(HashEntry));
}

}  // namespace

bool hash_allocate(HashTable& table, int bits, std::ostream& out) {
    if (bits < MIN_HASH_BITS || bits > MAX_HASH_BITS) {
        out << "info string bad hash size" << std::endl;
        return false;
    }
    const uint64_t count = uint64_t(1) << bits;
    HashEntry* entries = allocate_entries(count);
    if (entries == nullptr) {
        // The old table stays in place.
        out << "info string unable to allocate hash in memory" << std::endl;
        return false;
    }
    install(table, entries, count);
    return true;
}

void hash_release(HashTable& table) {
    std::free(table.entries);
    table.entries = nullptr;
    table.mask = 0;
    table.generation = 0;
    table.filled = 0;
}

void hash_clear(HashTable& table) {
    table.filled = 0;
    if (++table.generation == 0) zero_entries(table);
}

uint32_t hash_probe(const HashTable& table, uint64_t key, uint32_t ply, int32_t& alpha,
                    int32_t& beta, int depth) {
    const HashEntry& entry = *hash_slot(table, key);
    if (!is_live(table, entry) || entry.key != key) return NO_MOVE_INDEX;

    // The move serves ordering even when the depth is too small for the value.
    const uint32_t move = entry.move;
    if (entry.depth < depth) return move;

    const int32_t value = value_from_table(entry.value, ply);

    switch (entry.bound) {
        case BOUND_EXACT:
            alpha = value;
            beta = value;
            break;
        case BOUND_UPPER:
            if (value >= beta) break;
            beta = value;
            if (value <= alpha) alpha = value;
            break;
        case BOUND_LOWER:
            if (value <= alpha) break;
            alpha = value;
            if (value >= beta) beta = value;
            break;
        default:
            break;
    }
    return move;
}

void hash_store(HashTable& table, uint64_t key, uint32_t ply, int32_t value, int depth,
                uint32_t move, int bound) {
    HashEntry& entry = entry_of(table, key);
    // An entry of an earlier generation is empty: depth 0, no move.
    const bool live = is_live(table, entry);
    const int old_depth = live ? entry.depth : 0;
    const bool old_has_move = live && entry.move != NO_MOVE_INDEX;

    // Depth-preferred, and a store without a move never replaces one with a move.
    if (depth < old_depth) return;
    if (move == NO_MOVE_INDEX && old_has_move) return;

    if (!live && key != 0) ++table.filled;  // a zero key still reads as empty
    entry.key = key;
    entry.value = value_to_table(value, ply);
    entry.move = move;
    entry.generation = table.generation;
    entry.depth = int16_t(depth);
    entry.bound = uint8_t(bound);
    entry.unused = 0;
}

int hashfull(const HashTable& table) {
    const uint64_t total = entry_count(table);
    if (total == 0) return 0;
    const float share = float(double(table.filled) / double(total));
    return int(share * 1000);
}

void print_hash_info(const HashTable& table, std::ostream& out) {
    const uint64_t total = entry_count(table);
    uint64_t filled = 0;
    uint64_t by_bound[3] = {0, 0, 0};
    std::vector<uint64_t> by_depth(PLY_CAPACITY, 0);
    for (uint64_t i = 0; i < total; ++i) {
        const HashEntry& entry = table.entries[i];
        if (!is_live(table, entry)) continue;
        ++filled;
        if (entry.depth >= 0 && uint32_t(entry.depth) < PLY_CAPACITY) ++by_depth[size_t(entry.depth)];
        if (entry.bound < 3) ++by_bound[entry.bound];
    }
    const uint64_t percent = total == 0 ? 0 : filled * 100 / total;

    out << "hash table info: " << std::endl;
    out << total << " entries, " << filled << " filled," << (total - filled) << " not filled("
        << percent << "%)" << std::endl;
    out << "depths statistics:" << std::endl;
    for (uint32_t depth = 0; depth < PLY_CAPACITY; ++depth)
        if (by_depth[depth] != 0)
            out << " depth " << depth << " - " << by_depth[depth] << " entries" << std::endl;
    out << "inside: " << by_bound[BOUND_EXACT] << std::endl;
    out << "bigger_eq: " << by_bound[BOUND_LOWER] << std::endl;
    out << "lower_eq: " << by_bound[BOUND_UPPER] << std::endl;
    out << "end hash info" << std::endl;
}

// ---------------------------------------------------------------------------
// Buckets aged by search
// ---------------------------------------------------------------------------
//
// What makes the ages true: since the memory was last zeroed the generation has
// only grown, never wrapped, and an entry carries the generation that wrote it.
// So table.generation - entry.generation is its real age, and an entry written
// 2^32 steps ago cannot pass for a fresh one: the step that would wrap the
// counter zeroes the table instead.

namespace {

uint32_t age_of(const HashTable& table, const HashEntry& entry) {
    return table.generation - entry.generation;
}

bool in_reach(const HashTable& table, const HashEntry& entry) {
    return entry.key != 0 && age_of(table, entry) < LIVE_SEARCHES;
}

void advance_generation(HashTable& table, uint32_t step) {
    const uint32_t before = table.generation;
    table.generation += step;
    if (table.generation < before) zero_entries(table);
}

// Which entry of a bucket goes first: empty ones, then old and shallow ones.
int keep_value(const HashTable& table, const HashEntry& entry) {
    if (!in_reach(table, entry)) return INT_MIN;
    return int(entry.depth) - AGE_WEIGHT * int(age_of(table, entry));
}

HashEntry* bucket_of(HashTable& table, uint64_t key) {
    return &table.entries[uint32_t(key) & table.mask & ~(HASH_BUCKET - 1)];
}

}  // namespace

bool hash_allocate_mb(HashTable& table, uint32_t megabytes, std::ostream& out) {
    const uint64_t bytes = uint64_t(megabytes) << 20;
    HashEntry* entries = nullptr;
    uint64_t count = 0;
    if (bytes >= HASH_BUCKET * sizeof(HashEntry)) {
        int bits = 0;
        while (bits < MAX_HASH_BITS && (uint64_t(2) << bits) * sizeof(HashEntry) <= bytes) ++bits;
        count = uint64_t(1) << bits;
        entries = allocate_entries(count);
    }
    if (entries == nullptr) {
        out << "info string hash size " << megabytes << " MB "
            << (count == 0 ? "is too small" : "cannot be allocated") << ", keeping "
            << hash_size_mb(table) << " MB" << std::endl;
        return false;
    }
    install(table, entries, count);
    return true;
}

uint64_t hash_size_bytes(const HashTable& table) { return entry_count(table) * sizeof(HashEntry); }

uint32_t hash_size_mb(const HashTable& table) {
    return uint32_t((hash_size_bytes(table) + (uint64_t(1) << 20) - 1) >> 20);
}

void hash_new_search(HashTable& table) { advance_generation(table, 1); }

void hash_clear_all(HashTable& table) { advance_generation(table, LIVE_SEARCHES); }

bool hash_lookup(const HashTable& table, uint64_t key, uint32_t ply, HashHit& hit) {
    const HashEntry* bucket = hash_bucket(table, key);
    for (uint32_t i = 0; i < HASH_BUCKET; ++i) {
        const HashEntry& entry = bucket[i];
        if (entry.key != key || !in_reach(table, entry)) continue;
        hit.value = value_from_table(entry.value, ply);
        hit.depth = entry.depth;
        hit.bound = entry.bound;
        hit.move = entry.move;
        return true;
    }
    return false;
}

void hash_save(HashTable& table, uint64_t key, uint32_t ply, int32_t value, int depth,
               uint32_t move, int bound) {
    if (key == 0) return;  // it would read as empty, and could only push out a real entry
    HashEntry* bucket = bucket_of(table, key);
    HashEntry* target = nullptr;
    for (uint32_t i = 0; i < HASH_BUCKET; ++i)
        if (bucket[i].key == key && in_reach(table, bucket[i])) {
            target = &bucket[i];
            break;
        }

    if (target != nullptr) {
        // A much shallower bound from this same search would throw away work
        // that is still good; anything from an earlier search is worth less.
        const bool rewrite = bound == BOUND_EXACT || age_of(table, *target) != 0 ||
                             depth + SAME_KEY_DEPTH_MARGIN > target->depth;
        if (!rewrite) return;
        if (move == NO_MOVE_INDEX) move = target->move;
    } else {
        target = &bucket[0];
        int lowest = keep_value(table, bucket[0]);
        for (uint32_t i = 1; i < HASH_BUCKET; ++i) {
            const int v = keep_value(table, bucket[i]);
            if (v < lowest) {
                lowest = v;
                target = &bucket[i];
            }
        }
    }

    target->key = key;
    target->value = value_to_table(value, ply);
    target->move = move;
    target->generation = table.generation;
    target->depth = int16_t(depth);
    target->bound = uint8_t(bound);
    target->unused = 0;
}

int hashfull_current(const HashTable& table) {
    const uint64_t total = entry_count(table);
    if (total == 0) return 0;
    const uint64_t sample = total < 1000 ? total : 1000;
    uint64_t current = 0;
    for (uint64_t i = 0; i < sample; ++i) {
        const HashEntry& entry = table.entries[i];
        if (entry.key != 0 && entry.generation == table.generation) ++current;
    }
    return int(current * 1000 / sample);
}
