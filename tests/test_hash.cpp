// Zobrist keys and the transposition table.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/support.h"

namespace {

TEST(Zobrist, DrawOrderMatchesAnIndependentGenerator) {
    TestEngine engine;
    const ZobristKeys& keys = engine->keys;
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
    TestEngine engine;
    const ZobristKeys& keys = engine->keys;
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
    TestEngine engine;
    read_fen(*engine, "4k3/8/8/8/8/8/8/R3K3 w - -");
    const ZobristKeys& keys = engine->keys;
    const uint64_t expected = keys.piece_keys[piece_key_index(BLACK | KING, 7, 3)] ^
                              keys.piece_keys[piece_key_index(WHITE | ROOK, 0, 7)] ^
                              keys.piece_keys[piece_key_index(WHITE | KING, 0, 3)];
    EXPECT_EQ(compute_key(keys, engine->position), expected);
    engine->position.board[SQ_A1].piece->square = nullptr;  // as a capture leaves it
    EXPECT_EQ(compute_key(keys, engine->position), expected ^ keys.piece_keys[piece_key_index(WHITE | ROOK, 0, 7)]);
}

// A table of a given size; the current record's key and ply are set by hand.
struct Table : ::testing::Test {
    TestEngine engine{4};
    void at(uint64_t key, uint32_t ply) {
        engine->storage.ply = ply;
        engine->storage.records[ply].key = key;
    }
    const Move* move(int i) { return &engine->move_lists.moves[size_t(i)]; }
    const HashEntry& entry(uint64_t key) { return engine->hash.entries[uint32_t(key) & engine->hash.mask]; }
    std::string info() {
        std::ostringstream out;
        print_hash_info(*engine, out);
        return out.str();
    }
};

TEST_F(Table, BadSizesKeepTheOldTable) {
    for (int bits : {0, -1, 32, 64}) {
        SCOPED_TRACE(bits);
        engine.take_output();
        EXPECT_FALSE(hash_allocate(*engine, bits));
        EXPECT_EQ(engine.take_output(), "info string bad hash size\n");
        EXPECT_EQ(engine->hash.mask, 15u);
    }
}

TEST_F(Table, SizeOneHasTwoWorkingEntries) {
    ASSERT_TRUE(hash_allocate(*engine, 1));
    EXPECT_EQ(engine->hash.mask, 1u);
    EXPECT_EQ(hashfull(*engine), 0);
    at(0x100000002ULL, 3);  // low bits even: entry 0
    hash_store(*engine, 77, 2, move(5), BOUND_EXACT);
    at(0x3ULL, 4);  // entry 1
    hash_store(*engine, -5, 1, move(6), BOUND_LOWER);
    EXPECT_EQ(hashfull(*engine), 1000);

    int32_t alpha = -100, beta = 100;
    at(0x100000002ULL, 3);
    EXPECT_EQ(hash_probe(*engine, alpha, beta, 2), move(5));
    EXPECT_EQ(alpha, 77);
    EXPECT_EQ(beta, 77);
    // Another key on the same entry finds nothing.
    at(0x4ULL, 3);
    alpha = -100, beta = 100;
    EXPECT_EQ(hash_probe(*engine, alpha, beta, 0), nullptr);
    EXPECT_EQ(alpha, -100);
    EXPECT_EQ(beta, 100);
}

TEST_F(Table, MateScoresAreStoredRelativeToTheNode) {
    at(0xABCDEF, 10);
    hash_store(*engine, 10000000 - 15, 4, move(1), BOUND_EXACT);
    EXPECT_EQ(entry(0xABCDEF).value, 10000000 - 5);
    at(0xABCDEF, 12);
    int32_t alpha = -MATE_SCORE, beta = MATE_SCORE;
    hash_probe(*engine, alpha, beta, 4);
    EXPECT_EQ(alpha, 10000000 - 17);
    EXPECT_EQ(beta, 10000000 - 17);

    // The mated side: p - 10000000, adjusted the other way.
    at(0x1234, 10);
    hash_store(*engine, 15 - 10000000, 4, move(1), BOUND_EXACT);
    EXPECT_EQ(entry(0x1234).value, 5 - 10000000);
    at(0x1234, 12);
    alpha = -MATE_SCORE, beta = MATE_SCORE;
    hash_probe(*engine, alpha, beta, 4);
    EXPECT_EQ(alpha, 17 - 10000000);

    // Ordinary scores are not touched.
    at(0x99, 10);
    hash_store(*engine, 5000, 4, move(1), BOUND_EXACT);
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
        hash_clear(*engine);
        at(0x77, 2);
        hash_store(*engine, c.value, 3, move(9), c.bound);
        int32_t alpha = c.alpha, beta = c.beta;
        EXPECT_EQ(hash_probe(*engine, alpha, beta, 3), move(9));
        EXPECT_EQ(alpha, c.new_alpha);
        EXPECT_EQ(beta, c.new_beta);
    }
}

TEST_F(Table, ShallowEntryStillGivesItsMove) {
    at(0x55, 0);
    hash_store(*engine, 30, 2, move(3), BOUND_EXACT);
    int32_t alpha = -100, beta = 100;
    EXPECT_EQ(hash_probe(*engine, alpha, beta, 5), move(3));
    EXPECT_EQ(alpha, -100);
    EXPECT_EQ(beta, 100);
}

TEST_F(Table, ReplacementRules) {
    at(0x21, 0);
    hash_store(*engine, 10, 5, move(3), BOUND_EXACT);
    hash_store(*engine, 20, 4, move(4), BOUND_EXACT);  // shallower: refused
    EXPECT_EQ(entry(0x21).value, 10);
    // Another position on the same entry, deeper but without a move: refused.
    at(0x31, 0);
    hash_store(*engine, 30, 9, nullptr, BOUND_UPPER);
    EXPECT_EQ(entry(0x21).key, 0x21u);
    // Deeper with a move replaces it, whatever position it held.
    hash_store(*engine, 40, 6, move(7), BOUND_LOWER);
    EXPECT_EQ(entry(0x31).key, 0x31u);
    EXPECT_EQ(entry(0x31).value, 40);
    EXPECT_EQ(entry(0x31).bound, BOUND_LOWER);
    // Equal depth replaces too.
    hash_store(*engine, 50, 6, move(8), BOUND_EXACT);
    EXPECT_EQ(entry(0x31).value, 50);
    // Without a move into an entry without a move is fine.
    at(0x22, 0);
    hash_store(*engine, 60, 0, nullptr, BOUND_UPPER);
    hash_store(*engine, 61, 1, nullptr, BOUND_UPPER);
    EXPECT_EQ(entry(0x22).value, 61);
    int32_t alpha = -100, beta = 100;
    EXPECT_EQ(hash_probe(*engine, alpha, beta, 1), nullptr);
    EXPECT_EQ(beta, 61);
}

// Fills every entry of the table (16 entries) with a distinct key.
void fill(Table& t, int depth) {
    for (uint64_t k = 1; k <= 16; ++k) {
        t.at(k, 0);
        hash_store(*t.engine, int32_t(k), depth, t.move(int(k)), int(k % 3));
    }
}

TEST_F(Table, HashfullFromEmptyToFull) {
    EXPECT_EQ(hashfull(*engine), 0);
    at(0x5, 0);
    hash_store(*engine, 1, 1, move(1), BOUND_EXACT);
    EXPECT_EQ(hashfull(*engine), 62);  // 1/16 = 0.0625
    fill(*this, 1);
    EXPECT_EQ(hashfull(*engine), 1000);
    hash_clear(*engine);
    EXPECT_EQ(hashfull(*engine), 0);
}

TEST_F(Table, ClearByGenerationLooksLikeAFreshTable) {
    TestEngine fresh{4};
    fill(*this, 7);
    hash_clear(*engine);
    // Every observation of the cleared table equals that of a fresh one.
    EXPECT_EQ(info(), [&] { std::ostringstream o; print_hash_info(*fresh, o); return o.str(); }());
    for (uint64_t k = 1; k <= 16; ++k) {
        at(k, 0);
        int32_t alpha = -100, beta = 100;
        EXPECT_EQ(hash_probe(*engine, alpha, beta, 0), nullptr);
        EXPECT_EQ(alpha, -100);
    }
    // Stale deep entries with moves no longer block shallow stores without one.
    at(0x3, 0);
    hash_store(*engine, 11, 0, nullptr, BOUND_UPPER);
    EXPECT_EQ(entry(0x3).value, 11);
    EXPECT_EQ(hashfull(*engine), 62);
}

TEST_F(Table, GenerationWrapReallyZeroes) {
    fill(*this, 3);
    engine->hash.generation = 0xFFFFFFFFu;  // as after 2^32 - 1 clears
    fill(*this, 3);
    hash_clear(*engine);
    EXPECT_EQ(engine->hash.generation, 0u);
    for (uint32_t i = 0; i <= engine->hash.mask; ++i) EXPECT_EQ(engine->hash.entries[i].key, 0u);
    EXPECT_EQ(hashfull(*engine), 0);
}

TEST_F(Table, InfoReport) {
    EXPECT_EQ(info(),
              "hash table info: \n"
              "16 entries, 0 filled,16 not filled(0%)\n"
              "depths statistics:\n"
              "inside: 0\nbigger_eq: 0\nlower_eq: 0\nend hash info\n");
    at(0x1, 0);
    hash_store(*engine, 0, 3, move(1), BOUND_EXACT);
    at(0x2, 0);
    hash_store(*engine, 0, 3, move(1), BOUND_LOWER);
    at(0x3, 0);
    hash_store(*engine, 0, 0, nullptr, BOUND_UPPER);
    at(0x4, 0);
    hash_store(*engine, 0, 250, move(2), BOUND_UPPER);  // past 200 plies
    EXPECT_EQ(info(),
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
