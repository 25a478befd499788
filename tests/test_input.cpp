// The input line buffer and the non-blocking poll, each test on a pipe of its
// own read through a fresh buffer; and the text services every reader of
// lines uses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frontend/uci.h"
#include "tests/support.h"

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

// The search's poll on a fresh pipe, with what it answered to "isready".
struct Poll {
    InputEvent event;
    std::string answered;
};
Poll poll_once(PipeInput& in, bool wait = false) {
    std::ostringstream out;
    const InputEvent event = poll_search_input(in.input, out, wait);
    return Poll{event, out.str()};
}

TEST(Input, NothingWaitingIsNotPendingAndReadsNothing) {
    PipeInput in;
    EXPECT_FALSE(input_pending(in.input));
    EXPECT_EQ(poll_once(in).event, INPUT_NONE);
}

TEST(Input, StopBeforeACarriageReturnIsStop) {
    PipeInput in;
    in.write_text("stop\r\n");
    EXPECT_TRUE(input_pending(in.input));
    EXPECT_EQ(poll_once(in).event, INPUT_STOP);
    EXPECT_FALSE(input_pending(in.input));
}

TEST(Input, ThePollAnswersIsreadyDropsOtherLinesAndReadsNothingPastStop) {
    PipeInput in;
    in.write_text("isready\nstop \nucinewgame\nisready\nstop\nposition startpos\ngo\n");
    const Poll p = poll_once(in);
    EXPECT_EQ(p.event, INPUT_STOP);  // "stop " is not "stop"
    EXPECT_EQ(p.answered, "readyok\nreadyok\n");
    // What came after "stop" is the command loop's, in order.
    std::string line;
    ASSERT_TRUE(read_line(in.input, line));
    EXPECT_EQ(line, "position startpos");
    ASSERT_TRUE(read_line(in.input, line));
    EXPECT_EQ(line, "go");
    EXPECT_FALSE(input_pending(in.input));
}

TEST(Input, QuitIsReportedAndLeavesTheRest) {
    PipeInput in;
    in.write_text("quit\nisready\n");
    const Poll p = poll_once(in);
    EXPECT_EQ(p.event, INPUT_QUIT);
    EXPECT_EQ(p.answered, "");
    EXPECT_TRUE(input_pending(in.input));
}

TEST(Input, APartLineWaitsInTheBufferWithoutBlocking) {
    PipeInput in;
    in.write_text("sto");
    EXPECT_EQ(poll_once(in).event, INPUT_NONE);
    EXPECT_EQ(poll_once(in).event, INPUT_NONE);
    in.write_text("p\n");
    EXPECT_EQ(poll_once(in).event, INPUT_STOP);
}

TEST(Input, AWaitingPollBlocksUntilTheSearchIsEnded) {
    PipeInput in;
    std::atomic<long> poller{0};
    Poll p{INPUT_NONE, ""};
    std::thread search([&] {
        poller = syscall(SYS_gettid);
        p = poll_once(in, true);
    });
    while (poller == 0) std::this_thread::yield();
    // Each piece is written once the poll has taken what came before and
    // waits again (or has returned, which the checks below refuse).
    long sleeps = -1;
    for (const char* text : {"isready\n", "go\nsto", "p\n"}) {
        sleeps = wait_until_asleep(poller, sleeps);
        in.write_text(text);
    }
    search.join();
    EXPECT_EQ(p.event, INPUT_STOP);
    EXPECT_EQ(p.answered, "readyok\n");
}

TEST(Input, TheEndOfInputAfterTheLastLines) {
    {
        // A last line without its line feed still counts once the input ends.
        PipeInput in;
        in.write_text("isready\nstop");
        in.close_writer();
        const Poll p = poll_once(in);
        EXPECT_EQ(p.event, INPUT_STOP);
        EXPECT_EQ(p.answered, "readyok\n");
        EXPECT_EQ(poll_once(in).event, INPUT_ENDED);
        EXPECT_EQ(poll_once(in, true).event, INPUT_ENDED);
    }
    {
        PipeInput in;
        in.write_text("uci\n");
        in.close_writer();
        EXPECT_EQ(poll_once(in).event, INPUT_ENDED);
    }
}

TEST(Input, ANonBlockingDescriptorIsWaitedOnNotTakenForEnded) {
    PipeInput in;
    fcntl(in.fds[0], F_SETFL, fcntl(in.fds[0], F_GETFL) | O_NONBLOCK);
    // Written once the read has found the descriptor empty and waits.
    const long reader = syscall(SYS_gettid);
    std::thread later([&] {
        EXPECT_GT(wait_until_asleep(reader), 0);
        in.write_text("uci\n");
    });
    std::string line;
    EXPECT_TRUE(read_line(in.input, line));
    later.join();
    EXPECT_EQ(line, "uci");
    EXPECT_EQ(poll_once(in).event, INPUT_NONE);  // "try again" is no end either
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
    EXPECT_EQ(poll_once(in).event, INPUT_ENDED);
    EXPECT_FALSE(read_line(in.input, line));
}

// A line longer than the buffer keeps is dropped whole, however it
// arrives, and counted; the lines around it are read as usual, and the
// buffer never holds much more than the longest line kept.
TEST(Input, ALineLongerThanTheLimitIsDroppedAndCountedAndTheNextIsRead) {
    struct Case {
        const char* what;
        std::vector<std::string> writes;  // in turn, each read before the next is written
        std::vector<std::string> lines;   // what read_line hands out, in order
        unsigned long dropped;
    } cases[] = {
        {"one long line between two", {"isready\n" + std::string(40, 'x') + "\nstop\n"}, {"isready", "stop"}, 1},
        {"exactly the limit is kept", {std::string(16, 'y') + "\n"}, {std::string(16, 'y')}, 0},
        {"one past the limit is not", {std::string(17, 'y') + "\n"}, {}, 1},
        {"a long line in small pieces", {"go\n" + std::string(10, 'a'), std::string(10, 'b'), std::string(10, 'c'), "d\nquit\n"},
         {"go", "quit"}, 1},
        {"two long lines in a row", {std::string(30, 'x') + "\n" + std::string(30, 'z') + "\nisready\n"}, {"isready"}, 2},
        {"a long last line cut by the end", {"isready\n" + std::string(50, 'x')}, {"isready"}, 1},
    };
    for (const Case& c : cases) {
        PipeInput p;
        p.input.max_line = 16;
        std::vector<std::string> got;
        for (const std::string& w : c.writes) {
            p.write_text(w);
            // Whatever is whole so far, without blocking.
            for (std::string line; poll_line(p.input, line);) got.push_back(line);
            EXPECT_LE(p.input.buffer.size() - p.input.start, p.input.max_line + 4096) << c.what;
        }
        p.close_writer();
        for (std::string line; read_line(p.input, line);) got.push_back(line);
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_EQ(p.input.dropped, c.dropped) << c.what;
    }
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
