// SPSA's input file is written from the code's tuned numbers, never by hand:
// the committed tools/tune/spsa-search.params is exactly what
// corvane-spsa-params prints from SP_TUNED, and names every tuned number.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support.h"

TEST(StrongSpsaParams, TheCommittedFileIsWhatTheToolWritesFromTheCode) {
    const RunResult r = run_program(CORVANE_SPSA_PARAMS_BINARY, {}, "");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, read_file(std::string(CORVANE_SOURCE_DIR) + "/tools/tune/spsa-search.params"))
        << "run: corvane-spsa-params > tools/tune/spsa-search.params";
    // One line per tuned number, each with its playing value, inside its range.
    int lines = 0;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name;
        double start = 0, low = 0, high = 0, c_end = 0, r_end = 0;
        ASSERT_TRUE(words >> name >> start >> low >> high >> c_end >> r_end) << line;
        EXPECT_EQ(name.rfind("SP_", 0), 0u) << line;
        EXPECT_LE(low, start) << line;
        EXPECT_LE(start, high) << line;
        EXPECT_GT(c_end, 0) << line;
        ++lines;
    }
    EXPECT_EQ(lines, 18);
}
