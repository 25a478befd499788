// corvane's transposition table: one array of 2^N entries, direct-mapped,
// with clearing by generation.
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

#include "search/search.h"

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
