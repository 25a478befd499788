// The training data: files of 32-byte records (tools/datagen/record.h)
// mapped into memory, every record checked once when the set opens, split
// into a training set and a held-out set that is never trained on, and the
// training set's order drawn afresh each epoch over the whole set (a
// permutation of all its records, not of each file's).
//
// A record is named by its global number: the files in the order given,
// each file's records in order. A path may be a folder: its *.bin files, by
// name. A file X.bin with X.progress beside it (the data generator's shard,
// tools/datagen/datagen.h) counts only the positions that file counts; the
// records past them are a game still being written.
//
// The split keeps blocks of HOLDOUT_BLOCK consecutive records together (the
// positions of a game lie together in a file, and a game split across the
// two sets would let the held-out loss see what was learnt): a block is
// held out when a hash of the seed, its file's name (without the folder)
// and its number in the file falls below the held-out fraction. So a file
// that grows keeps its held-out blocks, and a later net on more data holds
// out what an earlier one did. When no block falls below a non-zero
// fraction (a small set), the block of the lowest hash is held out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t HOLDOUT_BLOCK = 1024;  // about a dozen games of the data generator

struct DataFile {
    std::string path;
    const uint8_t* bytes = nullptr;  // count * RECORD_BYTES, mapped read-only (null when count is 0)
    uint64_t count = 0;              // records used
    uint64_t first = 0;              // the global number of its first record
    uint64_t unfinished = 0;         // records past its progress file's count, not used
    size_t mapped = 0;               // bytes mapped
};

struct DataOptions {
    double held_out = 0.01;  // fraction of blocks held out, in [0, 1)
    uint64_t seed = 1;       // the split's
    int max_score = 10000;   // |score| above this (centipawns) is out of range: skipped
    int threads = 1;         // for the check of every record
};

struct Dataset {
    std::vector<DataFile> files;
    uint64_t records = 0;       // in all files
    uint64_t invalid = 0;       // refused by unpack_record: skipped
    uint64_t out_of_range = 0;  // score beyond max_score: skipped
    std::string first_invalid;  // the first refusal: file, record number, reason
    std::vector<uint64_t> train_set;  // global numbers of the training set, in file order
    std::vector<uint64_t> train;      // the same in the present epoch's order
    std::vector<uint64_t> held_out;  // global numbers, in file order
};

// The data files the paths name (a folder: its *.bin files, sorted).
bool list_data_files(const std::vector<std::string>& paths, std::vector<std::string>& files, std::string& error);
// Maps the files, checks every record, splits. False, with the reason, when
// a path cannot be read, a file without a progress file is not a whole
// number of records, or no record is usable.
bool open_dataset(const std::vector<std::string>& paths, const DataOptions& options, Dataset& data,
                  std::string& error);
void close_dataset(Dataset& data);

const uint8_t* record_bytes(const Dataset& data, uint64_t number);
// Whether the block of the file named base_name (no folder) is held out.
bool block_held_out(uint64_t seed, const std::string& base_name, uint64_t block, double fraction);
// train: the training set in the order of the epoch, a permutation of
// train_set drawn by the seed and the epoch alone (so a resumed run sees
// the orders an unbroken one would).
void shuffle_epoch(Dataset& data, uint64_t seed, int epoch);
