// libFuzzer target: the input bytes are an evaluation parameter file. They are
// written to a temporary file and read by parse_eval_file into a fresh
// EvalParams (defaults first, as the start-up does). When the file is adopted
// the static evaluation runs under the parsed parameters on the start position
// and on a few positions that reach the other terms (passed and unstoppable
// pawns, islands, outposts, open files, the bishop pair, a bare endgame), so
// that absurd values meet every sum they feed.
//
// An adopted file must also survive a round trip: the parsed parameters,
// written back by write_eval_file and read again, give exactly the same
// record; a difference stops the process with a trap.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "eval/eval.h"

namespace {

Position* pos = nullptr;
std::ostringstream* sink = nullptr;
std::string* file_name = nullptr;

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bq1rk1/pp3ppp/2n1p3/3pP3/1b1N4/2N5/PPP2PPP/R2QKB1R b KQ - 0 1",
    "8/5k2/8/1P6/8/8/6K1/8 w - - 0 1",
    "2r3k1/p4ppp/1p6/3N4/2P5/8/PP3PPP/3R2K1 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 b - - 0 1",
    "r3k2r/8/3B4/8/8/3b4/8/R3K2R w KQkq - 0 1",
};

// Every field a file can set and the derived tables built from them: all of
// the record up to the working fields, which belong to the last evaluation.
// Both records start value-initialised, so no byte compared is indeterminate.
bool same_params(const EvalParams& a, const EvalParams& b) {
    return std::memcmp(&a, &b, offsetof(EvalParams, revision)) == 0;
}

bool write_file(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(file_name->c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

void remove_file() {
    if (file_name) std::remove(file_name->c_str());
}

void set_up() {
    sink = new std::ostringstream;
    pos = new Position;
    init_position(*pos);
    char name[] = "/tmp/corvane-fuzz-params-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    file_name = new std::string(name);
    std::atexit(remove_file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (pos == nullptr) set_up();
    if (!write_file(data, size)) std::abort();

    static EvalParams params, again;
    params = EvalParams{};
    set_defaults(params);
    if (parse_eval_file(*file_name, params, *sink)) {
        std::ostringstream written;
        write_eval_file(params, written);
        const std::string text = written.str();
        if (!write_file(reinterpret_cast<const uint8_t*>(text.data()), text.size())) std::abort();
        again = EvalParams{};
        set_defaults(again);
        if (!parse_eval_file(*file_name, again, *sink) || !same_params(params, again))
            __builtin_trap();

        for (const char* fen : POSITIONS) {
            read_fen(*pos, fen, *sink);
            volatile int32_t score = evaluate(*pos, params);
            (void)score;
        }
    }
    sink->str("");
    sink->clear();
    return 0;
}
