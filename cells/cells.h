// Parameter records as numbered cells: both evaluations' parameters are
// records of int32 cells, which a trace names by number and a tuner reads
// and writes back. Header only, shared by both programs' evaluations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A parameter record of int32 cells (EvalParams' tunable part, or
// corvane-strong's StrongEvalParams) numbers its cells by their offset, so
// that a trace can name a cell and the tuner can read it back.
template <typename Params>
inline int param_cell(const Params& params, const int32_t* cell) {
    return int((reinterpret_cast<const char*>(cell) - reinterpret_cast<const char*>(&params)) /
               ptrdiff_t(sizeof(int32_t)));
}
template <typename Params>
inline int32_t param_cell_value(const Params& params, int cell) {
    int32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(&params) + size_t(cell) * sizeof(int32_t), sizeof value);
    return value;
}
template <typename Params>
inline void set_param_cell(Params& params, int cell, int32_t value) {
    std::memcpy(reinterpret_cast<char*>(&params) + size_t(cell) * sizeof(int32_t), &value, sizeof value);
}
