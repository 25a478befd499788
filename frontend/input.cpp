// Standard input, read through the engine's own line buffer (InputBuffer).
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

bool buffer_has_data(const InputBuffer& in) { return in.start < in.buffer.size(); }

// Appends what one read returns; false (and remembers it) at the end of input.
bool fill_buffer(InputBuffer& in) {
    if (in.ended) return false;
    char chunk[4096];
    for (;;) {
#ifdef _WIN32
        int got = _read(in.fd, chunk, sizeof chunk);
#else
        ssize_t got = read(in.fd, chunk, sizeof chunk);
#endif
        if (got > 0) {
            if (in.start > 0) {
                in.buffer.erase(0, in.start);
                in.start = 0;
            }
            in.buffer.append(chunk, size_t(got));
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        in.ended = true;
        return false;
    }
}

std::string take(InputBuffer& in, size_t end, size_t next) {
    std::string line = in.buffer.substr(in.start, end - in.start);
    in.start = next;
    if (in.start >= in.buffer.size()) {
        in.buffer.clear();
        in.start = 0;
    }
    // A GUI on another system may end lines with a carriage return too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

#ifdef _WIN32
// Windows: a console reports input events, a pipe the bytes it holds.
bool system_input_waiting(InputBuffer& in) {
    if (!in.initialised) {
        in.initialised = true;
        in.handle = reinterpret_cast<void*>(_get_osfhandle(in.fd));
        DWORD mode = 0;
        in.is_pipe = !GetConsoleMode(in.handle, &mode);
        if (!in.is_pipe) {
            // Window and mouse events would otherwise look like typed input.
            SetConsoleMode(in.handle, mode & ~DWORD(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
            FlushConsoleInputBuffer(in.handle);
        }
    }
    if (in.is_pipe) {
        DWORD available = 0;
        // A failing peek (a closed pipe) counts as pending: the read then
        // meets the end of input and remembers it.
        if (!PeekNamedPipe(in.handle, nullptr, 0, nullptr, &available, nullptr)) return true;
        return available > 0;
    }
    DWORD events = 0;
    GetNumberOfConsoleInputEvents(in.handle, &events);
    // One event is the key release of the line just entered: more than one.
    return events > 1;
}
#else
bool system_input_waiting(InputBuffer& in) {
    pollfd fd{};
    fd.fd = in.fd;
    fd.events = POLLIN;
    int ready = poll(&fd, 1, 0);
    // A hang-up or an error is reported as readable: the read that follows
    // then meets the end of input and remembers it.
    return ready > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
#endif

}  // namespace

bool read_line(InputBuffer& in, std::string& line) {
    // Characters already searched for the line feed are not searched again, so
    // a line of any length arriving in small reads costs one pass.
    size_t searched = 0;
    for (;;) {
        size_t newline = in.buffer.find('\n', in.start + searched);
        if (newline != std::string::npos) {
            line = take(in, newline, newline + 1);
            return true;
        }
        searched = in.buffer.size() - in.start;
        if (!fill_buffer(in)) {
            // A last line without its line feed still counts.
            if (!buffer_has_data(in)) return false;
            line = take(in, in.buffer.size(), in.buffer.size());
            return true;
        }
    }
}

bool input_pending(InputBuffer& in) {
    if (buffer_has_data(in)) return true;
    if (in.ended) return false;
    return system_input_waiting(in);
}

bool stop_requested(InputBuffer& in) {
    if (!input_pending(in)) return false;
    std::string line;
    if (!read_line(in, line)) return false;
    return line == "stop";
}
