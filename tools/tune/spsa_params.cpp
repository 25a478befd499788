// corvane-spsa-params: writes tools/tune/spsa-search.params, SPSA's input,
// from the search's tuned numbers as the code states them (SP_TUNED in
// strong/search_params.h), so that the file never disagrees with the code.
//
//   corvane-spsa-params > tools/tune/spsa-search.params
#include <cstdio>
#include <iostream>
#include <string>

#include "strong/search_params.h"

namespace {

// The final learning rate of every number: above fishtest's usual 0.002,
// because runs here are a few thousand games where fishtest's are tens of
// thousands.
constexpr const char* R_END = "0.005";

std::string tenths(int32_t t) {
    return t % 10 == 0 ? std::to_string(t / 10) : std::to_string(t / 10) + "." + std::to_string(t % 10);
}

}  // namespace

int main() {
    std::cout << "# corvane-strong's search numbers for tools/tune/spsa.py, run on\n"
                 "# corvane-strong-tunable: NAME START MIN MAX C_END R_END.\n"
                 "# Written by corvane-spsa-params from SP_TUNED in strong/search_params.h\n"
                 "# (START the playing value, C_END its step); do not edit by hand.\n"
                 "# R_END 0.005, above fishtest's usual 0.002 because runs here are a few\n"
                 "# thousand games where fishtest's are tens of thousands: R scales how far\n"
                 "# theta moves, signal and noise alike (their ratio depends on the games alone).\n";
    for (const SpTunedNumber& n : sp_tuned_numbers()) {
        char line[160];
        std::snprintf(line, sizeof line, "%-23s %-5d %-5d %-5d %-5s %s", n.name, int(*n.value), int(n.min), int(n.max),
                      tenths(n.step_tenths).c_str(), R_END);
        std::cout << line << "\n";
    }
    return 0;
}
