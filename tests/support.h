// Shared helpers for the tests: a small engine context and a pipe to the real binary.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "position/engine.h"

// A context with a small hash table, writing its output into `out`.
struct TestEngine {
    std::unique_ptr<EngineContext> ctx;
    std::ostringstream out;
    explicit TestEngine(int hash_bits = 10);
    ~TestEngine();
    EngineContext& operator*() { return *ctx; }
    EngineContext* operator->() { return ctx.get(); }
    std::string take_output();  // returns and clears what was written so far
};

// Result of running a program with some standard input.
struct RunResult {
    std::string out;   // standard output
    int status = -1;   // exit status, or -1 when killed by a signal
};

// Runs program (with args) in working directory dir (empty: current), feeds it
// input and closes its standard input, waits at most timeout_s seconds.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const std::string& dir = "", int timeout_s = 60);
// Runs the engine binary with the given input.
RunResult run_engine(const std::string& input, const std::string& dir = "", int timeout_s = 60);
std::vector<std::string> split_lines(const std::string& text);
