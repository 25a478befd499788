// Front end: the program's composition root (building and releasing the engine
// object), the UCI command loop with one handler per command, the search's
// poll of the console input (console/console.h), and the diagnostic report.
//
// The top layer: builds on search and, through it, on every other folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>

#include "console/console.h"
#include "search/search.h"

// ---- Composition root (the program entry, the tools and the tests) ----
// Builds the context in start-up order: storage, move lists, keys, the search
// tables, the default evaluation parameters, the board, then the hash table of
// 2^hash_bits entries and last, when load_eval, the parameter file, whose
// notice or error lines are therefore the first output. Sets the initial
// position. Returns false when the table cannot be had (the program then exits
// with 1). The context has no stop check until a command loop sets one.
bool engine_init(EngineContext& ctx, int hash_bits, bool load_eval, std::ostream& out = std::cout);
void engine_release(EngineContext& ctx);

// ---- Input ----
// The search's poll (StopCheck): takes the complete lines that are waiting, in
// order, up to the first that concerns the search ("stop", "quit"), and
// reports the end of input. "isready" is answered on out at once; other lines
// are dropped. Never reads past the line it reports, so what follows "stop" is
// left for the command loop. Without wait it never blocks (half a line stays
// buffered); with wait it reads until one of the three arrives.
InputEvent poll_search_input(InputBuffer& input, std::ostream& out, bool wait);

// ---- Command loop ----
// The limits of a "go" line for the side to move, and the search they ask for.
GoLimits go_limits(const EngineContext& ctx, const std::string& line);
int32_t go_command(EngineContext& ctx, const std::string& line);

// handle_line's answer when the program reads on; every other answer is the
// exit status to end with (0 and up), so this one is below them all.
constexpr int KEEP_RUNNING = -1;

void print_id(std::ostream& out);
// Carries out one input line; returns KEEP_RUNNING, or the exit status to end with.
int handle_line(EngineContext& ctx, const std::string& line);
// The loop of the program: reads lines until "quit" or the end of input, with
// the search polling the same input for "stop".
int command_loop(EngineContext& ctx, InputBuffer& input);

// ---- Diagnostic report ----
// The "info" command: a one-ply search of its own, then the position and the
// engine's tables for a person at the console.
void info_report(EngineContext& ctx);
