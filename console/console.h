// The console input both programs read: standard input (or any descriptor)
// through the engine's own line buffer, with a poll that never blocks, for a
// search that must hear "stop" while it runs.
//
// Builds on nothing but the standard library and the system.
#pragma once

#include <cstddef>
#include <string>

// Standard input (or any descriptor) read through the engine's own line
// buffer, shared by the command loop and the search's poll: a line the poll
// has partly read is completed by the next read, and characters already
// buffered count as pending input without asking the system. Never mix it with
// std::cin, whose buffer the poll could not see.
// The longest line kept, far past any command (20 million plies of moves):
// the characters of a longer one are dropped as they arrive, up to and with
// its line feed, so that no input can exhaust the memory.
constexpr size_t INPUT_MAX_LINE = size_t(64) << 20;

struct InputBuffer {
    int fd = 0;               // the descriptor read
    size_t max_line = INPUT_MAX_LINE;
    bool dropping = false;    // inside a line longer than max_line
    unsigned long dropped = 0;  // such lines met so far (whole or, at the end of input, cut)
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
// return); false at the end of input once nothing is left. A line longer
// than max_line is never handed out: `dropped` counts it. A descriptor that
// is non-blocking is waited on, not taken for ended.
bool read_line(InputBuffer& input, std::string& line);
// Takes the next complete line without ever blocking: false when none has
// arrived whole (half a line stays buffered) or the input has ended.
bool poll_line(InputBuffer& input, std::string& line);
// True when a read would not block: buffered characters, or bytes or the end
// of input at the system.
bool input_pending(InputBuffer& input);
