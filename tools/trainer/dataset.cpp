// The data files mapped, checked, split and shuffled.
#include "tools/trainer/dataset.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "tools/datagen/record.h"

namespace {

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t name_hash(const std::string& name) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : name) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

// A block's place in [0, 1): held out below the fraction.
double block_draw(uint64_t seed, uint64_t file_hash, uint64_t block) {
    return double(mix(mix(seed ^ file_hash) ^ block) >> 11) * 0x1.0p-53;
}

std::string base_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The positions a data generator's progress file counts, or -1 when there
// is no such file beside the data file (X.bin -> X.progress).
int64_t progress_positions(const std::string& path, std::string& error) {
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".bin") != 0) return -1;
    const std::string progress = path.substr(0, path.size() - 4) + ".progress";
    std::ifstream in(progress);
    if (!in) return -1;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        uint64_t value = 0;
        if (words >> key && key == "positions" && words >> value) return int64_t(value);
    }
    error = progress + ": names no positions";
    return -2;
}

bool map_file(const std::string& path, DataFile& file, std::string& error) {
    file.path = path;
    const int64_t counted = progress_positions(path, error);
    if (counted == -2) return false;
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        error = path + ": cannot be opened";
        return false;
    }
    const uint64_t whole = uint64_t(st.st_size) / RECORD_BYTES;
    if (counted < 0 && uint64_t(st.st_size) % RECORD_BYTES != 0) {
        close(fd);
        error = path + ": " + std::to_string(st.st_size) + " bytes, not a whole number of " +
                std::to_string(RECORD_BYTES) + "-byte records";
        return false;
    }
    file.count = counted < 0 ? whole : std::min<uint64_t>(whole, uint64_t(counted));
    file.unfinished = whole - file.count;
    if (file.count) {
        file.mapped = size_t(file.count * RECORD_BYTES);
        void* at = mmap(nullptr, file.mapped, PROT_READ, MAP_PRIVATE, fd, 0);
        if (at == MAP_FAILED) {
            close(fd);
            file.mapped = 0;
            error = path + ": cannot be mapped";
            return false;
        }
        file.bytes = static_cast<const uint8_t*>(at);
    }
    close(fd);
    return true;
}

// One thread's share of the check: the records of global numbers [begin, end).
struct CheckShare {
    std::vector<uint64_t> train, held_out;
    uint64_t invalid = 0, out_of_range = 0;
    std::string first_invalid;
};

void check_records(const Dataset& data, const std::vector<std::vector<char>>& held, int max_score, uint64_t begin,
                   uint64_t end, CheckShare& share) {
    size_t f = 0;
    DataRecord record;
    std::string why;
    for (uint64_t n = begin; n < end; ++n) {
        while (n >= data.files[f].first + data.files[f].count) ++f;
        const DataFile& file = data.files[f];
        const uint64_t local = n - file.first;
        if (!unpack_record(file.bytes + local * RECORD_BYTES, record, why)) {
            if (!share.invalid++) share.first_invalid = file.path + ": record " + std::to_string(local) + ": " + why;
            continue;
        }
        if (record.score > max_score || record.score < -max_score) {
            ++share.out_of_range;
            continue;
        }
        (held[f][local / HOLDOUT_BLOCK] ? share.held_out : share.train).push_back(n);
    }
}

}  // namespace

bool block_held_out(uint64_t seed, const std::string& name, uint64_t block, double fraction) {
    return block_draw(seed, name_hash(name), block) < fraction;
}

bool list_data_files(const std::vector<std::string>& paths, std::vector<std::string>& files, std::string& error) {
    namespace fs = std::filesystem;
    files.clear();
    for (const std::string& path : paths) {
        std::error_code code;
        if (fs::is_directory(path, code)) {
            std::vector<std::string> inside;
            for (const fs::directory_entry& e : fs::directory_iterator(path, code))
                if (e.is_regular_file() && e.path().extension() == ".bin") inside.push_back(e.path().string());
            std::sort(inside.begin(), inside.end());
            if (inside.empty()) {
                error = path + ": a folder with no .bin file";
                return false;
            }
            files.insert(files.end(), inside.begin(), inside.end());
        } else if (fs::is_regular_file(path, code)) {
            files.push_back(path);
        } else {
            error = path + ": no such file or folder";
            return false;
        }
    }
    if (files.empty()) error = "no data file given";
    return !files.empty();
}

bool open_dataset(const std::vector<std::string>& paths, const DataOptions& options, Dataset& data,
                  std::string& error) {
    close_dataset(data);
    std::vector<std::string> names;
    if (!list_data_files(paths, names, error)) return false;
    for (const std::string& name : names) {
        DataFile file;
        if (!map_file(name, file, error)) {
            close_dataset(data);
            return false;
        }
        file.first = data.records;
        data.records += file.count;
        data.files.push_back(file);
    }
    // The held-out blocks, file by file; the lowest draw of all stands in
    // when none falls below the fraction.
    std::vector<std::vector<char>> held(data.files.size());
    size_t any = 0, blocks = 0, low_file = 0;
    uint64_t low_block = 0;
    double low = 2;
    for (size_t f = 0; f < data.files.size(); ++f) {
        const uint64_t count = (data.files[f].count + HOLDOUT_BLOCK - 1) / HOLDOUT_BLOCK;
        const uint64_t hash = name_hash(base_name(data.files[f].path));
        held[f].assign(count, 0);
        for (uint64_t b = 0; b < count; ++b) {
            const double draw = block_draw(options.seed, hash, b);
            held[f][b] = draw < options.held_out;
            any += held[f][b];
            if (draw < low) low = draw, low_file = f, low_block = b;
        }
        blocks += count;
    }
    if (!any && options.held_out > 0 && blocks > 1) held[low_file][low_block] = 1;

    const int threads = std::max(1, options.threads);
    std::vector<CheckShare> shares(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            check_records(data, held, options.max_score, data.records * t / threads,
                          data.records * (t + 1) / threads, shares[t]);
        });
    for (std::thread& w : workers) w.join();
    for (CheckShare& s : shares) {
        data.train_set.insert(data.train_set.end(), s.train.begin(), s.train.end());
        data.held_out.insert(data.held_out.end(), s.held_out.begin(), s.held_out.end());
        if (!data.invalid && s.invalid) data.first_invalid = s.first_invalid;
        data.invalid += s.invalid;
        data.out_of_range += s.out_of_range;
    }
    data.train = data.train_set;
    if (data.train_set.empty()) {
        error = "no record to train on (" + std::to_string(data.records) + " records, " +
                std::to_string(data.invalid) + " invalid, " + std::to_string(data.out_of_range) +
                " out of range, " + std::to_string(data.held_out.size()) + " held out)";
        close_dataset(data);
        return false;
    }
    return true;
}

void close_dataset(Dataset& data) {
    for (DataFile& f : data.files)
        if (f.bytes) munmap(const_cast<uint8_t*>(f.bytes), f.mapped);
    data = Dataset();
}

const uint8_t* record_bytes(const Dataset& data, uint64_t number) {
    // Few files: a binary search over their first numbers.
    size_t lo = 0, hi = data.files.size();
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        (data.files[mid].first <= number ? lo : hi) = mid;
    }
    const DataFile& f = data.files[lo];
    return f.bytes + (number - f.first) * RECORD_BYTES;
}

void shuffle_epoch(Dataset& data, uint64_t seed, int epoch) {
    data.train = data.train_set;
    std::mt19937_64 rng(mix(seed * 0x100000001B3ull + uint64_t(epoch)));
    for (size_t i = data.train.size(); i > 1; --i) {
        // Lemire's multiply-shift: a draw in [0, i) without a division.
        const size_t j = size_t((unsigned __int128)rng() * i >> 64);
        std::swap(data.train[i - 1], data.train[j]);
    }
}
