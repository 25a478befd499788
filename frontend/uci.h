// The command loop, its text services, input polling and the diagnostic report.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct EngineContext;

// ---- Text services ----
// n-th word (from 1); words are separated by runs of spaces only.
std::string word_at(const std::string& line, int n);
int word_count(const std::string& line);
// All words of the line in order: element i - 1 is word_at(line, i).
std::vector<std::string> split_words(const std::string& line);
// Integer read as formatted stream input reads it; 0 when there is no number.
int32_t parse_int(const std::string& text);

// ---- Command loop ----
constexpr int CONTINUE = -1;

void print_id(std::ostream& out);
// Carries out one input line; returns CONTINUE, or the exit status to end with.
int handle_line(EngineContext& ctx, const std::string& line);
// The loop of the program: reads lines until "quit" or the end of input.
int command_loop(EngineContext& ctx);

// ---- Input (one buffer shared by the command loop and the search's poll) ----
// Blocking read of one line without its line feed (and a trailing carriage
// return); false at the end of input once nothing is left.
bool read_line(std::string& line);
// True when a read would not block: a line or buffered characters are waiting.
bool input_pending();
// Reads one waiting line, if any, and tells whether it was exactly "stop".
bool stop_requested();

// ---- Diagnostic report ----
void info_report(EngineContext& ctx);
