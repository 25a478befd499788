// Zobrist keys and the transposition table, on their own records: the hash
// layer needs nothing of the move generator or the search.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>

#include <unistd.h>

#include "tests/support.h"

namespace {

// The keys as init_keys fills them; they never change afterwards.
const ZobristKeys& seeded_keys() {
    static const std::unique_ptr<ZobristKeys> keys = [] {
        std::unique_ptr<ZobristKeys> k(new ZobristKeys());
        init_keys(*k);
        return k;
    }();
    return *keys;
}

TEST(Zobrist, DrawOrderMatchesAnIndependentGenerator) {
    const ZobristKeys& keys = seeded_keys();
    std::mt19937_64 reference(436346436346346ULL);
    for (int k = 0; k < 4096; ++k) ASSERT_EQ(keys.piece_keys[k], reference()) << "draw " << k;
    EXPECT_EQ(keys.side_key, reference());  // the 4097th draw

    // The layout: code, rank, file, colour bit (innermost).
    EXPECT_EQ(piece_key_index(WHITE | PAWN, 1, 2), ((9 * 64 + 8 + 2) * 2) + 0);
    EXPECT_EQ(piece_key_index(BLACK | KING, 7, 7), ((22 * 64 + 63) * 2) + 1);

    // The very first value of MT19937-64 with this seed, by the standard's rule.
    std::mt19937_64 fresh;
    fresh.seed(436346436346346ULL);
    EXPECT_EQ(keys.piece_keys[0], fresh());
}

TEST(Zobrist, PromotionKeysTurnAPawnIntoThePiece) {
    const ZobristKeys& keys = seeded_keys();
    for (int type = KNIGHT; type <= QUEEN; ++type)
        for (int file = 0; file < 8; ++file) {
            EXPECT_EQ(keys.piece_keys[piece_key_index(WHITE | PAWN, 7, file)] ^
                          keys.promotion_keys[type * 64 + 7 * 8 + file],
                      keys.piece_keys[piece_key_index(WHITE | type, 7, file)]);
            EXPECT_EQ(keys.piece_keys[piece_key_index(BLACK | PAWN, 0, file)] ^
                          keys.promotion_keys[type * 64 + file],
                      keys.piece_keys[piece_key_index(BLACK | type, 0, file)]);
            for (int rank = 1; rank <= 6; ++rank)
                EXPECT_EQ(keys.promotion_keys[type * 64 + rank * 8 + file], 0u);
        }
}

TEST(Zobrist, ComputeKeySkipsCapturedPieces) {
    Position pos;
    init_position(pos);
    std::ostringstream notes;
    read_fen(pos, "4k3/8/8/8/8/8/8/R3K3 w - -", notes);
    const ZobristKeys& keys = seeded_keys();
    const uint64_t expected = keys.piece_keys[piece_key_index(BLACK | KING, 7, 3)] ^
                              keys.piece_keys[piece_key_index(WHITE | ROOK, 0, 7)] ^
                              keys.piece_keys[piece_key_index(WHITE | KING, 0, 3)];
    EXPECT_EQ(compute_key(keys, pos), expected);
    pos.board[SQ_A1].piece->square = nullptr;  // as a capture leaves it
    EXPECT_EQ(compute_key(keys, pos), expected ^ keys.piece_keys[piece_key_index(WHITE | ROOK, 0, 7)]);
}

// A table of 16 entries. Keys and plies are the caller's: any key serves,
// and its low bits pick the entry. Moves are plain indices, as the table
// stores them.
struct Table : ::testing::Test {
    HashTable table{nullptr, 0, 0, 0};
    std::ostringstream out;
    void SetUp() override { ASSERT_TRUE(hash_allocate(table, 4, out)); }
    void TearDown() override { hash_release(table); }
    const HashEntry& entry(uint64_t key) { return *hash_slot(table, key); }
    std::string info(const HashTable& t) {
        std::ostringstream text;
        print_hash_info(t, text);
        return text.str();
    }
};

TEST_F(Table, BadSizesKeepTheOldTable) {
    for (int bits : {0, -1, 32, 64}) {
        SCOPED_TRACE(bits);
        std::ostringstream lines;
        EXPECT_FALSE(hash_allocate(table, bits, lines));
        EXPECT_EQ(lines.str(), "info string bad hash size\n");
        EXPECT_EQ(table.mask, 15u);
        EXPECT_NE(table.entries, nullptr);
    }
}

TEST_F(Table, SizeOneHasTwoWorkingEntries) {
    ASSERT_TRUE(hash_allocate(table, 1, out));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(table.mask, 1u);
    EXPECT_EQ(hashfull(table), 0);
    hash_store(table, 0x100000002ULL, 3, 77, 2, 5, BOUND_EXACT);  // low bits even: entry 0
    hash_store(table, 0x3ULL, 4, -5, 1, 6, BOUND_LOWER);            // entry 1
    EXPECT_EQ(hashfull(table), 1000);

    int32_t alpha = -100, beta = 100;
    EXPECT_EQ(hash_probe(table, 0x100000002ULL, 3, alpha, beta, 2), 5u);
    EXPECT_EQ(alpha, 77);
    EXPECT_EQ(beta, 77);
    // Another key on the same entry finds nothing.
    alpha = -100, beta = 100;
    EXPECT_EQ(hash_probe(table, 0x4ULL, 3, alpha, beta, 0), NO_MOVE_INDEX);
    EXPECT_EQ(alpha, -100);
    EXPECT_EQ(beta, 100);
}

TEST_F(Table, MateScoresAreStoredRelativeToTheNode) {
    hash_store(table, 0xABCDEF, 10, 10000000 - 15, 4, 1, BOUND_EXACT);
    EXPECT_EQ(entry(0xABCDEF).value, 10000000 - 5);
    int32_t alpha = -MATE_SCORE, beta = MATE_SCORE;
    hash_probe(table, 0xABCDEF, 12, alpha, beta, 4);
    EXPECT_EQ(alpha, 10000000 - 17);
    EXPECT_EQ(beta, 10000000 - 17);

    // The mated side: p - 10000000, adjusted the other way.
    hash_store(table, 0x1234, 10, 15 - 10000000, 4, 1, BOUND_EXACT);
    EXPECT_EQ(entry(0x1234).value, 5 - 10000000);
    alpha = -MATE_SCORE, beta = MATE_SCORE;
    hash_probe(table, 0x1234, 12, alpha, beta, 4);
    EXPECT_EQ(alpha, 17 - 10000000);

    // Ordinary scores are not touched.
    hash_store(table, 0x99, 10, 5000, 4, 1, BOUND_EXACT);
    EXPECT_EQ(entry(0x99).value, 5000);
}

TEST_F(Table, ProbeNarrowsTheWindowByBound) {
    struct Case { int bound; int32_t value, alpha, beta, new_alpha, new_beta; };
    const Case cases[] = {
        {BOUND_EXACT, 30, -100, 100, 30, 30},
        {BOUND_UPPER, 30, -100, 100, -100, 30},  // beta lowered
        {BOUND_UPPER, 30, 10, 20, 10, 20},       // value >= beta: nothing
        {BOUND_UPPER, 30, 40, 100, 30, 30},      // value <= alpha: both
        {BOUND_LOWER, 30, -100, 100, 30, 100},   // alpha raised
        {BOUND_LOWER, 30, 40, 100, 40, 100},     // value <= alpha: nothing
        {BOUND_LOWER, 30, -100, 20, 30, 30},     // value >= beta: both
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound << " alpha " << c.alpha << " beta " << c.beta);
        hash_clear(table);
        hash_store(table, 0x77, 2, c.value, 3, 9, c.bound);
        int32_t alpha = c.alpha, beta = c.beta;
        EXPECT_EQ(hash_probe(table, 0x77, 2, alpha, beta, 3), 9u);
        EXPECT_EQ(alpha, c.new_alpha);
        EXPECT_EQ(beta, c.new_beta);
    }
}

TEST_F(Table, ShallowEntryStillGivesItsMove) {
    hash_store(table, 0x55, 0, 30, 2, 3, BOUND_EXACT);
    int32_t alpha = -100, beta = 100;
    EXPECT_EQ(hash_probe(table, 0x55, 0, alpha, beta, 5), 3u);
    EXPECT_EQ(alpha, -100);
    EXPECT_EQ(beta, 100);
}

TEST_F(Table, ReplacementRules) {
    hash_store(table, 0x21, 0, 10, 5, 3, BOUND_EXACT);
    hash_store(table, 0x21, 0, 20, 4, 4, BOUND_EXACT);  // shallower: refused
    EXPECT_EQ(entry(0x21).value, 10);
    // Another position on the same entry, deeper but without a move: refused.
    hash_store(table, 0x31, 0, 30, 9, NO_MOVE_INDEX, BOUND_UPPER);
    EXPECT_EQ(entry(0x21).key, 0x21u);
    // Deeper with a move replaces it, whatever position it held.
    hash_store(table, 0x31, 0, 40, 6, 7, BOUND_LOWER);
    EXPECT_EQ(entry(0x31).key, 0x31u);
    EXPECT_EQ(entry(0x31).value, 40);
    EXPECT_EQ(entry(0x31).bound, BOUND_LOWER);
    // Equal depth replaces too.
    hash_store(table, 0x31, 0, 50, 6, 8, BOUND_EXACT);
    EXPECT_EQ(entry(0x31).value, 50);
    // Without a move into an entry without a move is fine.
    hash_store(table, 0x22, 0, 60, 0, NO_MOVE_INDEX, BOUND_UPPER);
    hash_store(table, 0x22, 0, 61, 1, NO_MOVE_INDEX, BOUND_UPPER);
    EXPECT_EQ(entry(0x22).value, 61);
    int32_t alpha = -100, beta = 100;
    EXPECT_EQ(hash_probe(table, 0x22, 0, alpha, beta, 1), NO_MOVE_INDEX);
    EXPECT_EQ(beta, 61);
}

// Fills every entry of the table (16 entries) with a distinct key.
void fill(HashTable& table, int depth) {
    for (uint64_t k = 1; k <= 16; ++k) hash_store(table, k, 0, int32_t(k), depth, uint32_t(k), int(k % 3));
}

TEST_F(Table, HashfullFromEmptyToFull) {
    EXPECT_EQ(hashfull(table), 0);
    hash_store(table, 0x5, 0, 1, 1, 1, BOUND_EXACT);
    EXPECT_EQ(hashfull(table), 62);  // 1/16 = 0.0625
    fill(table, 1);
    EXPECT_EQ(hashfull(table), 1000);
    hash_clear(table);
    EXPECT_EQ(hashfull(table), 0);
}

TEST_F(Table, ClearByGenerationLooksLikeAFreshTable) {
    HashTable fresh{nullptr, 0, 0, 0};
    ASSERT_TRUE(hash_allocate(fresh, 4, out));
    fill(table, 7);
    hash_clear(table);
    // Every observation of the cleared table equals that of a fresh one.
    EXPECT_EQ(info(table), info(fresh));
    hash_release(fresh);
    for (uint64_t k = 1; k <= 16; ++k) {
        int32_t alpha = -100, beta = 100;
        EXPECT_EQ(hash_probe(table, k, 0, alpha, beta, 0), NO_MOVE_INDEX);
        EXPECT_EQ(alpha, -100);
    }
    // Stale deep entries with moves no longer block shallow stores without one.
    hash_store(table, 0x3, 0, 11, 0, NO_MOVE_INDEX, BOUND_UPPER);
    EXPECT_EQ(entry(0x3).value, 11);
    EXPECT_EQ(hashfull(table), 62);
}

TEST_F(Table, GenerationWrapReallyZeroes) {
    fill(table, 3);
    table.generation = 0xFFFFFFFFu;  // as after 2^32 - 1 clears
    fill(table, 3);
    hash_clear(table);
    EXPECT_EQ(table.generation, 0u);
    for (uint32_t i = 0; i <= table.mask; ++i) EXPECT_EQ(table.entries[i].key, 0u);
    EXPECT_EQ(hashfull(table), 0);
}

TEST_F(Table, InfoReport) {
    EXPECT_EQ(info(table),
              "hash table info: \n"
              "16 entries, 0 filled,16 not filled(0%)\n"
              "depths statistics:\n"
              "inside: 0\nbigger_eq: 0\nlower_eq: 0\nend hash info\n");
    hash_store(table, 0x1, 0, 0, 3, 1, BOUND_EXACT);
    hash_store(table, 0x2, 0, 0, 3, 1, BOUND_LOWER);
    hash_store(table, 0x3, 0, 0, 0, NO_MOVE_INDEX, BOUND_UPPER);
    hash_store(table, 0x4, 0, 0, 250, 2, BOUND_UPPER);  // past 200 plies
    EXPECT_EQ(info(table),
              "hash table info: \n"
              "16 entries, 4 filled,12 not filled(25%)\n"
              "depths statistics:\n"
              " depth 0 - 1 entries\n"
              " depth 3 - 2 entries\n"
              " depth 250 - 1 entries\n"
              "inside: 1\nbigger_eq: 1\nlower_eq: 2\nend hash info\n");
}

TEST(HashEntryLayout, FitsIn24Bytes) { EXPECT_LE(sizeof(HashEntry), 24u); }

// The bucketed, aged use of the table, on a 1 MiB table (32768 entries, 8192
// buckets). key(b, n) is the n-th position whose key falls in bucket b: the
// low 32 bits pick the bucket, the high ones tell the positions apart.
struct Buckets : ::testing::Test {
    HashTable table{nullptr, 0, 0, 0};
    std::ostringstream out;
    void SetUp() override { ASSERT_TRUE(hash_allocate_mb(table, 1, out)); }
    void TearDown() override { hash_release(table); }
    static uint64_t key(uint32_t bucket, uint32_t n) { return (uint64_t(n) << 32) | (bucket * HASH_BUCKET); }
    bool found(uint64_t k) {
        HashHit hit{};
        return hash_lookup(table, k, 0, hit);
    }
    HashHit hit_of(uint64_t k, uint32_t ply = 0) {
        HashHit hit{-1, -1, -1, 0};
        EXPECT_TRUE(hash_lookup(table, k, ply, hit)) << std::hex << k;
        return hit;
    }
};

TEST_F(Buckets, MegabytesGiveTheLargestPowerOfTwoThatFits) {
    struct Case { uint32_t megabytes; uint64_t entries; uint32_t reported_mb; };
    const Case cases[] = {
        {1, 32768, 1},        // 786432 bytes, 3/4 MiB
        {2, 65536, 2},        // 1.5 MiB
        {16, 524288, 12},
        {64, 2097152, 48},
        {100, 4194304, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.megabytes);
        std::ostringstream lines;
        ASSERT_TRUE(hash_allocate_mb(table, c.megabytes, lines));
        EXPECT_EQ(lines.str(), "");
        const uint64_t entries = uint64_t(table.mask) + 1;
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(hash_size_bytes(table), entries * sizeof(HashEntry));
        EXPECT_LE(hash_size_bytes(table), uint64_t(c.megabytes) << 20);
        EXPECT_GT(2 * hash_size_bytes(table), uint64_t(c.megabytes) << 20);  // twice would not fit
        EXPECT_EQ(hash_size_mb(table), c.reported_mb);
        // The reported size asked for again gives the same table.
        ASSERT_TRUE(hash_allocate_mb(table, hash_size_mb(table), lines));
        EXPECT_EQ(uint64_t(table.mask) + 1, c.entries);
    }
}

TEST_F(Buckets, RefusedSizesKeepTheOldTable) {
    ASSERT_TRUE(hash_allocate_mb(table, 16, out));
    hash_save(table, key(3, 1), 0, 42, 5, 9, BOUND_EXACT);
    const HashEntry* entries = table.entries;

    std::ostringstream lines;
    EXPECT_FALSE(hash_allocate_mb(table, 0, lines));
    EXPECT_EQ(lines.str(), "info string hash size 0 MB is too small, keeping 12 MB\n");
    EXPECT_EQ(table.entries, entries);
    EXPECT_EQ(hit_of(key(3, 1)).value, 42);

    // A million MiB is capped at 2^31 entries (48 GiB), still more than this
    // machine holds; the allocation is refused before anything is reserved.
    const uint64_t largest = (uint64_t(1) << MAX_HASH_BITS) * sizeof(HashEntry);
    if (uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGE_SIZE)) >= largest)
        GTEST_SKIP() << "this machine could hold a 48 GiB table";
    lines.str("");
    EXPECT_FALSE(hash_allocate_mb(table, 1000000, lines));
    EXPECT_EQ(lines.str(), "info string hash size 1000000 MB cannot be allocated, keeping 12 MB\n");
    EXPECT_EQ(table.entries, entries);
    EXPECT_EQ(table.mask, 524287u);
    EXPECT_EQ(hit_of(key(3, 1)).value, 42);
}

TEST_F(Buckets, MateScoresFollowTheProbingPly) {
    struct Case { int32_t value; uint32_t store_ply, probe_ply; int32_t read; };
    const Case cases[] = {
        {MATE_SCORE - 15, 10, 12, MATE_SCORE - 17},  // mate 5 plies below the node
        {MATE_SCORE - 15, 10, 4, MATE_SCORE - 9},
        {15 - MATE_SCORE, 10, 12, 17 - MATE_SCORE},  // the mated side
        {15 - MATE_SCORE, 10, 0, 5 - MATE_SCORE},
        {MATE_BAND, 3, 5, MATE_BAND - 2},             // the edge of the band
        {MATE_BAND - 1, 3, 5, MATE_BAND - 1},         // just outside: untouched
        {1 - MATE_BAND, 3, 5, 1 - MATE_BAND},
        {5000, 10, 30, 5000},
        {-5000, 10, 30, -5000},
    };
    uint32_t n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " ply " << c.store_ply << " -> " << c.probe_ply);
        const uint64_t k = key(n, n);
        ++n;
        hash_save(table, k, c.store_ply, c.value, 4, 1, BOUND_EXACT);
        EXPECT_EQ(hit_of(k, c.probe_ply).value, c.read);
        EXPECT_EQ(hit_of(k, c.store_ply).value, c.value);  // the same ply gets back what it stored
    }
}

TEST_F(Buckets, LookupGivesTheRawEntry) {
    hash_save(table, key(7, 1), 2, 30, -3, NO_MOVE_INDEX, BOUND_UPPER);  // a quiescence entry
    hash_save(table, key(7, 2), 2, -30, 300, 11, BOUND_LOWER);
    const HashHit q = hit_of(key(7, 1), 2);
    EXPECT_EQ(q.value, 30);
    EXPECT_EQ(q.depth, -3);
    EXPECT_EQ(q.bound, BOUND_UPPER);
    EXPECT_EQ(q.move, NO_MOVE_INDEX);
    const HashHit deep = hit_of(key(7, 2), 2);
    EXPECT_EQ(deep.value, -30);
    EXPECT_EQ(deep.depth, 300);
    EXPECT_EQ(deep.bound, BOUND_LOWER);
    EXPECT_EQ(deep.move, 11u);
    // Same bucket, another position; same low bits, other bucket.
    EXPECT_FALSE(found(key(7, 3)));
    EXPECT_FALSE(found(key(8, 1)));
    EXPECT_FALSE(found(0));
}

TEST_F(Buckets, ReplacementTakesTheEmptyThenTheOldAndShallow) {
    struct Slot { int depth; uint32_t age; };
    struct Case { const char* what; Slot slots[HASH_BUCKET]; int evicted; };  // -1: none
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
        hash_clear_all(table);
        ++bucket;
        // Oldest first, one search at a time, so each entry gets its age.
        uint32_t oldest = 0;
        for (const Slot& s : c.slots)
            if (s.age != -1u && s.age > oldest) oldest = s.age;
        for (uint32_t age = oldest + 1; age-- > 0;) {
            for (uint32_t i = 0; i < HASH_BUCKET; ++i)
                if (c.slots[i].age == age)
                    hash_save(table, key(bucket, i + 1), 0, int32_t(i), c.slots[i].depth, i, BOUND_LOWER);
            if (age > 0) hash_new_search(table);
        }
        hash_save(table, key(bucket, 99), 0, 0, 4, 99, BOUND_EXACT);
        EXPECT_TRUE(found(key(bucket, 99)));
        for (int i = 0; i < int(HASH_BUCKET); ++i) {
            if (c.slots[i].age == -1u) continue;
            EXPECT_EQ(found(key(bucket, uint32_t(i) + 1)), i != c.evicted) << "slot " << i;
        }
    }
}

TEST_F(Buckets, TheSamePositionIsRewrittenInPlace) {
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
        hash_save(table, key(bucket, 1), 0, 100, c.old_depth, 7, BOUND_EXACT);
        for (uint32_t a = 0; a < c.age; ++a) hash_new_search(table);
        hash_save(table, key(bucket, 1), 0, 200, c.depth, c.move, c.bound);
        const HashHit hit = hit_of(key(bucket, 1));
        EXPECT_EQ(hit.value, c.rewritten ? 200 : 100);
        EXPECT_EQ(hit.depth, c.rewritten ? c.depth : c.old_depth);
        EXPECT_EQ(hit.bound, c.rewritten ? c.bound : BOUND_EXACT);
        EXPECT_EQ(hit.move, c.rewritten && c.move != NO_MOVE_INDEX ? c.move : 7u);
        // It took no second place: three more positions fit beside it.
        for (uint32_t n = 2; n <= HASH_BUCKET; ++n) hash_save(table, key(bucket, n), 0, 0, 1, n, BOUND_LOWER);
        for (uint32_t n = 1; n <= HASH_BUCKET; ++n) EXPECT_TRUE(found(key(bucket, n))) << n;
    }
}

TEST_F(Buckets, EntriesOfEarlierSearchesStayFindable) {
    hash_save(table, key(5, 1), 3, MATE_SCORE - 20, 6, 12, BOUND_LOWER);
    for (uint32_t s = 1; s < LIVE_SEARCHES; ++s) hash_new_search(table);
    const HashHit hit = hit_of(key(5, 1), 3);
    EXPECT_EQ(hit.value, MATE_SCORE - 20);
    EXPECT_EQ(hit.depth, 6);
    EXPECT_EQ(hit.bound, BOUND_LOWER);
    EXPECT_EQ(hit.move, 12u);
    hash_new_search(table);  // too old to trust at all
    EXPECT_FALSE(found(key(5, 1)));
}

TEST_F(Buckets, ClearAllLeavesNothingBehind) {
    const uint32_t buckets = (table.mask + 1) / HASH_BUCKET;
    for (uint32_t b = 0; b < buckets; ++b)
        for (uint32_t n = 1; n <= HASH_BUCKET; ++n) hash_save(table, key(b, n), 0, 1, 50, n, BOUND_EXACT);
    EXPECT_EQ(hashfull_current(table), 1000);
    hash_clear_all(table);
    EXPECT_EQ(hashfull_current(table), 0);
    for (uint32_t b = 0; b < buckets; ++b)
        for (uint32_t n = 1; n <= HASH_BUCKET; ++n) ASSERT_FALSE(found(key(b, n))) << b << " " << n;
    // The deep entries left in memory are empty places to the next stores:
    // four shallow positions all stay in a bucket that held four deep ones.
    for (uint32_t n = 11; n < 11 + HASH_BUCKET; ++n) hash_save(table, key(9, n), 0, 1, 0, n, BOUND_UPPER);
    for (uint32_t n = 11; n < 11 + HASH_BUCKET; ++n) EXPECT_TRUE(found(key(9, n))) << n;
    hash_new_search(table);  // and a search step brings nothing back
    EXPECT_FALSE(found(key(9, 1)));
}

TEST_F(Buckets, GenerationWrapCannotReviveAnAncientEntry) {
    // 2^16 clears of 2^16 steps bring the counter back to where the entry was
    // written, across the wrap: without the zeroing it would read as current.
    table.generation = 0xFFFFFFF0u;
    hash_save(table, key(1, 1), 0, 5, 3, 1, BOUND_EXACT);
    for (uint32_t i = 0; i < 65536; ++i) hash_clear_all(table);
    ASSERT_EQ(table.generation, 0xFFFFFFF0u);
    EXPECT_FALSE(found(key(1, 1)));
    EXPECT_EQ(hashfull_current(table), 0);

    // The same through new_search alone: the step onto 0 empties the table.
    table.generation = 0xFFFFFFFFu;
    hash_save(table, key(2, 1), 0, 5, 3, 1, BOUND_EXACT);
    hash_new_search(table);
    EXPECT_EQ(table.generation, 0u);
    for (uint32_t i = 0; i <= table.mask; ++i) ASSERT_EQ(table.entries[i].key, 0u) << i;
}

TEST_F(Buckets, HashfullCountsTheCurrentSearchInTheFirstThousand) {
    // Buckets 0..124 are entries 0..499: half the sample.
    for (uint32_t b = 0; b < 125; ++b)
        for (uint32_t n = 1; n <= HASH_BUCKET; ++n) hash_save(table, key(b, n), 0, 0, 1, n, BOUND_LOWER);
    EXPECT_EQ(hashfull_current(table), 500);
    for (uint32_t b = 250; b < 400; ++b) hash_save(table, key(b, 1), 0, 0, 1, 1, BOUND_LOWER);  // past the sample
    EXPECT_EQ(hashfull_current(table), 500);
    hash_new_search(table);
    EXPECT_EQ(hashfull_current(table), 0);  // still there, but not this search's
    EXPECT_TRUE(found(key(0, 1)));
    for (uint32_t b = 0; b < 25; ++b) hash_save(table, key(b, 7), 0, 0, 1, 7, BOUND_LOWER);
    EXPECT_EQ(hashfull_current(table), 25);

    // A table smaller than the sample counts all of it.
    ASSERT_TRUE(hash_allocate(table, 4, out));
    for (uint32_t n = 1; n <= 6; ++n) hash_save(table, key(n % 4, n), 0, 0, 1, n, BOUND_LOWER);
    EXPECT_EQ(hashfull_current(table), 375);  // 6 of 16
}

}  // namespace
