// corvane-strong: start-up, then the command loop until "quit" or the end of
// input; "corvane-strong bench [DEPTH] [PARTS]" runs the bench instead and
// exits, and "--help" says what the program is. A GUI starts it without
// arguments, so any other argument is a person's mistake: it gets the usage
// on standard error, never a silent engine waiting for UCI.
#include <cstring>
#include <iostream>
#include <memory>

#include "strong/bench.h"
#include "strong/engine.h"
#include "strong/report.h"
#include "strong/uci.h"

using namespace strong;

namespace {

void print_usage(std::ostream& out) {
    out << "corvane-strong: the Corvane chess engine to play and analyse with.\n"
           "It has no window of its own: it speaks UCI on standard input and output.\n"
           "Add it to a chess GUI (xboard, PyChess, Scid, ...) as a UCI engine, or\n"
           "type UCI commands at it: uci, position startpos, go depth 12, quit.\n"
           "\n"
           "Usage:\n"
           "  corvane-strong                        the engine, reading UCI commands\n"
           "  corvane-strong bench [DEPTH] [PARTS]  the bench positions searched to DEPTH\n"
           "                                        (default "
        << BENCH_DEPTH
        << "), ending in Bench: N\n"
           "  corvane-strong --help, -h             this text\n"
           "\n"
           "\"bench [DEPTH]\" typed at the engine runs the same bench. Options,\n"
           "commands and the rest: README.md and docs/ in the source tree.\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "bench") == 0)
        return bench_command(argc > 2 ? argv[2] : nullptr, argc > 3 ? argv[3] : nullptr, "corvane-strong bench",
                                    std::cout);
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage(std::cout);
        return 0;
    }
    if (argc > 1) {
        std::cerr << "corvane-strong: unknown argument '" << argv[1] << "'\n\n";
        print_usage(std::cerr);
        return 2;
    }
    // Tens of megabytes of tables: on the heap, not the stack.
    auto ctx = std::make_unique<Engine>();
    if (!engine_init(*ctx, DEFAULT_HASH_MB, std::cout)) return 1;
    ctx->io.reporter = info_writer(std::cout);
    InputBuffer input;
    const int status = command_loop(*ctx, input);
    engine_release(*ctx);
    return status;
}
