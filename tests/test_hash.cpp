// Zobrist keys and corvane's transposition table, on their own records: the
// keys need nothing of the move generator, the table nothing of the rest of
// the search.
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

}  // namespace
