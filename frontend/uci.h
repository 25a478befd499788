// Front end: the program's composition root (building and releasing the engine
// object), the UCI command loop with one handler per command, the input line
// buffer with its non-blocking poll, and the diagnostic report.
//
// The top layer: builds on search and, through it, on every other folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>

#include "search/search.h"
#include "search/strong.h"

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
// Standard input (or any descriptor) read through the engine's own line
// buffer, shared by the command loop and the search's poll: a line the poll
// has partly read is completed by the next read, and characters already
// buffered count as pending input without asking the system. Never mix it with
// std::cin, whose buffer the poll could not see.
struct InputBuffer {
    int fd = 0;               // the descriptor read
    std::string buffer;       // characters read but not yet handed out
    size_t start = 0;         // first unread character of buffer
    size_t scanned = 0;       // characters from start known to hold no line feed
    bool ended = false;       // the end of input (or a read error) was seen
#ifdef _WIN32
    bool binary = false;      // the descriptor was switched to binary mode
    bool initialised = false; // console or pipe decided (on the first poll)
    bool is_pipe = false;     // not a console: a pipe, a file or a device
    void* handle = nullptr;   // the system handle of fd
#endif
};
// Blocking read of one line without its line feed (and a trailing carriage
// return); false at the end of input once nothing is left. A descriptor that
// is non-blocking is waited on, not taken for ended.
bool read_line(InputBuffer& input, std::string& line);
// Takes the next complete line without ever blocking: false when none has
// arrived whole (half a line stays buffered) or the input has ended.
bool poll_line(InputBuffer& input, std::string& line);
// True when a read would not block: buffered characters, or bytes or the end
// of input at the system.
bool input_pending(InputBuffer& input);
// The search's poll (StopCheck): takes the complete lines that are waiting, in
// order, up to the first that concerns the search ("stop", "quit"), and
// reports the end of input. "isready" is answered on out at once; other lines
// are dropped. Never reads past the line it reports, so what follows "stop" is
// left for the command loop. Without wait it never blocks (half a line stays
// buffered); with wait it reads until one of the three arrives.
InputEvent poll_search_input(InputBuffer& input, std::ostream& out, bool wait);

// ---- Command loop ----
// handle_line's answer when the program reads on; every other answer is the
// exit status to end with (0 and up), so this one is below them all.
constexpr int KEEP_RUNNING = -1;

void print_id(std::ostream& out);
// Carries out one input line; returns KEEP_RUNNING, or the exit status to end with.
int handle_line(EngineContext& ctx, const std::string& line);
// The loop of the program: reads lines until "quit" or the end of input, with
// the search polling the same input for "stop".
int command_loop(EngineContext& ctx, InputBuffer& input);

// ---- corvane-strong ----
// The second program's start-up (the same board, tables and input as the
// engine's; its own search) and command loop. Options are matched without
// regard to case; lines that arrive during a search are carried out after its
// answer, in order ("isready", "stop" and "quit" act at once).
constexpr uint32_t STRONG_DEFAULT_HASH_MB = 64;
// Measured: on a loaded machine, one move under xboard and polyglot took
// 58 ms more than the search was allowed (a 1 s + 0.01 s game).
constexpr int32_t STRONG_DEFAULT_MOVE_OVERHEAD_MS = 60;
// After a second, a GUI's user waits and wants to see the search at work.
constexpr uint32_t STRONG_PROGRESS_AFTER_MS = 1000;
bool strong_init(StrongContext& ctx, uint32_t hash_mb, std::ostream& out = std::cout);
void strong_release(StrongContext& ctx);
void strong_print_id(std::ostream& out);
int strong_command_loop(StrongContext& ctx, InputBuffer& input);

// ---- Diagnostic report ----
// The "info" command: a one-ply search of its own, then the position and the
// engine's tables for a person at the console.
void info_report(EngineContext& ctx);
