// The engine object: all state of the engine in one record.
#pragma once

#include <iostream>

#include "eval/eval.h"
#include "hash/hash.h"
#include "movegen/movegen.h"
#include "position/position.h"
#include "search/search.h"

struct EngineContext {
    Position position;
    MoveStorage storage;
    MoveTable move_lists;
    ZobristKeys keys;
    HashTable hash;
    SearchClock clock;
    PvTable pv;
    HistoryTable history;
    KillerTable killers;
    EvalParams eval_params;
    // Where every output line goes; std::cout for the program, a string stream in tests.
    std::ostream* out;
};

// Builds the context in start-up order. hash_bits sizes the transposition table;
// load_eval reads the parameter file (the program does, unit tests do not).
// Returns false when the table cannot be sized; the program then exits with 1.
bool engine_init(EngineContext& ctx, int hash_bits, bool load_eval, std::ostream& out = std::cout);
void engine_release(EngineContext& ctx);
