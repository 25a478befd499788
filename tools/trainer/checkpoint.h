// The trainer's float state between epochs, and its file: a run resumed
// from it goes on as if never stopped (the epochs' orders depend on the
// seed and the epoch alone).
//
// The file (little-endian): magic "CORVCKPT", u32 version 1, u32 N, u32
// activation, u32 epochs done, u64 optimiser steps, then three networks
// (the weights, Adam's first and second moments), each as f32 w1[768][N],
// b1[N], out_w[2N], out_b; then u32 length and the text of the epochs' log
// lines; then the FNV-1a 64 of every byte before it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/trainer/network.h"

struct EpochLog {
    int epoch = 0;
    double lr = 0;               // at the epoch's start
    double train_loss = 0;       // the mean over the epoch's batches, as they were trained
    double held_out_loss = 0;    // after the epoch; negative when there is no held-out set
    uint64_t positions = 0;      // trained in the epoch
    double seconds = 0;          // the epoch's training, without the held-out pass
};

struct TrainState {
    Network net;
    Network m, v;            // AdamW's moments, the network's shape
    uint64_t steps = 0;      // optimiser steps taken (for the bias correction)
    int epochs_done = 0;
    std::vector<EpochLog> log;
};

std::string epoch_log_text(const std::vector<EpochLog>& log);
bool parse_epoch_log(const std::string& text, std::vector<EpochLog>& log);

bool write_checkpoint(const std::string& path, const TrainState& state, std::string& error);
bool read_checkpoint(const std::string& path, TrainState& state, std::string& error);
