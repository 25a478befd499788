// corvane-train as a user runs it: a data folder in, the net, its record
// and a checkpoint an epoch out; a run resumed from a checkpoint goes on
// after it; a checkpoint quantises to the same net; --eval gives the net's
// integer evaluations (and a checkpoint's float ones) of FENs.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tools/trainer/synthetic.h"
#include "tools/trainer/train.h"

namespace {

void write_records(const std::string& path, const std::vector<DataRecord>& records) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    uint8_t bytes[RECORD_BYTES];
    for (const DataRecord& r : records) {
        pack_record(r, bytes);
        out.write(reinterpret_cast<const char*>(bytes), RECORD_BYTES);
    }
}

RunResult train(const std::vector<std::string>& args, const std::string& input = "") {
    return run_program(CORVANE_TRAIN_BINARY, args, input, "", 120);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/8/4k3/8/8/3QK3/8/8 w - - 0 1",
};

struct TrainerFolder {
    ScratchDir dir;
    std::vector<std::string> common;
    TrainerFolder() {
        write_records(dir.file("data/shard-1.bin"), synthetic_records(2000, 31));
        write_records(dir.file("data/shard-2.bin"), synthetic_records(1500, 32));
        common = {"--data", dir.file("data"), "--hidden", "16", "--threads", "2", "--batch", "256",
                  "--result-weight", "0", "--lr", "0.01", "--held-out", "0.1"};
    }
    std::vector<std::string> with(std::vector<std::string> more) const {
        std::vector<std::string> args = common;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST(TrainerCommand, TrainsAndWritesTheNetItsRecordAndCheckpoints) {
    TrainerFolder f;
    const RunResult run = train(f.with({"--out", f.dir.file("net"), "--epochs", "2"}));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("data: 2 files, 3500 records"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("epoch 1/2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("epoch 2/2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("held-out loss 0."), std::string::npos) << run.out;
    QuantisedNet q;
    std::string error;
    ASSERT_TRUE(read_net(f.dir.file("net.nnue"), q, error)) << error;
    EXPECT_EQ(q.hidden, 16);
    EXPECT_EQ(q.activation, ACTIVATION_SCRELU);
    const std::string record = read_file(f.dir.file("net.txt"));
    for (const char* part : {"shard-1.bin: 2000 records", "| 1 | 0.01 |", "| 2 | 0.001 |", "Final held-out loss",
                             "0 * result + 1 * sigmoid(score / 400)", "held-out positions: |quantised - float|"})
        EXPECT_NE(record.find(part), std::string::npos) << part << "\n" << record;
    TrainState state;
    EXPECT_TRUE(read_checkpoint(f.dir.file("net-checkpoints/epoch-1.ckpt"), state, error)) << error;
    ASSERT_TRUE(read_checkpoint(f.dir.file("net-checkpoints/epoch-2.ckpt"), state, error)) << error;
    EXPECT_EQ(state.epochs_done, 2);

    // The net's evaluations are quantised_eval's; a checkpoint's the float net's.
    std::string input;
    for (const char* fen : FENS) input += std::string(fen) + "\n";
    input += "not a fen\n";
    const RunResult quantised = train({"--eval", f.dir.file("net.nnue")}, input);
    const RunResult float_eval = train({"--eval", f.dir.file("net-checkpoints/epoch-2.ckpt")}, input);
    ASSERT_EQ(quantised.status, 0);
    const std::vector<std::string> q_lines = lines_of(quantised.out), f_lines = lines_of(float_eval.out);
    ASSERT_EQ(q_lines.size(), 4u) << quantised.out;
    ASSERT_EQ(f_lines.size(), 4u) << float_eval.out;
    for (int i = 0; i < 3; ++i) {
        Sample s;
        ASSERT_TRUE(sample_of_fen(FENS[i], s, error));
        EXPECT_EQ(q_lines[i], std::to_string(quantised_eval(q, s))) << FENS[i];
        EXPECT_NEAR(std::stod(f_lines[i]), network_eval_cp(state.net, s), 0.01) << FENS[i];
    }
    EXPECT_EQ(q_lines[3].rfind("error: ", 0), 0u) << q_lines[3];

    // The last checkpoint quantises to the same bytes with the same data (the
    // output bias's correction measured on the same training positions, on
    // other threads), to others without.
    const RunResult again = train(f.with({"--quantise", f.dir.file("net-checkpoints/epoch-2.ckpt"), "--out",
                                          f.dir.file("again"), "--threads", "3"}));
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(read_file(f.dir.file("again.nnue")) == read_file(f.dir.file("net.nnue")));
    const RunResult bare = train({"--quantise", f.dir.file("net-checkpoints/epoch-2.ckpt"), "--out",
                                  f.dir.file("bare")});
    ASSERT_EQ(bare.status, 0) << bare.out;
    QuantisedNet uncorrected;
    ASSERT_TRUE(read_net(f.dir.file("bare.nnue"), uncorrected, error)) << error;
    EXPECT_EQ(uncorrected.w1, q.w1);
    EXPECT_EQ(uncorrected.out_w, q.out_w);
    EXPECT_NE(uncorrected.out_b, q.out_b);
    EXPECT_NE(read_file(f.dir.file("bare.txt")).find("not corrected"), std::string::npos);
}

TEST(TrainerCommand, AResumedRunGoesOnAfterItsCheckpoint) {
    TrainerFolder f;
    ASSERT_EQ(train(f.with({"--out", f.dir.file("net"), "--epochs", "1"})).status, 0);
    const RunResult resumed = train(f.with({"--out", f.dir.file("more"), "--epochs", "3", "--resume",
                                            f.dir.file("net-checkpoints/epoch-1.ckpt")}));
    ASSERT_EQ(resumed.status, 0) << resumed.out;
    EXPECT_NE(resumed.out.find("resuming after epoch 1"), std::string::npos) << resumed.out;
    EXPECT_EQ(resumed.out.find("epoch 1/3"), std::string::npos) << resumed.out;
    EXPECT_NE(resumed.out.find("epoch 2/3"), std::string::npos) << resumed.out;
    EXPECT_NE(resumed.out.find("epoch 3/3"), std::string::npos) << resumed.out;
    // The record keeps the first sitting's epoch too.
    EXPECT_NE(read_file(f.dir.file("more.txt")).find("| 1 | 0.01 |"), std::string::npos);
    // A checkpoint of another shape is not resumed.
    std::vector<std::string> other = f.with({"--out", f.dir.file("other"), "--epochs", "2", "--resume",
                                             f.dir.file("net-checkpoints/epoch-1.ckpt")});
    other[3] = "32";  // --hidden
    const RunResult refused = train(other);
    EXPECT_EQ(refused.status, 1);
}

TEST(TrainerCommand, BadOptionsAreRefusedWithTheUsage) {
    TrainerFolder f;
    for (const std::vector<std::string>& args :
         {f.with({"--out", f.dir.file("x"), "--result-weight", "2"}), f.with({"--out", f.dir.file("x"), "--bogus", "1"}),
          std::vector<std::string>{}, std::vector<std::string>{"--eval"}}) {
        const RunResult r = train(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args.back());
    }
    const RunResult missing = train({"--data", f.dir.file("nothing"), "--out", f.dir.file("x")});
    EXPECT_EQ(missing.status, 1);
}

}  // namespace
