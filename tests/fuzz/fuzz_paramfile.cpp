// libFuzzer target: the input bytes are an evaluation parameter file. They are
// written to a temporary file and read by parse_eval_file into a fresh
// EvalParams (defaults first, as the start-up does). When the file is adopted
// the parameters are put into the engine and the static evaluation runs on the
// start position and on a few positions that reach the other terms (passed
// and unstoppable pawns, islands, outposts, open files, the bishop pair, a
// bare endgame), so that absurd values meet every sum they feed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "position/engine.h"

namespace {

EngineContext* ctx = nullptr;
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

void remove_file() {
    if (file_name) std::remove(file_name->c_str());
}

void set_up() {
    sink = new std::ostringstream;
    ctx = new EngineContext();
    if (!engine_init(*ctx, 10, false, *sink)) std::abort();
    build_pawn_masks();
    char name[] = "/tmp/corvane-fuzz-params-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    file_name = new std::string(name);
    std::atexit(remove_file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ctx == nullptr) set_up();
    std::FILE* f = std::fopen(file_name->c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    EvalParams params{};
    params.set_defaults();
    if (parse_eval_file(*ctx, *file_name, params)) {
        ctx->eval_params = params;
        for (const char* fen : POSITIONS) {
            read_fen(*ctx, fen);
            volatile int32_t score = evaluate(*ctx);
            (void)score;
        }
        ctx->eval_params.set_defaults();
    }
    sink->str("");
    sink->clear();
    return 0;
}
