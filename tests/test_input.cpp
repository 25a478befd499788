// The input line buffer and the non-blocking poll, each test on a pipe of its
// own read through a fresh buffer; and the text services every reader of
// lines uses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "frontend/uci.h"

namespace {

// The read end of a pipe behind its own InputBuffer; the test writes the other end.
struct PipeInput {
    int fds[2] = {-1, -1};
    InputBuffer input;
    PipeInput() {
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        input.fd = fds[0];
    }
    ~PipeInput() {
        close_writer();
        close(fds[0]);
    }
    void write_text(const std::string& text) {
        ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    }
    void close_writer() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
};

TEST(Input, NothingWaitingIsNotPendingAndReadsNothing) {
    PipeInput in;
    EXPECT_FALSE(input_pending(in.input));
    EXPECT_FALSE(stop_requested(in.input));
}

TEST(Input, StopBeforeACarriageReturnIsStop) {
    PipeInput in;
    in.write_text("stop\r\n");
    EXPECT_TRUE(input_pending(in.input));
    EXPECT_TRUE(stop_requested(in.input));
    EXPECT_FALSE(input_pending(in.input));
}

TEST(Input, OtherLinesAreDroppedOnePerPoll) {
    // The second line is already in the buffer after the first poll's read
    // and counts as pending without asking the system.
    PipeInput in;
    in.write_text("isready\nstop \nquit\n");
    EXPECT_FALSE(stop_requested(in.input));
    EXPECT_TRUE(input_pending(in.input));
    EXPECT_FALSE(stop_requested(in.input));  // "stop " is not "stop"
    std::string line;
    ASSERT_TRUE(read_line(in.input, line));
    EXPECT_EQ(line, "quit");
    EXPECT_FALSE(input_pending(in.input));
}

TEST(Input, PollOnAPartLineWaitsForTheRest) {
    PipeInput in;
    in.write_text("sto");
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        in.write_text("p\n");
    });
    EXPECT_TRUE(stop_requested(in.input));
    rest.join();
}

TEST(Input, OnlyTheLineFeedAndOneCarriageReturnAreRemoved) {
    PipeInput in;
    in.write_text("position startpos\r\r\n\n go \n");
    std::string line;
    ASSERT_TRUE(read_line(in.input, line));
    EXPECT_EQ(line, "position startpos\r");
    ASSERT_TRUE(read_line(in.input, line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(read_line(in.input, line));
    EXPECT_EQ(line, " go ");
}

TEST(Input, LastLineWithoutLineFeedThenTheEndIsRemembered) {
    PipeInput in;
    in.write_text("uci\r");
    in.close_writer();
    std::string line;
    ASSERT_TRUE(read_line(in.input, line));
    EXPECT_EQ(line, "uci");
    EXPECT_FALSE(read_line(in.input, line));
    EXPECT_FALSE(input_pending(in.input));
    EXPECT_FALSE(stop_requested(in.input));
    EXPECT_FALSE(read_line(in.input, line));
}

TEST(TextServices, Words) {
    struct Case { const char* line; int n; const char* word; };
    const Case cases[] = {
        {"go wtime 100", 1, "go"},     {"go wtime 100", 3, "100"}, {"go wtime 100", 4, ""},
        {"go   wtime", 2, "wtime"},    {" go", 1, ""},             {" go", 2, "go"},
        {"a\tb c", 1, "a\tb"},         {"", 1, ""},                {"isready ", 1, "isready"},
        {"isready ", 2, ""},           {"x", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(word_at(c.line, c.n), c.word) << '"' << c.line << "\" " << c.n;

    struct Count { const char* line; int count; };
    const Count counts[] = {{"", 1}, {"uci", 1}, {"go depth 5", 3}, {"go  depth   5  ", 3},
                            {" go", 2}, {"a\tb", 1}};
    for (const auto& c : counts) EXPECT_EQ(word_count(c.line), c.count) << '"' << c.line << '"';
}

TEST(TextServices, Numbers) {
    struct Case { const char* text; int32_t value; };
    const Case cases[] = {
        {"22", 22},           {"-1", -1},         {"+7", 7},           {"  \t 15", 15},
        {"12abc", 12},        {"3.9", 3},         {"x", 0},            {"", 0},
        {"-", 0},             {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
        {"2147483647", 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_int(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
