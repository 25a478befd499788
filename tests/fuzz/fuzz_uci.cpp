// libFuzzer target: the input is a UCI session, one command per line, each
// carried out by handle_line on one engine context that lives for the whole
// process (hash table of 2^12 entries, output into a string that is emptied
// after every line).
//
// What the harness changes, so that one input stays bounded and the process
// keeps running:
// - "quit" lines are skipped: the handler would answer with an exit status.
// - "setoption name hash value N" with N outside 1..16 is skipped: 0 and
//   anything above 31 end the engine by design, and large tables would exceed
//   the fuzzer's memory limit. Other setoption lines go through unchanged.
// - every "go" line loses its "infinite" words and "depth X" pairs and gets
//   "depth N" appended, N from 0 to 3: the line's own depth when it is in that
//   range, otherwise a number taken from the line's bytes. Its clock words
//   (wtime, movetime, movestogo ...) stay, so the budget arithmetic and the
//   stop path are exercised as well. Depth 0 runs no iteration and takes the
//   fallback answer.
// - at most MAX_SEARCHES "go" lines per input are run; later ones are skipped
//   (each search is bounded, but thousands of them would stall the fuzzer).
// Between inputs the context goes back to the start position and, when a
// setoption line resized it, to the 2^12 table.
//
// With CORVANE_FUZZ_ECHO set in the environment, every command as carried out
// and the engine's answer are copied to standard error (for reading a
// reproducer's session).
//
// The lines are handed to handle_line directly, without a command loop, so
// the context has no stop check: a search ends by its depth or its clock and
// never reads standard input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "frontend/uci.h"

namespace {

constexpr int FUZZ_HASH_BITS = 12;
constexpr int MIN_FUZZ_HASH_BITS = 1;
constexpr int MAX_FUZZ_HASH_BITS = 16;
constexpr int MAX_GO_DEPTH = 3;
constexpr int MAX_SEARCHES = 8;

EngineContext* ctx = nullptr;
std::ostringstream* sink = nullptr;
bool echo = false;

void set_up() {
    echo = std::getenv("CORVANE_FUZZ_ECHO") != nullptr;
    sink = new std::ostringstream;
    ctx = new EngineContext();
    if (!engine_init(*ctx, FUZZ_HASH_BITS, false, *sink)) std::abort();
}

bool is_hash_setoption(const std::string& line) {
    return word_at(line, 1) == "setoption" && word_at(line, 2) == "name" &&
           word_at(line, 3) == "hash" && word_at(line, 4) == "value";
}

std::string bounded_go(const std::string& line) {
    std::string rewritten = "go";
    int own_depth = -1;
    const int words = word_count(line);
    for (int i = 2; i <= words; ++i) {
        const std::string w = word_at(line, i);
        if (w == "infinite") continue;
        if (w == "depth") {
            own_depth = parse_int(word_at(line, i + 1));
            ++i;
            continue;
        }
        rewritten += ' ';
        rewritten += w;
    }
    int depth = own_depth;
    if (depth < 0 || depth > MAX_GO_DEPTH) {
        unsigned sum = 0;
        for (unsigned char c : line) sum += c;
        depth = int(sum % (MAX_GO_DEPTH + 1));
    }
    return rewritten + " depth " + std::to_string(depth);
}

void run_line(const std::string& line, int& searches) {
    if (line == "quit") return;
    if (is_hash_setoption(line)) {
        const int bits = parse_int(word_at(line, 5));
        if (bits < MIN_FUZZ_HASH_BITS || bits > MAX_FUZZ_HASH_BITS) return;
    }
    std::string command = line;
    if (word_at(line, 1) == "go") {
        if (searches >= MAX_SEARCHES) return;
        ++searches;
        command = bounded_go(line);
    }
    // Every line left is one the engine must carry out and continue after.
    if (echo) std::cerr << "> " << command << std::endl;
    const int status = handle_line(*ctx, command);
    if (echo) std::cerr << sink->str();
    if (status != KEEP_RUNNING) __builtin_trap();
    sink->str("");
    sink->clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ctx == nullptr) set_up();
    const std::string input(reinterpret_cast<const char*>(data), size);
    int searches = 0;
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        // The engine's line reader drops a carriage return before the line feed.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        run_line(line, searches);
        start = end + 1;
    }

    if (ctx->hash.mask != (uint32_t(1) << FUZZ_HASH_BITS) - 1 &&
        !hash_allocate(ctx->hash, FUZZ_HASH_BITS, *sink))
        std::abort();
    if (handle_line(*ctx, "position startpos") != KEEP_RUNNING) __builtin_trap();
    sink->str("");
    sink->clear();
    return 0;
}
