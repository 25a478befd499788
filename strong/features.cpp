// The "With"/"Without" parser over the search's switches, and the switches
// of a proof search.
#include "strong/features.h"

namespace strong {

bool switch_features(Features& features, const std::string& names, bool on) {
    struct Named {
        const char* name;
        bool Features::*flag;
    };
    static const Named FEATURES[] = {
        {"aspiration", &Features::aspiration}, {"keep_table", &Features::keep_table},
        {"null_move", &Features::null_move},   {"reductions", &Features::reductions},
        {"pruning", &Features::pruning},       {"see", &Features::see},
        {"check_extension", &Features::check_extension}, {"heuristics", &Features::heuristics},
        {"continuation", &Features::continuation}, {"table_in_captures", &Features::table_in_captures},
        {"singular", &Features::singular}, {"capture_history", &Features::capture_history},
        {"iir", &Features::iir}, {"history_pruning", &Features::history_pruning},
        {"razoring", &Features::razoring}, {"probcut", &Features::probcut},
        {"table_eval", &Features::table_eval}, {"staged", &Features::staged},
        {"improving", &Features::improving}, {"history_reductions", &Features::history_reductions},
        {"correction", &Features::correction}, {"time_scaling", &Features::time_scaling},
        {"capture_reductions", &Features::capture_reductions},
        {"table_capture", &Features::table_capture},
        {"horizon_draws", &Features::horizon_draws}, {"nnue", &Features::nnue},
    };
    size_t start = 0;
    while (start <= names.size()) {
        size_t comma = names.find(',', start);
        if (comma == std::string::npos) comma = names.size();
        const std::string name = names.substr(start, comma - start);
        bool known = false;
        for (const Named& f : FEATURES)
            if (name == f.name) features.*f.flag = on, known = true;
        if (!known) return false;
        start = comma + 1;
    }
    return true;
}

Features proof_features(Features features) {
    features.null_move = features.reductions = features.pruning = false;
    features.see = features.keep_table = false;
    features.iir = features.history_pruning = features.razoring = features.probcut = false;
    features.table_eval = false;
    return features;
}

}  // namespace strong
