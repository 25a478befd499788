// The input line buffer and the non-blocking poll, on a pipe put in place of
// standard input. The buffer lives for the whole process, so the steps run in
// order in one test, the end of input last.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "frontend/uci.h"

namespace {

struct PipeAsStdin {
    int fds[2] = {-1, -1};
    int saved = -1;
    PipeAsStdin() {
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        saved = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
    }
    ~PipeAsStdin() {
        if (fds[1] >= 0) close(fds[1]);
        dup2(saved, 0);
        close(saved);
    }
    void write_text(const std::string& text) {
        ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    }
    void close_writer() {
        close(fds[1]);
        fds[1] = -1;
    }
};

TEST(Input, LinesPollingAndEndOfInput) {
    PipeAsStdin in;
    std::string line;

    // Nothing waiting: no pending input and nothing read.
    EXPECT_FALSE(input_pending());
    EXPECT_FALSE(stop_requested());

    // "stop" with a carriage return before the line feed.
    in.write_text("stop\r\n");
    EXPECT_TRUE(input_pending());
    EXPECT_TRUE(stop_requested());
    EXPECT_FALSE(input_pending());

    // Other lines are consumed and dropped, one per call; the second line is
    // already in the engine's buffer and counts as pending.
    in.write_text("isready\nstop \nquit\n");
    EXPECT_FALSE(stop_requested());
    EXPECT_TRUE(input_pending());
    EXPECT_FALSE(stop_requested());  // "stop " is not "stop"
    ASSERT_TRUE(read_line(line));
    EXPECT_EQ(line, "quit");
    EXPECT_FALSE(input_pending());

    // Only part of a line has arrived: the read waits for the rest.
    in.write_text("sto");
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        in.write_text("p\n");
    });
    EXPECT_TRUE(stop_requested());
    rest.join();

    // Only the line feed and one trailing carriage return are removed.
    in.write_text("position startpos\r\r\n\n go \n");
    ASSERT_TRUE(read_line(line));
    EXPECT_EQ(line, "position startpos\r");
    ASSERT_TRUE(read_line(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(read_line(line));
    EXPECT_EQ(line, " go ");

    // A last line without its line feed is still a line; then the end of
    // input is reported, and remembered: never pending again.
    in.write_text("uci\r");
    in.close_writer();
    ASSERT_TRUE(read_line(line));
    EXPECT_EQ(line, "uci");
    EXPECT_FALSE(read_line(line));
    EXPECT_FALSE(input_pending());
    EXPECT_FALSE(stop_requested());
    EXPECT_FALSE(read_line(line));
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
