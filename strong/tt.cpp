// corvane-strong's transposition table: buckets aged by search, shared by the
// search threads without a lock.
//
// What makes the ages true: since the memory was last zeroed the generation
// has only grown, never wrapped, and an entry carries the generation that
// wrote it. So table.generation - entry generation is its real age, and an
// entry written 2^32 steps ago cannot pass for a fresh one: the step that
// would wrap the counter zeroes the table instead.
//
// Every word is read and written with relaxed atomics: on the machines the
// engine runs on they are plain loads and stores, and they make the words'
// tearing the only way two threads can meet, which the key check catches.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "strong/tt.h"

#include "movegen/movegen.h"
#include "strong/score.h"

namespace strong {

namespace {

// The move index takes 16 bits of the data word, the static evaluation the
// other 16: every move list (Chess960's the longest) has fewer moves than the
// index that stands for none.
constexpr uint32_t STORED_NO_MOVE = 0xFFFF;
static_assert(TOTAL_MOVES_960 < int(STORED_NO_MOVE) && TOTAL_MOVES < int(STORED_NO_MOVE), "a move index in 16 bits");
static_assert(TT_NO_EVAL == INT16_MIN && TT_EVAL_LIMIT == INT16_MAX, "a static evaluation in 16 bits");

// One entry's words as plain numbers.
struct Unpacked {
    uint64_t key;
    int32_t value;
    uint32_t move;
    int32_t static_eval;
    uint32_t generation;
    int depth;
    int bound;
};

Unpacked read_entry(const TableEntry& entry) {
    const uint64_t check = entry.check.load(std::memory_order_relaxed);
    const uint64_t data = entry.data.load(std::memory_order_relaxed);
    const uint64_t info = entry.info.load(std::memory_order_relaxed);
    Unpacked u;
    u.key = check ^ data ^ info;
    u.value = int32_t(uint32_t(data));
    const uint32_t move = uint32_t(data >> 32) & 0xFFFF;
    u.move = move == STORED_NO_MOVE ? NO_MOVE_INDEX : move;
    u.static_eval = int16_t(uint16_t(data >> 48));
    u.generation = uint32_t(info);
    u.depth = int16_t(uint16_t(info >> 32));
    u.bound = int(uint8_t(info >> 48));
    return u;
}

void write_entry(TableEntry& entry, const Unpacked& u) {
    const uint64_t move = u.move == NO_MOVE_INDEX ? STORED_NO_MOVE : u.move;
    const uint64_t data =
        uint64_t(uint32_t(u.value)) | (move << 32) | (uint64_t(uint16_t(int16_t(u.static_eval))) << 48);
    const uint64_t info =
        uint64_t(u.generation) | (uint64_t(uint16_t(int16_t(u.depth))) << 32) | (uint64_t(uint8_t(u.bound)) << 48);
    entry.check.store(u.key ^ data ^ info, std::memory_order_relaxed);
    entry.data.store(data, std::memory_order_relaxed);
    entry.info.store(info, std::memory_order_relaxed);
}

uint32_t age_of(const Table& table, const Unpacked& entry) { return table.generation - entry.generation; }

bool in_reach(const Table& table, const Unpacked& entry) {
    return entry.key != 0 && age_of(table, entry) < TT_LIVE_SEARCHES;
}

// Which entry of a bucket goes first: empty ones, then old and shallow ones.
int keep_value(const Table& table, const Unpacked& entry) {
    if (!in_reach(table, entry)) return INT_MIN;
    return entry.depth - TT_AGE_WEIGHT * int(age_of(table, entry));
}

// Mates and table results count plies from the root, but an entry may be
// reached again at another ply: the table keeps both counted from the node
// that stored them (the two bands lie side by side, so one test covers both).
inline int32_t to_table(int32_t value, uint32_t ply) {
    if (value >= TB_BAND) return value + int32_t(ply);
    if (value <= -TB_BAND) return value - int32_t(ply);
    return value;
}
inline int32_t from_table(int32_t value, uint32_t ply) {
    if (value >= TB_BAND) return value - int32_t(ply);
    if (value <= -TB_BAND) return value + int32_t(ply);
    return value;
}

uint64_t mul_high_portable(uint64_t a, uint64_t b) {
    const uint64_t a_low = uint32_t(a), a_high = a >> 32, b_low = uint32_t(b), b_high = b >> 32;
    const uint64_t low_low = a_low * b_low, high_low = a_high * b_low, low_high = a_low * b_high;
    // At most (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1: no carry is lost.
    const uint64_t middle = (low_low >> 32) + uint32_t(high_low) + low_high;
    return a_high * b_high + (high_low >> 32) + (middle >> 32);
}

inline uint64_t mul_high(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;
    return uint64_t((Wide(a) * b) >> 64);
#else
    return mul_high_portable(a, b);
#endif
}

// The key as a fraction of 2^64, times the bucket count: its top bits pick
// the bucket, any count will do, and every bucket gets the same share of the
// keys to within one key. The entry keeps the whole key, so the bits that
// picked the bucket are checked again, but they are not what tells two
// positions of one bucket apart (they share them); the low bits are, all
// 64 - log2(buckets) of them (34 or more up to 64 GiB, the largest Hash).
// Keeping only the top bits to check, as a smaller entry might, would check
// next to nothing; keeping only the low ones would lose next to nothing.
inline uint64_t bucket_index(const Table& table, uint64_t key) { return mul_high(key, table.buckets); }

TableEntry* bucket_of(const Table& table, uint64_t key) {
    return &table.entries[size_t(bucket_index(table, key)) * TT_BUCKET];
}

// Whether a table of this many bytes can be held in the machine's memory at
// all. calloc on Linux hands out address space lazily, so without this check
// an oversized table would "succeed" and the process be killed later.
bool fits_in_memory(uint64_t bytes) {
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGE_SIZE)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page_size > 0) return bytes <= uint64_t(pages) * uint64_t(page_size);
#endif
    return bytes <= uint64_t(SIZE_MAX);
}

// Every page of the table written once before any search: calloc's memory
// is the system's shared zero page until first written, and a search that
// reads a fresh page and then stores to it makes the system swap the page
// and flush it from every core that runs one of the process's threads. With
// several threads that flush is an interrupt to each of them: at a fast
// clock, in a table that fills through a game, it cost the main thread three
// quarters of its nodes. Where the system offers them, the table asks for
// large pages, which need fewer faults and fewer address translations.
void touch_pages(TableEntry* entries, uint64_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t LARGE_PAGE = uintptr_t(2) << 20;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(entries) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(entries) + uintptr_t(bytes)) & ~(LARGE_PAGE - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
    // An atomic store is not one the compiler may drop as a store of the zero
    // that calloc's memory already holds. The stores are less than a page
    // apart, and the last word of the table is the last one: no page between
    // the first word and the last is left out.
    constexpr uint64_t PAGE = 4096;
    const uint64_t per_page = PAGE / sizeof(TableEntry);
    const uint64_t count = bytes / sizeof(TableEntry);
    for (uint64_t i = 0; i < count; i += per_page) entries[i].check.store(0, std::memory_order_relaxed);
    if (count) entries[count - 1].info.store(0, std::memory_order_relaxed);
}

// Zeroed memory is a table of empty entries: the words of std::atomic are
// the plain words (checked below), so calloc's zeros need no pass of their own.
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t), "atomic words are plain words");
TableEntry* allocate_buckets(uint64_t buckets) {
    const uint64_t bytes = buckets * TT_BUCKET * sizeof(TableEntry);
    if (bytes > uint64_t(SIZE_MAX) || !fits_in_memory(bytes)) return nullptr;
    auto* entries = static_cast<TableEntry*>(std::calloc(size_t(buckets * TT_BUCKET), sizeof(TableEntry)));
    if (entries) touch_pages(entries, bytes);
    return entries;
}

void zero_entries(Table& table) {
    if (table.entries)
        std::memset(static_cast<void*>(table.entries), 0, size_t(table.buckets * TT_BUCKET) * sizeof(TableEntry));
}

void advance_generation(Table& table, uint32_t step) {
    const uint32_t before = table.generation;
    table.generation += step;
    if (table.generation < before) zero_entries(table);
}

}  // namespace

bool tt_allocate_mb(Table& table, uint64_t megabytes, std::ostream& out) {
    constexpr uint64_t BUCKET_BYTES = TT_BUCKET * sizeof(TableEntry);
    // Beyond this the bytes would not fit in 64 bits, let alone in memory.
    const bool countable = megabytes <= (UINT64_MAX >> 20);
    const uint64_t buckets = countable ? (megabytes << 20) / BUCKET_BYTES : 0;
    TableEntry* entries = buckets ? allocate_buckets(buckets) : nullptr;
    if (entries == nullptr) {
        out << "info string hash size " << megabytes << " MB "
            << (countable && buckets == 0 ? "is too small" : "cannot be allocated") << ", keeping "
            << tt_size_mb(table) << " MB" << std::endl;
        return false;
    }
    tt_release(table);
    table.entries = entries;
    table.buckets = buckets;
    table.generation = 0;
    return true;
}

void tt_release(Table& table) {
    std::free(table.entries);
    table = Table{};
}

uint64_t tt_size_mb(const Table& table) {
    const uint64_t bytes = table.buckets * TT_BUCKET * sizeof(TableEntry);
    return (bytes + (uint64_t(1) << 20) - 1) >> 20;
}

uint64_t tt_bucket_of(const Table& table, uint64_t key) { return bucket_index(table, key); }

uint64_t tt_mul_high(uint64_t a, uint64_t b) { return mul_high(a, b); }

uint64_t tt_mul_high_portable(uint64_t a, uint64_t b) { return mul_high_portable(a, b); }

void tt_new_search(Table& table) { advance_generation(table, 1); }

void tt_clear(Table& table) { advance_generation(table, TT_LIVE_SEARCHES); }

void tt_prefetch(const Table& table, uint64_t key) {
    // A bucket is four 24-byte entries: it may span two cache lines.
    const char* bucket = reinterpret_cast<const char*>(bucket_of(table, key));
    __builtin_prefetch(bucket);
    __builtin_prefetch(bucket + sizeof(TableEntry) * TT_BUCKET - 1);
}

bool tt_probe(const Table& table, uint64_t key, uint32_t ply, TableHit& hit) {
    const TableEntry* bucket = bucket_of(table, key);
    for (uint32_t i = 0; i < TT_BUCKET; ++i) {
        const Unpacked entry = read_entry(bucket[i]);
        if (entry.key != key || !in_reach(table, entry)) continue;
        hit.value = from_table(entry.value, ply);
        hit.depth = entry.depth;
        hit.bound = entry.bound;
        hit.move = entry.move;
        hit.static_eval = entry.static_eval;
        return true;
    }
    return false;
}

void tt_store(Table& table, uint64_t key, uint32_t ply, int32_t value, int depth, uint32_t move, int bound,
              int32_t static_eval) {
    if (key == 0) return;  // it would read as empty, and could only push out a real entry
    if (static_eval < -TT_EVAL_LIMIT || static_eval > TT_EVAL_LIMIT) static_eval = TT_NO_EVAL;
    TableEntry* bucket = bucket_of(table, key);
    Unpacked entries[TT_BUCKET];
    for (uint32_t i = 0; i < TT_BUCKET; ++i) entries[i] = read_entry(bucket[i]);
    int target = -1;
    for (uint32_t i = 0; i < TT_BUCKET; ++i)
        if (entries[i].key == key && in_reach(table, entries[i])) {
            target = int(i);
            break;
        }

    if (target >= 0) {
        // A much shallower bound from this same search would throw away work
        // that is still good; anything from an earlier search is worth less.
        const Unpacked& old = entries[target];
        const bool rewrite =
            bound == BOUND_EXACT || age_of(table, old) != 0 || depth + TT_SAME_KEY_DEPTH_MARGIN > old.depth;
        if (!rewrite) return;
        if (move == NO_MOVE_INDEX) move = old.move;
        if (static_eval == TT_NO_EVAL) static_eval = old.static_eval;
    } else {
        target = 0;
        int lowest = keep_value(table, entries[0]);
        for (uint32_t i = 1; i < TT_BUCKET; ++i) {
            const int v = keep_value(table, entries[i]);
            if (v < lowest) {
                lowest = v;
                target = int(i);
            }
        }
    }

    Unpacked u;
    u.key = key;
    u.value = to_table(value, ply);
    u.move = move;
    u.static_eval = static_eval;
    u.generation = table.generation;
    u.depth = depth;
    u.bound = bound;
    write_entry(bucket[target], u);
}

int tt_hashfull(const Table& table) {
    const uint64_t count = table.buckets * TT_BUCKET;
    if (count == 0) return 0;
    const uint64_t sample = count < 1000 ? count : 1000;
    uint64_t current = 0;
    for (uint64_t i = 0; i < sample; ++i) {
        const Unpacked entry = read_entry(table.entries[i]);
        if (entry.key != 0 && entry.generation == table.generation) ++current;
    }
    return int(current * 1000 / sample);
}

}  // namespace strong
