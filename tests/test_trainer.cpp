// The trainer's inputs and files: the feature index of every piece from both
// sides, the records read back from files as the features they were made
// from (through the data set's mapping, split and shuffle), the target's
// blend of result and score, the net file and the checkpoint written and
// read back or refused, and the quantised evaluation's exact integers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tools/trainer/binary.h"
#include "tools/trainer/synthetic.h"
#include "tools/trainer/train.h"

namespace {

std::set<int> as_set(const uint16_t* features, int count) { return std::set<int>(features, features + count); }

// ---- Features ----

struct FeatureCase {
    const char* fen;
    std::set<int> stm, nstm;
};

// Worked by hand from 384 * (colour xor perspective) + 64 * type + (square xor 56 * perspective).
const FeatureCase FEATURE_CASES[] = {
    // White to move: K e1 (4), P e2 (12), k e8 (60).
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", {320 + 4, 0 + 12, 384 + 320 + 60}, {384 + 320 + 60, 384 + 52, 320 + 4}},
    // The same board, Black to move: the two lists trade places.
    {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", {384 + 320 + 60, 384 + 52, 320 + 4}, {320 + 4, 0 + 12, 384 + 320 + 60}},
    // Black to move: n b8 (57), b c8 (58), q d8 (59), r h8 (63), p a7 (48);
    // White's N g1 (6), B f1 (5), R a1 (0), Q d1 (3), kings e1, e8.
    {"1nbqk2r/p7/8/8/8/8/8/R2QKBN1 b - - 0 1",
     {// Black's own pieces, ranks mirrored: b8 -> b1 ...
      64 + 1, 128 + 2, 256 + 3, 320 + 4, 192 + 7, 0 + 8,
      // White's, the other side's, mirrored: a1 -> a8 ...
      384 + 192 + 56, 384 + 256 + 59, 384 + 320 + 60, 384 + 128 + 61, 384 + 64 + 62},
     {384 + 64 + 57, 384 + 128 + 58, 384 + 256 + 59, 384 + 320 + 60, 384 + 192 + 63, 384 + 48, 192 + 0, 256 + 3,
      320 + 4, 128 + 5, 64 + 6}},
};

TEST(TrainerFeatures, IndicesOfEveryPieceFromBothSides) {
    for (const FeatureCase& c : FEATURE_CASES) {
        Sample s;
        std::string error;
        ASSERT_TRUE(sample_of_fen(c.fen, s, error)) << c.fen << ": " << error;
        EXPECT_EQ(as_set(s.stm, s.count), c.stm) << c.fen;
        EXPECT_EQ(as_set(s.nstm, s.count), c.nstm) << c.fen;
    }
}

TEST(TrainerFeatures, AFenThatIsNoBoardIsRefused) {
    const char* const bad[] = {
        "4k3/8/8/8/8/8/4P3 w - - 0 1",          // seven ranks
        "4k4/8/8/8/8/8/4P3/4K3 w - - 0 1",      // nine squares in a rank
        "4k3/8/8/8/8/8/4X3/4K3 w - - 0 1",      // no such piece
        "4k3/8/8/8/8/8/4P3/4K3",                // no side to move
        "4k3/8/8/8/8/8/4P3/4K3 x - - 0 1",
        "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/8/8/4K2k w - - 0 1",  // 42 pieces
    };
    for (const char* fen : bad) {
        Sample s;
        std::string error;
        EXPECT_FALSE(sample_of_fen(fen, s, error)) << fen;
        EXPECT_FALSE(error.empty()) << fen;
    }
}

// The three paths to a position's features agree: the record's bytes (the
// trainer's), the unpacked record, and the FEN it writes; castling rooks
// are rooks.
void expect_same_features(const DataRecord& r, float result_weight) {
    uint8_t bytes[RECORD_BYTES];
    pack_record(r, bytes);
    Sample fast, slow, from_fen;
    decode_sample(bytes, result_weight, fast);
    sample_of(r, result_weight, slow);
    std::string error;
    ASSERT_TRUE(sample_of_fen(record_fen(r), from_fen, error)) << error;
    ASSERT_EQ(fast.count, slow.count);
    EXPECT_TRUE(std::equal(fast.stm, fast.stm + fast.count, slow.stm)) << record_fen(r);
    EXPECT_TRUE(std::equal(fast.nstm, fast.nstm + fast.count, slow.nstm)) << record_fen(r);
    EXPECT_EQ(fast.target, slow.target);
    EXPECT_EQ(as_set(fast.stm, fast.count), as_set(from_fen.stm, from_fen.count)) << record_fen(r);
    EXPECT_EQ(as_set(fast.nstm, fast.count), as_set(from_fen.nstm, from_fen.count)) << record_fen(r);
}

TEST(TrainerFeatures, RecordBytesUnpackedRecordAndFenAgree) {
    for (const DataRecord& r : synthetic_records(500, 7)) expect_same_features(r, 0.3f);
    // Real positions with castling rights (rooks of type 6) and en passant,
    // made as the data generator makes them.
    TestStrong engine;
    for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2"}) {
        engine.position(fen);
        DataRecord r;
        ASSERT_TRUE(record_of(engine->game.position,
                              legal_moves(engine->game.position, engine->game.storage, engine->shared.move_lists, engine->shared.keys), false,
                              0, 1, r));
        r.score = -123;
        r.result = RESULT_BLACK_WIN;
        expect_same_features(r, 0.5f);
    }
}

// ---- The target ----

struct TargetCase {
    int white_score, white_result;
    bool black_to_move;
    float result_weight, expected;
};

float sig(float cp) { return 1.0f / (1.0f + std::exp(-cp / 400.0f)); }

const TargetCase TARGET_CASES[] = {
    {0, RESULT_DRAW, false, 0.0f, 0.5f},
    {400, RESULT_DRAW, false, 0.0f, sig(400)},                   // the score alone
    {400, RESULT_DRAW, true, 0.0f, sig(-400)},                   // Black to move: White's +4 is its -4
    {400, RESULT_WHITE_WIN, false, 1.0f, 1.0f},                  // the result alone
    {400, RESULT_WHITE_WIN, true, 1.0f, 0.0f},
    {-250, RESULT_BLACK_WIN, true, 1.0f, 1.0f},
    {-250, RESULT_BLACK_WIN, true, 0.25f, 0.25f * 1.0f + 0.75f * sig(250)},
    {100, RESULT_BLACK_WIN, false, 0.5f, 0.5f * 0.0f + 0.5f * sig(100)},
    {100, RESULT_DRAW, true, 0.75f, 0.75f * 0.5f + 0.25f * sig(-100)},
};

TEST(TrainerTarget, ResultWeightBlendsResultAndScoreFromTheSideToMove) {
    for (const TargetCase& c : TARGET_CASES)
        EXPECT_NEAR(training_target(c.white_score, c.white_result, c.black_to_move, c.result_weight), c.expected, 1e-6)
            << c.white_score << " " << c.white_result << " " << c.black_to_move << " " << c.result_weight;
}

TEST(TrainerOptions, ResultWeightAndTheRestAreReadOrRefused) {
    TrainOptions o;
    std::string error;
    ASSERT_TRUE(parse_train_options({"--result-weight", "0.4", "--hidden", "128", "--activation", "crelu",
                                     "--lr-drops", "5,8", "--schedule", "step", "--data", "a", "--data", "b"},
                                    o, error))
        << error;
    EXPECT_FLOAT_EQ(o.result_weight, 0.4f);
    EXPECT_EQ(o.hidden, 128);
    EXPECT_EQ(o.activation, ACTIVATION_CRELU);
    EXPECT_EQ(o.data, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lr_drop_epochs(o), (std::vector<int>{5, 8}));
    const std::vector<std::vector<std::string>> refused = {
        {"--result-weight", "1.5"}, {"--result-weight", "-0.1"}, {"--result-weight", "half"},
        {"--result-weight"},        {"--hidden", "0"},           {"--activation", "relu"},
        {"--lr-drops", "3,x"},      {"--held-out", "1"},         {"--no-such-option", "1"},
    };
    for (const std::vector<std::string>& args : refused) {
        TrainOptions r;
        EXPECT_FALSE(parse_train_options(args, r, error)) << args[0];
        EXPECT_NE(error.find(args[0]), std::string::npos) << error;
    }
}

TEST(TrainerOptions, LearningRateSchedules) {
    TrainOptions o;
    o.epochs = 8;
    o.adamw.lr = 0.001f;
    // Step: one drop after 3/4 of the epochs unless told.
    EXPECT_EQ(lr_drop_epochs(o), std::vector<int>{6});
    EXPECT_NEAR(learning_rate(o, 6, 0.9), 0.001, 1e-9);
    EXPECT_NEAR(learning_rate(o, 7, 0.0), 0.0001, 1e-9);
    o.lr_drops = {2, 4};
    o.lr_drops_given = true;
    EXPECT_NEAR(learning_rate(o, 3, 0.5), 0.0001, 1e-10);
    EXPECT_NEAR(learning_rate(o, 5, 0.5), 0.00001, 1e-11);
    // Cosine: from the rate to its final fraction, half way at the middle.
    o.schedule = SCHEDULE_COSINE;
    o.lr_final = 0.1f;
    EXPECT_NEAR(learning_rate(o, 1, 0.0), 0.001, 1e-9);
    EXPECT_NEAR(learning_rate(o, 5, 0.0), 0.00055, 1e-8);
    EXPECT_NEAR(learning_rate(o, 8, 1.0), 0.0001, 1e-9);
}

// ---- The data set ----

void write_records(const std::string& path, const std::vector<DataRecord>& records, size_t extra_bytes = 0) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    uint8_t bytes[RECORD_BYTES];
    for (const DataRecord& r : records) {
        pack_record(r, bytes);
        out.write(reinterpret_cast<const char*>(bytes), RECORD_BYTES);
    }
    for (size_t i = 0; i < extra_bytes; ++i) out.put(0);
}

void expect_sample_is(const Sample& got, const DataRecord& r, float result_weight) {
    Sample want;
    sample_of(r, result_weight, want);
    ASSERT_EQ(got.count, want.count);
    EXPECT_TRUE(std::equal(got.stm, got.stm + got.count, want.stm));
    EXPECT_TRUE(std::equal(got.nstm, got.nstm + got.count, want.nstm));
    EXPECT_EQ(got.target, want.target);
}

// Two files and a data generator's folder whose last game is unfinished;
// one record that does not unpack and one scored out of range.
struct DataFixture {
    ScratchDir dir;
    std::vector<DataRecord> first, second, shard;
    std::vector<std::string> paths;
    DataFixture() {
        first = synthetic_records(1000, 1);
        second = synthetic_records(700, 2);
        shard = synthetic_records(600, 3);
        second[10].score = 20000;  // out of range
        write_records(dir.file("a.bin"), first);
        write_records(dir.file("b.bin"), second);
        {
            // Record 5 of b.bin: no position packs into it (a pawn on the
            // first rank): a black king on a1, a white pawn on b1, the white
            // king on h8.
            std::fstream f(dir.file("b.bin"), std::ios::in | std::ios::out | std::ios::binary);
            uint8_t bytes[RECORD_BYTES] = {};
            bytes[0] = 0x03;
            bytes[7] = 0x80;
            bytes[8] = 0x0D;
            bytes[9] = 0x05;
            bytes[24] = RECORD_NO_EP;
            bytes[26] = 1;
            bytes[30] = RESULT_DRAW;
            f.seekp(5 * RECORD_BYTES);
            f.write(reinterpret_cast<const char*>(bytes), RECORD_BYTES);
        }
        // The generator's folder: 600 records written, 550 counted.
        write_records(dir.file("run/shard-1.bin"), shard, 7);
        dir.write("run/shard-1.progress", "games 9\npositions 550\nplies 1000\n");
        paths = {dir.file("a.bin"), dir.file("b.bin"), dir.file("run")};
    }
    const DataRecord& record(uint64_t n) const {
        if (n < 1000) return first[n];
        if (n < 1700) return second[n - 1000];
        return shard[n - 1700];
    }
};

TEST(TrainerData, RecordsComeBackAsTheFeaturesTheyWereMadeFrom) {
    DataFixture f;
    DataOptions options;
    options.held_out = 0.1;
    options.threads = 3;
    Dataset data;
    std::string error;
    ASSERT_TRUE(open_dataset(f.paths, options, data, error)) << error;
    ASSERT_EQ(data.files.size(), 3u);
    EXPECT_EQ(data.records, 1000u + 700 + 550);
    EXPECT_EQ(data.files[2].unfinished, 50u);
    EXPECT_EQ(data.invalid, 1u);
    EXPECT_NE(data.first_invalid.find("b.bin: record 5: a pawn on b1"), std::string::npos) << data.first_invalid;
    EXPECT_EQ(data.out_of_range, 1u);
    // Every usable record once, on one side of the split.
    std::vector<uint64_t> all = data.train_set;
    all.insert(all.end(), data.held_out.begin(), data.held_out.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), data.records - 2);
    EXPECT_FALSE(std::binary_search(all.begin(), all.end(), uint64_t(1005)));
    EXPECT_FALSE(std::binary_search(all.begin(), all.end(), uint64_t(1010)));
    EXPECT_FALSE(data.held_out.empty());
    for (uint64_t n : all) {
        Sample s;
        decode_sample(record_bytes(data, n), 0.25f, s);
        expect_sample_is(s, f.record(n), 0.25f);
    }
    // The source a batch reads through gives the same.
    shuffle_epoch(data, 5, 1);
    const SampleSource source = dataset_source(data, data.train, 0.25f);
    std::vector<Sample> batch(100);
    source(200, 300, batch.data());
    for (int i = 0; i < 100; ++i) expect_sample_is(batch[i], f.record(data.train[200 + i]), 0.25f);
    close_dataset(data);
}

TEST(TrainerData, AFileOfPartRecordsOrAMissingPathIsRefused) {
    ScratchDir dir;
    write_records(dir.file("cut.bin"), synthetic_records(10, 1), 5);
    DataOptions options;
    Dataset data;
    std::string error;
    EXPECT_FALSE(open_dataset({dir.file("cut.bin")}, options, data, error));
    EXPECT_NE(error.find("not a whole number of 32-byte records"), std::string::npos) << error;
    EXPECT_FALSE(open_dataset({dir.file("none.bin")}, options, data, error));
    EXPECT_NE(error.find("no such file or folder"), std::string::npos) << error;
    dir.write("empty/readme.txt", "no data");
    EXPECT_FALSE(open_dataset({dir.file("empty")}, options, data, error));
    EXPECT_NE(error.find("no .bin file"), std::string::npos) << error;
}

TEST(TrainerData, HeldOutBlocksStayWholeAndStayHeldOutAsAFileGrows) {
    ScratchDir dir;
    const std::vector<DataRecord> records = synthetic_records(200 * HOLDOUT_BLOCK, 4, 2, 6);
    write_records(dir.file("grow.bin"), std::vector<DataRecord>(records.begin(), records.begin() + 100 * HOLDOUT_BLOCK));
    DataOptions options;
    options.held_out = 0.2;
    Dataset small, large;
    std::string error;
    ASSERT_TRUE(open_dataset({dir.file("grow.bin")}, options, small, error)) << error;
    write_records(dir.file("grow.bin"), records);
    ASSERT_TRUE(open_dataset({dir.file("grow.bin")}, options, large, error)) << error;
    std::set<uint64_t> blocks;
    for (uint64_t n : large.held_out) blocks.insert(n / HOLDOUT_BLOCK);
    // Whole blocks, about the fraction of them.
    EXPECT_EQ(large.held_out.size(), blocks.size() * HOLDOUT_BLOCK);
    EXPECT_GT(blocks.size(), 20u);
    EXPECT_LT(blocks.size(), 60u);
    // What the smaller file held out, the larger holds out too.
    for (uint64_t n : small.held_out) EXPECT_TRUE(std::binary_search(large.held_out.begin(), large.held_out.end(), n));
    close_dataset(small);
    close_dataset(large);
}

TEST(TrainerData, EachEpochIsAPermutationOfTheWholeSet) {
    DataFixture f;
    DataOptions options;
    options.held_out = 0;  // every file in the training set
    Dataset data;
    std::string error;
    ASSERT_TRUE(open_dataset(f.paths, options, data, error)) << error;
    shuffle_epoch(data, 9, 1);
    const std::vector<uint64_t> one = data.train;
    shuffle_epoch(data, 9, 2);
    const std::vector<uint64_t> two = data.train;
    shuffle_epoch(data, 9, 1);
    EXPECT_EQ(data.train, one);  // the seed and the epoch decide it
    EXPECT_NE(one, two);
    std::vector<uint64_t> sorted = one;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, data.train_set);
    // The first hundred positions already come from every file.
    std::set<size_t> files;
    for (size_t i = 0; i < 100; ++i) files.insert(one[i] < 1000 ? 0 : one[i] < 1700 ? 1 : 2);
    EXPECT_EQ(files.size(), 3u);
    close_dataset(data);
}

// ---- The net file ----

QuantisedNet random_quantised(int hidden, Activation a, uint64_t seed) {
    Network net;
    init_network(net, hidden, a, seed);
    for (float& b : net.b1) b = 0.1f;
    net.out_b = 0.3f;
    QuantisedNet q;
    QuantBounds bounds;
    std::string error;
    EXPECT_TRUE(quantise_network(net, DEFAULT_QA, DEFAULT_QB, DEFAULT_SCALE, q, bounds, error)) << error;
    return q;
}

bool same_net(const QuantisedNet& a, const QuantisedNet& b) {
    return a.hidden == b.hidden && a.activation == b.activation && a.qa == b.qa && a.qb == b.qb &&
           a.scale == b.scale && a.w1 == b.w1 && a.b1 == b.b1 && a.out_w == b.out_w && a.out_b == b.out_b;
}

TEST(TrainerNetFile, WrittenAndReadBackTheSame) {
    ScratchDir dir;
    for (Activation a : {ACTIVATION_SCRELU, ACTIVATION_CRELU}) {
        const QuantisedNet q = random_quantised(256, a, 11);
        std::string error;
        ASSERT_TRUE(write_net(dir.file("n.nnue"), q, error)) << error;
        EXPECT_EQ(read_file(dir.file("n.nnue")).size(), 394828u);  // 76 + 1542 * 256
        QuantisedNet back;
        ASSERT_TRUE(read_net(dir.file("n.nnue"), back, error)) << error;
        EXPECT_TRUE(same_net(q, back));
    }
}

TEST(TrainerNetFile, TheHeaderSaysWhatTheEngineReads) {
    const QuantisedNet q = random_quantised(32, ACTIVATION_SCRELU, 3);
    const std::vector<uint8_t> b = net_bytes(q);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "CORVNNUE");
    const uint32_t header[7] = {1, 32, 1, 255, 64, 400, 1};  // version, N, SCReLU, QA, QB, SCALE, layout
    for (int i = 0; i < 7; ++i) EXPECT_EQ(get_u32(b.data() + 8 + 4 * i), header[i]) << i;
    // Feature 700's weight for unit 5, the second output half's unit 0, the bias.
    EXPECT_EQ(int16_t(get_u16(b.data() + 64 + 2 * (32 * 700 + 5))), q.w1[32 * 700 + 5]);
    EXPECT_EQ(int16_t(get_u16(b.data() + 64 + 1538 * 32 + 2 * 32)), q.out_w[32]);
    EXPECT_EQ(int32_t(get_u32(b.data() + 64 + 1542 * 32)), q.out_b);
}

TEST(TrainerNetFile, ACutOrDamagedFileIsRefused) {
    const QuantisedNet q = random_quantised(16, ACTIVATION_SCRELU, 5);
    const std::vector<uint8_t> good = net_bytes(q);
    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        return b;
    };
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    const std::vector<Damage> cases = {
        {"empty", {}, "shorter than the header"},
        {"half a header", std::vector<uint8_t>(good.begin(), good.begin() + 40), "shorter than the header"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 64), "needs"},
        {"last byte cut", std::vector<uint8_t>(good.begin(), good.end() - 1), "needs"},
        {"a byte too many", longer, "needs"},
        {"magic", with(0, 'X'), "magic"},
        {"version", with(8, 2), "format version 2"},
        {"N zero", with(12, 0), "N = 0"},
        {"N larger", with(12, 17), "needs"},
        {"activation", with(16, 2), "activation 2"},
        {"QA zero", [&] { std::vector<uint8_t> b = with(20, 0); b[21] = 0; return b; }(), "QA, QB or SCALE"},
        {"layout", with(32, 2), "feature layout 2"},
        {"reserved", with(50, 1), "reserved"},
        {"a weight", with(64 + 100, uint8_t(good[164] ^ 1)), "checksum"},
        {"the checksum", with(good.size() - 1, uint8_t(good.back() ^ 0x80)), "checksum"},
    };
    for (const Damage& d : cases) {
        QuantisedNet back;
        std::string error;
        EXPECT_FALSE(parse_net(d.bytes, back, error)) << d.what;
        EXPECT_NE(error.find(d.message), std::string::npos) << d.what << ": " << error;
    }
    ScratchDir dir;
    std::ofstream(dir.file("cut.nnue"), std::ios::binary).write(reinterpret_cast<const char*>(good.data()), 1000);
    QuantisedNet back;
    std::string error;
    EXPECT_FALSE(read_net(dir.file("cut.nnue"), back, error));
    EXPECT_NE(error.find("cut.nnue"), std::string::npos) << error;
    EXPECT_FALSE(read_net(dir.file("none.nnue"), back, error));
}

// ---- The quantised evaluation's integers ----

// A net of two units whose every product is worked by hand: the
// truncations toward zero tell it from rounding and from the floor.
TEST(TrainerQuantised, EvaluationIsTheStatedIntegerArithmetic) {
    QuantisedNet q;
    q.hidden = 2;
    q.w1.assign(2 * FEATURES, 0);
    q.b1 = {10, -5};
    q.out_w = {3, -7, 20, 50};  // the side to move's two units, then the other's
    // The board "4k3/8/8/8/8/8/4P3/4K3 w": White's features 324, 12, 764;
    // Black's 764, 436, 324.
    auto set = [&](int f, int16_t a, int16_t b) { q.w1[2 * f] = a, q.w1[2 * f + 1] = b; };
    set(324, 100, 30);
    set(12, 60, -40);
    set(764, 200, 300);
    set(436, -20, 1);
    struct Case {
        const char* fen;
        Activation activation;
        int32_t out_b;
        int eval;
    };
    const Case cases[] = {
        // Every accumulator past QA: White's 10 + 100 + 60 + 200 = 370 and
        // -5 + 30 - 40 + 300 = 285, Black's 290 and 326, all 255. SCReLU:
        // (3 - 7 + 20 + 50) * 255^2 / 255 = 16830; (16830 - 1000) * 400 /
        // 16320 = 387.99.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", ACTIVATION_SCRELU, -1000, 387},
        // (16830 - 30000) * 400 / 16320 = -322.79.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", ACTIVATION_SCRELU, -30000, -322},
        // Clipped ReLU: (66 * 255 + 5) * 400 / 16320 = 412.6.
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", ACTIVATION_CRELU, 5, 412},
        // The pawn alone, White to move: White's 10 + 60 = 70 and -45 -> 0,
        // Black's -10 and -4 -> 0. SCReLU: 3 * 70^2 / 255 = 57.6 -> 57;
        // (57 + 8000) * 400 / 16320 = 197.48.
        {"8/8/8/8/8/8/4P3/8 w - - 0 1", ACTIVATION_SCRELU, 8000, 197},
        // Black to move: its own 0, 0; White's 70, 0 under the second
        // half's weight 20: 98000 / 255 = 384.3 -> 384; 384 * 400 / 16320 = 9.41.
        {"8/8/8/8/8/8/4P3/8 b - - 0 1", ACTIVATION_SCRELU, 0, 9},
        // Clipped ReLU: (20 * 70 + 77) * 400 / 16320 = 36.2; (3 * 70 - 800) * 400 / 16320 = -14.46.
        {"8/8/8/8/8/8/4P3/8 b - - 0 1", ACTIVATION_CRELU, 77, 36},
        {"8/8/8/8/8/8/4P3/8 w - - 0 1", ACTIVATION_CRELU, -800, -14},
    };
    for (const Case& c : cases) {
        Sample s;
        std::string error;
        ASSERT_TRUE(sample_of_fen(c.fen, s, error)) << error;
        q.activation = c.activation;
        q.out_b = c.out_b;
        EXPECT_EQ(quantised_eval(q, s), c.eval) << c.fen << " " << activation_name(c.activation) << " " << c.out_b;
    }
}

TEST(TrainerQuantised, QuantisationRoundsAndRefusesWhatWouldOverflow) {
    // QA 256: the halves are exact in binary.
    Network net;
    zero_network(net, 4, ACTIVATION_SCRELU);
    net.w1[0] = 0.5f / 256;    // 0.5 rounds away from zero: 1
    net.w1[1] = -0.5f / 256;   // -1
    net.w1[2] = 1.49f / 256;   // 1
    net.w1[3] = 1.98f;         // 506.88 -> 507
    net.out_w[0] = 1.98f;      // 126.72 -> 127
    net.out_w[1] = -0.5f / 64; // -1
    net.out_b = 0.25f;         // 0.25 * 256 * 64 = 4096
    QuantisedNet q;
    QuantBounds bounds;
    std::string error;
    ASSERT_TRUE(quantise_network(net, 256, 64, 400, q, bounds, error)) << error;
    EXPECT_EQ(q.w1[0], 1);
    EXPECT_EQ(q.w1[1], -1);
    EXPECT_EQ(q.w1[2], 1);
    EXPECT_EQ(q.w1[3], 507);
    EXPECT_EQ(q.out_w[0], 127);
    EXPECT_EQ(q.out_w[1], -1);
    EXPECT_EQ(q.out_b, 4096);
    EXPECT_EQ(bounds.max_accumulator, 507);
    EXPECT_EQ(bounds.max_out_w, 127);
    // Every weight at the clip: the worst board stays inside int16.
    Network clipped;
    zero_network(clipped, 4, ACTIVATION_SCRELU);
    for (float& w : clipped.w1) w = -1.98f;
    for (float& w : clipped.b1) w = -1.98f;
    ASSERT_TRUE(quantise_network(clipped, 255, 64, 400, q, bounds, error)) << error;
    EXPECT_EQ(bounds.max_accumulator, 33 * 505);
    // Past the clip, the quantiser says where it would overflow.
    struct Over {
        float w1, out_w;
        const char* message;
    };
    for (const Over& o : {Over{4.1f, 0.1f, "accumulator"}, Over{0.01f, 2.02f, "past 128"},
                          Over{200.0f, 0.1f, "past int16"}}) {
        Network bad;
        zero_network(bad, 4, ACTIVATION_SCRELU);
        for (float& w : bad.w1) w = o.w1;
        bad.out_w[1] = o.out_w;
        EXPECT_FALSE(quantise_network(bad, 255, 64, 400, q, bounds, error)) << o.message;
        EXPECT_NE(error.find(o.message), std::string::npos) << error;
    }
    // 2N output weights all at 128: 255^2 * 128 * 512 passes int32.
    Network wide;
    zero_network(wide, 256, ACTIVATION_SCRELU);
    for (float& w : wide.out_w) w = 2.0f;
    EXPECT_FALSE(quantise_network(wide, 255, 64, 400, q, bounds, error));
    EXPECT_NE(error.find("past int32"), std::string::npos) << error;
}

// The output factor: the largest up to 1024 that keeps each output weight
// within 127 and the output sum within int32; the trainer's clip never
// pushes it below the common 64.
TEST(TrainerQuantised, TheOutputFactorIsTheLargestThatFits) {
    struct Case {
        int hidden;
        float out_w;
        int qb;
    };
    const Case cases[] = {
        {4, 0.5f, 254},     // 127 / 0.5
        {4, 1.98f, 64},     // 127 / 1.98 = 64.1
        {4, 1e-4f, 1024},   // the cap
        {256, 0.5f, 128},   // the sum: ((2^31 - 1) / 255^2 - 256, room for rounding) / (512 * 0.5)
    };
    for (const Case& c : cases) {
        Network net;
        zero_network(net, c.hidden, ACTIVATION_SCRELU);
        for (float& w : net.out_w) w = c.out_w;
        net.out_w[1] = -c.out_w;
        EXPECT_EQ(auto_output_factor(net, 255), c.qb) << c.hidden << " " << c.out_w;
        QuantisedNet q;
        QuantBounds bounds;
        std::string error;
        ASSERT_TRUE(quantise_network(net, 255, 0, 400, q, bounds, error)) << error;
        EXPECT_EQ(q.qb, c.qb);
        EXPECT_LE(bounds.max_out_w, 127);
        EXPECT_LE(bounds.max_output, 2147483647);
        // One more and a bound would break.
        EXPECT_TRUE(c.qb == AUTO_QB_MAX || !quantise_network(net, 255, c.qb + 1, 400, q, bounds, error) ||
                    bounds.max_out_w > 127)
            << c.hidden << " " << c.out_w;
    }
}

// Output weights that all round the same way: without the correction the
// quantised net is lower than the float one on every board, by the rounding
// times the mean activations; with it the output bias makes that up.
TEST(TrainerQuantised, TheOutputBiasAbsorbsTheOutputWeightsRoundingOnAverage) {
    Network net;
    zero_network(net, 4, ACTIVATION_SCRELU);
    for (float& b : net.b1) b = 0.4f;            // 102 / 255 exactly: every activation 0.16
    for (float& w : net.out_w) w = 10.4f / 64;   // 10.4 steps, rounded to 10
    Sample board;
    std::string error;
    ASSERT_TRUE(sample_of_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1", board, error));
    EXPECT_NEAR(network_eval_cp(net, board), 83.2, 1e-3);  // 400 * 8 * 0.1625 * 0.16
    QuantisedNet q;
    QuantBounds bounds;
    ASSERT_TRUE(quantise_network(net, 255, 64, 400, q, bounds, error)) << error;
    EXPECT_EQ(quantised_eval(q, board), 80);  // 8 * 10 * 102^2 / 255 = 3264; 3264 * 400 / 16320
    const std::vector<double> means(8, 0.16);
    ASSERT_TRUE(quantise_network(net, 255, 64, 400, q, bounds, error, &means)) << error;
    EXPECT_NEAR(bounds.bias_shift, 8 * 0.4 / 64 * 0.16, 1e-7);  // the weights are floats
    EXPECT_EQ(q.out_b, 131);                  // 0.008 * 255 * 64 = 130.56
    EXPECT_EQ(quantised_eval(q, board), 83);  // (3264 + 131) * 400 / 16320 = 83.2
}

// ---- The checkpoint ----

TEST(TrainerCheckpoint, WrittenAndReadBackTheSameOrRefused) {
    ScratchDir dir;
    TrainState s;
    init_network(s.net, 8, ACTIVATION_CRELU, 1);
    init_network(s.m, 8, ACTIVATION_CRELU, 2);
    init_network(s.v, 8, ACTIVATION_CRELU, 3);
    s.net.out_b = 0.125f;
    s.steps = 1234567890123ull;
    s.epochs_done = 7;
    s.log = {{1, 0.001, 0.05, 0.06, 1000, 1.5}, {2, 0.0001, 0.04, -1, 1000, 1.25}};
    std::string error;
    ASSERT_TRUE(write_checkpoint(dir.file("c.ckpt"), s, error)) << error;
    TrainState back;
    ASSERT_TRUE(read_checkpoint(dir.file("c.ckpt"), back, error)) << error;
    EXPECT_EQ(back.net.hidden, 8);
    EXPECT_EQ(back.net.activation, ACTIVATION_CRELU);
    EXPECT_EQ(back.net.w1, s.net.w1);
    EXPECT_EQ(back.net.out_w, s.net.out_w);
    EXPECT_EQ(back.net.out_b, s.net.out_b);
    EXPECT_EQ(back.m.w1, s.m.w1);
    EXPECT_EQ(back.v.out_w, s.v.out_w);
    EXPECT_EQ(back.steps, s.steps);
    EXPECT_EQ(back.epochs_done, 7);
    ASSERT_EQ(back.log.size(), 2u);
    EXPECT_EQ(back.log[1].held_out_loss, -1);
    EXPECT_DOUBLE_EQ(back.log[0].train_loss, 0.05);
    std::string bytes = read_file(dir.file("c.ckpt"));
    for (size_t cut : {size_t(0), size_t(20), bytes.size() / 2, bytes.size() - 1}) {
        dir.write("cut.ckpt", bytes.substr(0, cut));
        EXPECT_FALSE(read_checkpoint(dir.file("cut.ckpt"), back, error)) << cut;
    }
    bytes[100] ^= 1;
    dir.write("bad.ckpt", bytes);
    EXPECT_FALSE(read_checkpoint(dir.file("bad.ckpt"), back, error));
    EXPECT_NE(error.find("checksum"), std::string::npos) << error;
}

}  // namespace
