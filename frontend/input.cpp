// Standard input, read through the engine's own line buffer.
//
// The command loop and the search's poll share this one buffer: a line the
// poll has partly read is completed by the next read, and characters already
// buffered count as pending input without asking the system. Never mix this
// with std::cin, whose buffer the poll could not see.
#include <cerrno>
#include <string>

#include "frontend/uci.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

std::string buffer;           // characters read but not yet handed out
size_t buffer_start = 0;      // first unread character of buffer
bool input_ended = false;     // the end of input (or a read error) was seen

#ifdef _WIN32
bool input_initialised = false;
bool input_is_pipe = false;
HANDLE input_handle = nullptr;
#endif

bool buffer_has_data() { return buffer_start < buffer.size(); }

// Appends what one read returns; false (and remembers it) at the end of input.
bool fill_buffer() {
    if (input_ended) return false;
    char chunk[4096];
    for (;;) {
#ifdef _WIN32
        int got = _read(0, chunk, sizeof chunk);
#else
        ssize_t got = read(0, chunk, sizeof chunk);
#endif
        if (got > 0) {
            if (buffer_start > 0) {
                buffer.erase(0, buffer_start);
                buffer_start = 0;
            }
            buffer.append(chunk, size_t(got));
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        input_ended = true;
        return false;
    }
}

std::string take(size_t end, size_t next) {
    std::string line = buffer.substr(buffer_start, end - buffer_start);
    buffer_start = next;
    if (buffer_start >= buffer.size()) {
        buffer.clear();
        buffer_start = 0;
    }
    // A GUI on another system may end lines with a carriage return too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

#ifdef _WIN32
// Windows: a console reports input events, a pipe the bytes it holds.
bool system_input_waiting() {
    if (!input_initialised) {
        input_initialised = true;
        input_handle = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        input_is_pipe = !GetConsoleMode(input_handle, &mode);
        if (!input_is_pipe) {
            // Window and mouse events would otherwise look like typed input.
            SetConsoleMode(input_handle, mode & ~DWORD(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
            FlushConsoleInputBuffer(input_handle);
        }
    }
    if (input_is_pipe) {
        DWORD available = 0;
        // A failing peek (a closed pipe) counts as pending: the read then
        // meets the end of input and remembers it.
        if (!PeekNamedPipe(input_handle, nullptr, 0, nullptr, &available, nullptr)) return true;
        return available > 0;
    }
    DWORD events = 0;
    GetNumberOfConsoleInputEvents(input_handle, &events);
    // One event is the key release of the line just entered: more than one.
    return events > 1;
}
#else
bool system_input_waiting() {
    pollfd fd{};
    fd.fd = 0;
    fd.events = POLLIN;
    int ready = poll(&fd, 1, 0);
    // A hang-up or an error is reported as readable: the read that follows
    // then meets the end of input and remembers it.
    return ready > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
#endif

}  // namespace

bool read_line(std::string& line) {
    // Characters already searched for the line feed are not searched again, so
    // a line of any length arriving in small reads costs one pass.
    size_t searched = 0;
    for (;;) {
        size_t newline = buffer.find('\n', buffer_start + searched);
        if (newline != std::string::npos) {
            line = take(newline, newline + 1);
            return true;
        }
        searched = buffer.size() - buffer_start;
        if (!fill_buffer()) {
            // A last line without its line feed still counts.
            if (!buffer_has_data()) return false;
            line = take(buffer.size(), buffer.size());
            return true;
        }
    }
}

bool input_pending() {
    if (buffer_has_data()) return true;
    if (input_ended) return false;
    return system_input_waiting();
}

bool stop_requested() {
    if (!input_pending()) return false;
    std::string line;
    // Any other line is dropped: during a search only "stop" is obeyed.
    if (!read_line(line)) return false;
    return line == "stop";
}
