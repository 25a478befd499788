// corvane-strong's transposition table: sizes, the bucket a key falls in,
// mate scores, replacement, ageing, and entries torn by threads writing at
// once.
#include <gtest/gtest.h>

#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "strong/engine.h"
#include "strong/search.h"
#include "strong/tt.h"

using namespace strong;

namespace {

constexpr uint64_t MIB = uint64_t(1) << 20;
constexpr uint64_t BUCKET_BYTES = TT_BUCKET * sizeof(TableEntry);

// The table in buckets, aged by search, on a 1 MiB table (10922 buckets of
// 96 bytes). key(b, n) is the n-th position whose key falls in bucket b: the
// top bits pick the bucket (bucket b holds the keys from b 2^64 / buckets
// on), the low ones tell the positions apart.
struct StrongTableTest : ::testing::Test {
    Table table;
    std::ostringstream out;
    void SetUp() override { ASSERT_TRUE(tt_allocate_mb(table, 1, out)); }
    void TearDown() override { tt_release(table); }
    uint64_t key(uint64_t bucket, uint64_t n) const {
        // UINT64_MAX / buckets falls short of 2^64 / buckets by less than
        // one, so bucket b's first key is at most b past b times it.
        const uint64_t k = bucket * (UINT64_MAX / table.buckets) + bucket + n;
        EXPECT_EQ(tt_bucket_of(table, k), bucket) << std::hex << k;
        return k;
    }
    bool found(uint64_t k) {
        TableHit hit{};
        return tt_probe(table, k, 0, hit);
    }
    TableHit hit_of(uint64_t k, uint32_t ply = 0) {
        TableHit hit{-1, -1, -1, 0, 0};
        EXPECT_TRUE(tt_probe(table, k, ply, hit)) << std::hex << k;
        return hit;
    }
};

#if defined(__linux__)
// Every page of a new table is the process's own before the first search:
// a page the search first reads as the system's shared zero page and then
// writes makes the system flush it from every core of the process's threads.
TEST_F(StrongTableTest, EveryPageOfANewTableIsResident) {
    for (const uint32_t megabytes : {1u, 64u, 100u}) {
        SCOPED_TRACE(megabytes);
        ASSERT_TRUE(tt_allocate_mb(table, megabytes, out));
        const long page = sysconf(_SC_PAGE_SIZE);
        const uintptr_t begin = reinterpret_cast<uintptr_t>(table.entries) & ~uintptr_t(page - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(table.entries) + table.buckets * BUCKET_BYTES;
        std::vector<unsigned char> resident((end - begin + page - 1) / page);
        ASSERT_EQ(mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()), 0);
        const auto absent = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return !(r & 1); });
        EXPECT_EQ(absent, 0) << "of " << resident.size() << " pages";
    }
}
#endif

// The size asked, not a power of two below it: every bucket that fits, to
// within one bucket of the megabytes (MiB, as Hash counts them).
TEST_F(StrongTableTest, MegabytesGiveEveryBucketThatFits) {
    struct Case { uint32_t megabytes; uint64_t buckets; };
    const Case cases[] = {
        {1, 10922},     // 1048512 bytes of 1048576
        {3, 32768},     // exactly 3 MiB: 96-byte buckets divide it
        {7, 76458},
        {16, 174762},
        {64, 699050},   // not 48 MiB, the power of two below
        {100, 1092266},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.megabytes);
        std::ostringstream lines;
        ASSERT_TRUE(tt_allocate_mb(table, c.megabytes, lines));
        EXPECT_EQ(lines.str(), "");
        EXPECT_EQ(table.buckets, c.buckets);
        const uint64_t bytes = table.buckets * BUCKET_BYTES;
        EXPECT_LE(bytes, c.megabytes * MIB);
        EXPECT_GT(bytes + BUCKET_BYTES, c.megabytes * MIB);  // one more would not fit
        EXPECT_EQ(tt_size_mb(table), c.megabytes);
        // The reported size asked for again gives the same table.
        ASSERT_TRUE(tt_allocate_mb(table, tt_size_mb(table), lines));
        EXPECT_EQ(table.buckets, c.buckets);
    }
}

TEST_F(StrongTableTest, RefusedSizesKeepTheOldTableAndSayItsSize) {
    // The engine's default: the line names the size it was given.
    ASSERT_TRUE(tt_allocate_mb(table, DEFAULT_HASH_MB, out));
    std::ostringstream lines;
    EXPECT_FALSE(tt_allocate_mb(table, 0, lines));
    EXPECT_EQ(lines.str(), "info string hash size 0 MB is too small, keeping 64 MB\n");

    ASSERT_TRUE(tt_allocate_mb(table, 13, out));
    tt_store(table, key(3, 1), 0, 42, 5, 9, BOUND_EXACT);
    const TableEntry* entries = table.entries;
    const uint64_t buckets = table.buckets;
    lines.str("");
    EXPECT_FALSE(tt_allocate_mb(table, 0, lines));
    EXPECT_EQ(lines.str(), "info string hash size 0 MB is too small, keeping 13 MB\n");
    EXPECT_EQ(table.entries, entries);
    EXPECT_EQ(hit_of(key(3, 1)).value, 42);

    // So many MiB that the bytes would wrap around 64 bits (to 1 MiB here):
    // refused, not taken for the little size they wrap to.
    lines.str("");
    EXPECT_FALSE(tt_allocate_mb(table, (uint64_t(1) << 44) + 1, lines));
    EXPECT_EQ(lines.str(), "info string hash size 17592186044417 MB cannot be allocated, keeping 13 MB\n");
    EXPECT_EQ(table.entries, entries);

    // A million MiB is more than this machine holds; the allocation is
    // refused before anything is reserved.
    if (uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGE_SIZE)) >= 1000000 * MIB)
        GTEST_SKIP() << "this machine could hold a million MiB";
    lines.str("");
    EXPECT_FALSE(tt_allocate_mb(table, 1000000, lines));
    EXPECT_EQ(lines.str(), "info string hash size 1000000 MB cannot be allocated, keeping 13 MB\n");
    EXPECT_EQ(table.entries, entries);
    EXPECT_EQ(table.buckets, buckets);
    EXPECT_EQ(hit_of(key(3, 1)).value, 42);
}

// The high half of a 64 x 64 product, on the compiler's 128-bit type and on
// 32-bit halves (all a 32-bit build has): known products, where the carries
// out of the middle words matter, then many keys times many bucket counts.
TEST(StrongTableIndex, BothHighProductsAreTheTrueOne) {
    struct Case { uint64_t a, b, high; };
    const Case cases[] = {
        {0, UINT64_MAX, 0},
        {UINT64_MAX, 1, 0},
        {UINT64_MAX, 2, 1},
        {UINT64_MAX, UINT64_MAX, UINT64_MAX - 1},
        {uint64_t(1) << 63, uint64_t(1) << 63, uint64_t(1) << 62},
        {uint64_t(1) << 32, uint64_t(1) << 32, 1},
        {0xFFFFFFFFull, 0xFFFFFFFFull, 0},                   // (2^32 - 1)^2 < 2^64
        {0x1FFFFFFFFull, 0x1FFFFFFFFull, 3},                 // (2^33 - 1)^2 = 2^66 - 2^34 + 1
        {0xFFFFFFFF00000000ull, 0xFFFFFFFF00000000ull, 0xFFFFFFFE00000001ull},
        {0x00000000FFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x00000000FFFFFFFEull},
        {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 0x0121FA00AD77D742ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " * " << c.b);
        EXPECT_EQ(tt_mul_high(c.a, c.b), c.high);
        EXPECT_EQ(tt_mul_high_portable(c.a, c.b), c.high);
        EXPECT_EQ(tt_mul_high_portable(c.b, c.a), c.high);
    }
    std::mt19937_64 rng(20240611);
    const uint64_t counts[] = {1, 3, 10922, 699050, 1092266, 715827882, UINT64_MAX};
    for (int i = 0; i < 100000; ++i) {
        const uint64_t k = rng();
        const uint64_t m = i % 2 ? counts[i / 2 % 7] : rng();
        ASSERT_EQ(tt_mul_high_portable(k, m), tt_mul_high(k, m)) << std::hex << k << " * " << m;
    }
}

// Random keys fall evenly over a table of any size, its last bucket too: a
// table that is no power of two has no part left unused or used twice.
TEST_F(StrongTableTest, KeysSpreadEvenlyOverATableOfNoPowerOfTwo) {
    ASSERT_TRUE(tt_allocate_mb(table, 7, out));
    ASSERT_EQ(table.buckets % 2, 0u);
    EXPECT_EQ(tt_bucket_of(table, 0), 0u);
    EXPECT_EQ(tt_bucket_of(table, UINT64_MAX), table.buckets - 1);
    EXPECT_EQ(tt_bucket_of(table, uint64_t(1) << 63), table.buckets / 2);
    EXPECT_EQ(tt_bucket_of(table, (uint64_t(1) << 63) - 1), table.buckets / 2 - 1);
    // Sixteen slices of the table, 1.6 million keys: 100000 a slice, each
    // count within 2 % of it (six standard deviations).
    std::vector<uint64_t> slices(16);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 1600000; ++i) ++slices[tt_bucket_of(table, rng()) * 16 / table.buckets];
    for (size_t s = 0; s < slices.size(); ++s) {
        EXPECT_GT(slices[s], 98000u) << s;
        EXPECT_LT(slices[s], 102000u) << s;
    }
}

// A table resized to an odd size: stores and probes at both ends, filled to
// the last bucket it reads full, and a clear leaves none of it behind.
TEST_F(StrongTableTest, AResizeToAnOddSizeUsesAllOfIt) {
    ASSERT_TRUE(tt_allocate_mb(table, 64, out));
    const uint64_t before = key(5, 1);
    tt_store(table, before, 0, 1, 1, 1, BOUND_EXACT);
    ASSERT_TRUE(tt_allocate_mb(table, 5, out));
    ASSERT_EQ(table.buckets, 54613u);
    EXPECT_FALSE(found(before));
    EXPECT_EQ(tt_hashfull(table), 0);
    const uint64_t last = table.buckets - 1;
    tt_store(table, UINT64_MAX, 0, 77, 3, 5, BOUND_LOWER);
    tt_store(table, 1, 0, -77, 3, 6, BOUND_UPPER);
    EXPECT_EQ(hit_of(UINT64_MAX).value, 77);
    EXPECT_EQ(hit_of(1).value, -77);
    EXPECT_NE(table.entries[last * TT_BUCKET].check.load(), 0u);  // the last bucket holds the highest key
    EXPECT_NE(table.entries[0].check.load(), 0u);
    EXPECT_EQ(tt_hashfull(table), 1);  // 1 entry of the first 1000
    for (uint64_t b = 0; b < table.buckets; ++b)
        for (uint32_t n = 2; n <= TT_BUCKET + 1; ++n) tt_store(table, key(b, n), 0, 1, 20, n, BOUND_EXACT);
    EXPECT_EQ(tt_hashfull(table), 1000);
    EXPECT_TRUE(found(key(last, 5)));
    EXPECT_TRUE(found(key(0, 5)));
    for (uint64_t i = 0; i < table.buckets * TT_BUCKET; ++i) ASSERT_NE(table.entries[i].check.load(), 0u) << i;
    table.generation = UINT32_MAX;  // the step onto 0 zeroes all of it
    tt_new_search(table);
    for (uint64_t i = 0; i < table.buckets * TT_BUCKET; ++i) ASSERT_EQ(table.entries[i].check.load(), 0u) << i;
}

TEST_F(StrongTableTest, MateScoresFollowTheProbingPly) {
    struct Case { int32_t value; uint32_t store_ply, probe_ply; int32_t read; };
    const Case cases[] = {
        {MATE_SCORE - 15, 10, 12, MATE_SCORE - 17},  // mate 5 plies below the node
        {MATE_SCORE - 15, 10, 4, MATE_SCORE - 9},
        {15 - MATE_SCORE, 10, 12, 17 - MATE_SCORE},  // the mated side
        {15 - MATE_SCORE, 10, 0, 5 - MATE_SCORE},
        {MATE_BAND, 3, 5, MATE_BAND - 2},             // the edge of the band
        {TB_WIN_SCORE - 15, 10, 12, TB_WIN_SCORE - 17},  // a table win, below the mates, follows too
        {15 - TB_WIN_SCORE, 10, 0, 5 - TB_WIN_SCORE},
        {TB_BAND, 3, 5, TB_BAND - 2},   // the edge of the table results' band
        {TB_BAND - 1, 3, 5, TB_BAND - 1},  // just outside: untouched
        {1 - TB_BAND, 3, 5, 1 - TB_BAND},
        {5000, 10, 30, 5000},
        {-5000, 10, 30, -5000},
    };
    uint32_t n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " ply " << c.store_ply << " -> " << c.probe_ply);
        const uint64_t k = key(n, n);
        ++n;
        tt_store(table, k, c.store_ply, c.value, 4, 1, BOUND_EXACT);
        EXPECT_EQ(hit_of(k, c.probe_ply).value, c.read);
        EXPECT_EQ(hit_of(k, c.store_ply).value, c.value);  // the same ply gets back what it stored
    }
}

TEST_F(StrongTableTest, LookupGivesTheRawEntry) {
    tt_store(table, key(7, 1), 2, 30, -3, NO_MOVE_INDEX, BOUND_UPPER);  // a quiescence entry
    tt_store(table, key(7, 2), 2, -30, 300, 11, BOUND_LOWER);
    const TableHit q = hit_of(key(7, 1), 2);
    EXPECT_EQ(q.value, 30);
    EXPECT_EQ(q.depth, -3);
    EXPECT_EQ(q.bound, BOUND_UPPER);
    EXPECT_EQ(q.move, NO_MOVE_INDEX);
    const TableHit deep = hit_of(key(7, 2), 2);
    EXPECT_EQ(deep.value, -30);
    EXPECT_EQ(deep.depth, 300);
    EXPECT_EQ(deep.bound, BOUND_LOWER);
    EXPECT_EQ(deep.move, 11u);
    // Same bucket, another position; another bucket, the same n.
    EXPECT_FALSE(found(key(7, 3)));
    EXPECT_FALSE(found(key(8, 1)));
    EXPECT_FALSE(found(0));
    // Keys alike in their low 32 bits, in two buckets: each finds only its own.
    const uint64_t low = key(7, 2) & 0xFFFFFFFFu;
    const uint64_t other = (uint64_t(0x7654321) << 32) | low;
    ASSERT_NE(tt_bucket_of(table, other), 7u);
    EXPECT_FALSE(found(other));
}

TEST_F(StrongTableTest, ReplacementTakesTheEmptyThenTheOldAndShallow) {
    struct Slot { int depth; uint32_t age; };
    struct Case { const char* what; Slot slots[TT_BUCKET]; int evicted; };  // -1: none
    const Case cases[] = {
        {"all current: the shallowest", {{5, 0}, {2, 0}, {7, 0}, {9, 0}}, 1},
        {"an old deep entry before current ones", {{5, 0}, {7, 0}, {10, 1}, {9, 0}}, 2},
        {"a much deeper old entry stays", {{5, 0}, {20, 1}, {7, 0}, {9, 0}}, 0},
        {"older goes first at equal depth", {{6, 1}, {6, 3}, {6, 2}, {6, 0}}, 1},
        {"quiescence entries too", {{-2, 0}, {0, 1}, {3, 0}, {1, 0}}, 1},
        {"an empty place before anything", {{0, 2}, {1, 0}, {2, 0}, {-1, -1u}}, -1},
    };
    uint32_t bucket = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tt_clear(table);
        ++bucket;
        // Oldest first, one search at a time, so each entry gets its age.
        uint32_t oldest = 0;
        for (const Slot& s : c.slots)
            if (s.age != -1u && s.age > oldest) oldest = s.age;
        for (uint32_t age = oldest + 1; age-- > 0;) {
            for (uint32_t i = 0; i < TT_BUCKET; ++i)
                if (c.slots[i].age == age)
                    tt_store(table, key(bucket, i + 1), 0, int32_t(i), c.slots[i].depth, i, BOUND_LOWER);
            if (age > 0) tt_new_search(table);
        }
        tt_store(table, key(bucket, 99), 0, 0, 4, 99, BOUND_EXACT);
        EXPECT_TRUE(found(key(bucket, 99)));
        for (int i = 0; i < int(TT_BUCKET); ++i) {
            if (c.slots[i].age == -1u) continue;
            EXPECT_EQ(found(key(bucket, uint32_t(i) + 1)), i != c.evicted) << "slot " << i;
        }
    }
}

TEST_F(StrongTableTest, TheSamePositionIsRewrittenInPlace) {
    struct Case { const char* what; int old_depth; uint32_t age; int depth; uint32_t move; int bound; bool rewritten; };
    const Case cases[] = {
        {"deeper", 8, 0, 9, 4, BOUND_LOWER, true},
        {"a little shallower", 8, 0, 6, 4, BOUND_LOWER, true},
        {"much shallower", 8, 0, 5, 4, BOUND_LOWER, false},
        {"much shallower but exact", 8, 0, 2, 4, BOUND_EXACT, true},
        {"much shallower, over an earlier search", 8, 1, 1, 4, BOUND_UPPER, true},
        {"no move: keeps the old one", 8, 0, 8, NO_MOVE_INDEX, BOUND_UPPER, true},
    };
    uint32_t bucket = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++bucket;
        tt_store(table, key(bucket, 1), 0, 100, c.old_depth, 7, BOUND_EXACT);
        for (uint32_t a = 0; a < c.age; ++a) tt_new_search(table);
        tt_store(table, key(bucket, 1), 0, 200, c.depth, c.move, c.bound);
        const TableHit hit = hit_of(key(bucket, 1));
        EXPECT_EQ(hit.value, c.rewritten ? 200 : 100);
        EXPECT_EQ(hit.depth, c.rewritten ? c.depth : c.old_depth);
        EXPECT_EQ(hit.bound, c.rewritten ? c.bound : BOUND_EXACT);
        EXPECT_EQ(hit.move, c.rewritten && c.move != NO_MOVE_INDEX ? c.move : 7u);
        // It took no second place: three more positions fit beside it.
        for (uint32_t n = 2; n <= TT_BUCKET; ++n) tt_store(table, key(bucket, n), 0, 0, 1, n, BOUND_LOWER);
        for (uint32_t n = 1; n <= TT_BUCKET; ++n) EXPECT_TRUE(found(key(bucket, n))) << n;
    }
}

TEST_F(StrongTableTest, EntriesOfEarlierSearchesStayFindable) {
    tt_store(table, key(5, 1), 3, MATE_SCORE - 20, 6, 12, BOUND_LOWER);
    for (uint32_t s = 1; s < TT_LIVE_SEARCHES; ++s) tt_new_search(table);
    const TableHit hit = hit_of(key(5, 1), 3);
    EXPECT_EQ(hit.value, MATE_SCORE - 20);
    EXPECT_EQ(hit.depth, 6);
    EXPECT_EQ(hit.bound, BOUND_LOWER);
    EXPECT_EQ(hit.move, 12u);
    tt_new_search(table);  // too old to trust at all
    EXPECT_FALSE(found(key(5, 1)));
}

TEST_F(StrongTableTest, ClearAllLeavesNothingBehind) {
    const uint64_t buckets = table.buckets;
    for (uint64_t b = 0; b < buckets; ++b)
        for (uint32_t n = 1; n <= TT_BUCKET; ++n) tt_store(table, key(b, n), 0, 1, 50, n, BOUND_EXACT);
    EXPECT_EQ(tt_hashfull(table), 1000);
    tt_clear(table);
    EXPECT_EQ(tt_hashfull(table), 0);
    for (uint64_t b = 0; b < buckets; ++b)
        for (uint32_t n = 1; n <= TT_BUCKET; ++n) ASSERT_FALSE(found(key(b, n))) << b << " " << n;
    // The deep entries left in memory are empty places to the next stores:
    // four shallow positions all stay in a bucket that held four deep ones.
    for (uint32_t n = 11; n < 11 + TT_BUCKET; ++n) tt_store(table, key(9, n), 0, 1, 0, n, BOUND_UPPER);
    for (uint32_t n = 11; n < 11 + TT_BUCKET; ++n) EXPECT_TRUE(found(key(9, n))) << n;
    tt_new_search(table);  // and a search step brings nothing back
    EXPECT_FALSE(found(key(9, 1)));
}

TEST_F(StrongTableTest, GenerationWrapCannotReviveAnAncientEntry) {
    // 2^16 clears of 2^16 steps bring the counter back to where the entry was
    // written, across the wrap: without the zeroing it would read as current.
    table.generation = 0xFFFFFFF0u;
    tt_store(table, key(1, 1), 0, 5, 3, 1, BOUND_EXACT);
    for (uint32_t i = 0; i < 65536; ++i) tt_clear(table);
    ASSERT_EQ(table.generation, 0xFFFFFFF0u);
    EXPECT_FALSE(found(key(1, 1)));
    EXPECT_EQ(tt_hashfull(table), 0);

    // The same through new_search alone: the step onto 0 empties the table.
    table.generation = 0xFFFFFFFFu;
    tt_store(table, key(2, 1), 0, 5, 3, 1, BOUND_EXACT);
    tt_new_search(table);
    EXPECT_EQ(table.generation, 0u);
    for (uint64_t i = 0; i < table.buckets * TT_BUCKET; ++i) ASSERT_EQ(table.entries[i].check.load(), 0u) << i;
}

TEST_F(StrongTableTest, HashfullCountsTheCurrentSearchInTheFirstThousand) {
    // Buckets 0..124 are entries 0..499: half the sample.
    for (uint32_t b = 0; b < 125; ++b)
        for (uint32_t n = 1; n <= TT_BUCKET; ++n) tt_store(table, key(b, n), 0, 0, 1, n, BOUND_LOWER);
    EXPECT_EQ(tt_hashfull(table), 500);
    for (uint32_t b = 250; b < 400; ++b) tt_store(table, key(b, 1), 0, 0, 1, 1, BOUND_LOWER);  // past the sample
    EXPECT_EQ(tt_hashfull(table), 500);
    tt_new_search(table);
    EXPECT_EQ(tt_hashfull(table), 0);  // still there, but not this search's
    EXPECT_TRUE(found(key(0, 1)));
    for (uint32_t b = 0; b < 25; ++b) tt_store(table, key(b, 7), 0, 0, 1, 7, BOUND_LOWER);
    EXPECT_EQ(tt_hashfull(table), 25);

    // A table smaller than the sample counts all of it.
    tt_release(table);
    table.entries = static_cast<TableEntry*>(std::calloc(16, sizeof(TableEntry)));
    table.buckets = 4;
    for (uint32_t n = 1; n <= 6; ++n) tt_store(table, key(n % 4, n), 0, 0, 1, n, BOUND_LOWER);
    EXPECT_EQ(tt_hashfull(table), 375);  // 6 of 16
}

TEST_F(StrongTableTest, ATornEntryIsNeverTakenForAGoodOne) {
    // Two positions of one bucket written into the same place one after the
    // other; an entry made of words of both (two threads writing at once,
    // each word landing whole) matches neither key.
    tt_store(table, key(12, 1), 0, 111, 5, 3, BOUND_EXACT);
    TableEntry& slot = *std::find_if(table.entries, table.entries + table.buckets * TT_BUCKET, [](const TableEntry& e) {
        return e.check.load() != 0;
    });
    const uint64_t first[3] = {slot.check.load(), slot.data.load(), slot.info.load()};
    tt_clear(table);
    tt_store(table, key(12, 2), 0, -222, 9, 4, BOUND_LOWER);
    const uint64_t second[3] = {slot.check.load(), slot.data.load(), slot.info.load()};
    ASSERT_NE(second[0], 0u) << "the second position took another place";
    for (int mix = 1; mix < 7; ++mix) {  // every mixture but the two whole entries
        slot.check.store((mix & 1 ? first : second)[0]);
        slot.data.store((mix & 2 ? first : second)[1]);
        slot.info.store((mix & 4 ? first : second)[2]);
        EXPECT_FALSE(found(key(12, 1))) << mix;
        EXPECT_FALSE(found(key(12, 2))) << mix;
    }
}

// The static evaluation shares the data word with the value and the move:
// each comes back as stored whatever the others hold, at the ends of their
// ranges; an evaluation beyond 16 bits is kept as none, not cut short.
TEST_F(StrongTableTest, TheStaticEvaluationComesBackAsStoredBesideTheValueAndTheMove) {
    struct Case {
        int32_t value;
        uint32_t move;
        int32_t static_eval;
        int32_t read_back;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {-1, 1, -1, -1},
        {1, NO_MOVE_INDEX, 1, 1},
        {MATE_SCORE - 3, uint32_t(TOTAL_MOVES_960 - 1), TT_EVAL_LIMIT, TT_EVAL_LIMIT},
        {-MATE_SCORE + 3, uint32_t(TOTAL_MOVES - 1), -TT_EVAL_LIMIT, -TT_EVAL_LIMIT},
        {-INFINITE_SCORE, NO_MOVE_INDEX, -12345, -12345},
        {INFINITE_SCORE, 4095, 20000, 20000},
        {-7, 4096, TT_NO_EVAL, TT_NO_EVAL},
        {7, 65534, TT_EVAL_LIMIT + 1, TT_NO_EVAL},
        {-300, 12, -TT_EVAL_LIMIT - 2, TT_NO_EVAL},
        {300, 13, 1000000, TT_NO_EVAL},
        {300, 14, -INFINITE_SCORE, TT_NO_EVAL},
    };
    uint32_t n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.move << " " << c.static_eval);
        const uint64_t k = key(40 + n, n);
        tt_store(table, k, 0, c.value, -5, c.move, BOUND_UPPER, c.static_eval);
        const TableHit hit = hit_of(k);
        EXPECT_EQ(hit.value, c.value);
        EXPECT_EQ(hit.move, c.move);
        EXPECT_EQ(hit.static_eval, c.read_back);
        EXPECT_EQ(hit.depth, -5);
        EXPECT_EQ(hit.bound, BOUND_UPPER);
        ++n;
    }
    // An entry is still three words.
    EXPECT_EQ(sizeof(TableEntry), 24u);
}

// A rewrite of the same position without an evaluation (a node in check, a
// tablebase result) keeps the one it had, as a rewrite without a move keeps
// the move; one with an evaluation replaces it.
TEST_F(StrongTableTest, ARewriteWithoutAnEvaluationKeepsTheOldOne) {
    const uint64_t k = key(30, 1);
    tt_store(table, k, 0, 10, 4, 21, BOUND_LOWER, -77);
    tt_store(table, k, 0, 20, 6, NO_MOVE_INDEX, BOUND_EXACT);
    TableHit hit = hit_of(k);
    EXPECT_EQ(hit.value, 20);
    EXPECT_EQ(hit.move, 21u);
    EXPECT_EQ(hit.static_eval, -77);
    tt_store(table, k, 0, 30, 7, 22, BOUND_EXACT, 88);
    hit = hit_of(k);
    EXPECT_EQ(hit.move, 22u);
    EXPECT_EQ(hit.static_eval, 88);
    // A new position in the place gets only its own.
    tt_store(table, key(31, 1), 0, 5, 3, 1, BOUND_EXACT);
    EXPECT_EQ(hit_of(key(31, 1)).static_eval, TT_NO_EVAL);
}

TEST_F(StrongTableTest, ThreadsWritingTheSameBucketsReadBackOnlyWholeEntries) {
    // Every value, depth and move is a function of its key, so a hit that
    // mixes two writes shows as a mismatch. Few buckets, many positions: the
    // threads keep overwriting each other's places. The keys are as random
    // as real ones below the bits that pick the bucket (the check is only as
    // good as the keys are unlike each other).
    const auto mixed = [](uint64_t x) {
        x += 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    };
    std::vector<uint64_t> keys;  // 64 a bucket
    for (uint32_t bucket = 0; bucket < 8; ++bucket)
        for (uint32_t n = 1; n <= 64; ++n) keys.push_back(key(bucket, mixed(n) >> 16));
    const auto key_of = [&](uint32_t bucket, uint32_t n) { return keys[bucket * 64 + n - 1]; };
    const auto value_of = [&](uint64_t k) { return int32_t(mixed(k) % 2000) - 1000; };
    const auto depth_of = [&](uint64_t k) { return int(mixed(k + 1) % 50); };
    const auto move_of = [&](uint64_t k) { return uint32_t(mixed(k + 2) % 7824); };
    const auto eval_of = [&](uint64_t k) { return int32_t(mixed(k + 3) % 65535) - TT_EVAL_LIMIT; };
    std::atomic<uint64_t> hits{0}, wrong{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < 200000; ++i) {
                const uint64_t k = key_of((i * 7 + t) % 8, 1 + (i * 2654435761u + t) % 64);
                if (i % 3 == 0) {
                    tt_store(table, k, 0, value_of(k), depth_of(k), move_of(k), BOUND_LOWER, eval_of(k));
                } else {
                    TableHit hit{};
                    if (!tt_probe(table, k, 0, hit)) continue;
                    ++hits;
                    if (hit.value != value_of(k) || hit.depth != depth_of(k) || hit.move != move_of(k) ||
                        hit.static_eval != eval_of(k) || hit.bound != BOUND_LOWER)
                        ++wrong;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_GT(hits.load(), 1000u);
    EXPECT_EQ(wrong.load(), 0u);
}

}  // namespace
