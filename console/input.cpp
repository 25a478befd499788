// Standard input, read through the engine's own line buffer (InputBuffer).
#include <cerrno>
#include <string>

#include "console/console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

bool buffer_has_data(const InputBuffer& in) { return in.start < in.buffer.size(); }

#ifdef _WIN32
// The C run time's text mode would take a Ctrl-Z byte for the end of input,
// and after a carriage return at the end of what has arrived it reads on to
// see whether a line feed follows: a poll could wait there. Binary mode hands
// the bytes over as they are; take() drops the carriage return of a line end.
void use_binary_mode(InputBuffer& in) {
    if (in.binary) return;
    in.binary = true;
    _setmode(in.fd, _O_BINARY);
}
#else
// A descriptor left non-blocking by whoever started us answers "try again"
// when it is empty; that is no end of input, so wait for it to be readable.
void wait_readable(int fd) {
    pollfd p{};
    p.fd = fd;
    p.events = POLLIN;
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}
#endif

// Appends what one read returns. At the end of input (or a read error) it
// remembers that and returns false. When the descriptor has nothing for a
// non-blocking read, it waits with `block`, and returns false without it.
bool fill_buffer(InputBuffer& in, bool block) {
    if (in.ended) return false;
    char chunk[4096];
    for (;;) {
#ifdef _WIN32
        (void)block;  // only called when a read cannot wait, or may
        use_binary_mode(in);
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
#ifndef _WIN32
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!block) return false;
            wait_readable(in.fd);
            continue;
        }
#endif
        in.ended = true;
        return false;
    }
}

std::string take(InputBuffer& in, size_t end, size_t next) {
    std::string line = in.buffer.substr(in.start, end - in.start);
    in.start = next;
    in.scanned = 0;
    if (in.start >= in.buffer.size()) {
        in.buffer.clear();
        in.start = 0;
    }
    // A GUI on another system may end lines with a carriage return too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Takes the first complete line of the buffer, if there is one; after the end
// of input, a last line without its line feed counts as complete. Characters
// already searched for the line feed are not searched again, so a line of any
// length arriving in small reads costs one pass.
bool take_buffered_line(InputBuffer& in, std::string& line) {
    for (;;) {
        const size_t newline = in.buffer.find('\n', in.start + in.scanned);
        if (in.dropping) {
            // The rest of an over-long line goes, up to its line feed; the
            // line after it is read as usual.
            if (newline == std::string::npos) {
                in.buffer.clear();
                in.start = in.scanned = 0;
                return false;
            }
            in.start = newline + 1;
            in.scanned = 0;
            in.dropping = false;
            continue;
        }
        if (newline != std::string::npos && newline - in.start <= in.max_line) {
            line = take(in, newline, newline + 1);
            return true;
        }
        if (newline != std::string::npos || in.buffer.size() - in.start > in.max_line) {
            ++in.dropped;
            in.dropping = true;
            continue;
        }
        in.scanned = in.buffer.size() - in.start;
        if (in.ended && buffer_has_data(in)) {
            line = take(in, in.buffer.size(), in.buffer.size());
            return true;
        }
        return false;
    }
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
    for (;;) {
        if (take_buffered_line(in, line)) return true;
        if (in.ended) return false;
        fill_buffer(in, true);
    }
}

bool input_pending(InputBuffer& in) {
    if (buffer_has_data(in)) return true;
    if (in.ended) return false;
    return system_input_waiting(in);
}

bool poll_line(InputBuffer& in, std::string& line) {
    for (;;) {
        if (take_buffered_line(in, line)) return true;
        if (in.ended || !system_input_waiting(in)) return false;
        if (!fill_buffer(in, false) && !in.ended) return false;
    }
}
