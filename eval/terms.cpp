// The parameters as one index space for fitting: every term is a cell of a
// key of PARAM_KEYS, numbered in the table's order, so that the file, the
// tuner's reports and its values all follow the one table.
#include <string>
#include <vector>

#include "eval/eval.h"

namespace {

struct TermSpace {
    std::vector<int> key_of_term;    // index into PARAM_KEYS
    std::vector<int> place_of_term;  // cell of that key
    int first_term[PARAM_KEY_COUNT]; // of each key's cells, its partner's when tied; -1: none
    int term_of_cell[PARAM_CELLS];   // -1: no term
};

int key_index(const char* key) {
    for (int k = 0; k < PARAM_KEY_COUNT; ++k)
        if (std::string(PARAM_KEYS[k].key) == key) return k;
    return -1;
}

TermSpace build_term_space() {
    TermSpace space;
    for (int& term : space.term_of_cell) term = -1;
    for (int& term : space.first_term) term = -1;
    EvalParams layout{};
    // The linear keys first, so that a tied key finds its partner's terms
    // wherever the table lists it.
    for (int k = 0; k < PARAM_KEY_COUNT; ++k) {
        const ParamKey& key = PARAM_KEYS[k];
        if (key.fit != FIT_LINEAR) continue;
        const int32_t* cells = param_cells(layout, key);
        space.first_term[k] = int(space.key_of_term.size());
        for (int i = 0; i < key.count; ++i) {
            space.term_of_cell[param_cell(layout, cells + i)] = int(space.key_of_term.size());
            space.key_of_term.push_back(k);
            space.place_of_term.push_back(i);
        }
    }
    for (int k = 0; k < PARAM_KEY_COUNT; ++k) {
        const ParamKey& key = PARAM_KEYS[k];
        if (key.fit != FIT_TIED) continue;
        space.first_term[k] = space.first_term[key_index(key.tied_to)];
        const int32_t* cells = param_cells(layout, key);
        for (int i = 0; i < key.count; ++i)
            space.term_of_cell[param_cell(layout, cells + i)] = space.first_term[k] + i;
    }
    return space;
}

const TermSpace& term_space() {
    static const TermSpace space = build_term_space();
    return space;
}

}  // namespace

int term_count() { return int(term_space().key_of_term.size()); }

int term_of_cell(int cell) { return cell >= 0 && cell < PARAM_CELLS ? term_space().term_of_cell[cell] : -1; }

const ParamKey& term_key(int term) { return PARAM_KEYS[term_space().key_of_term[size_t(term)]]; }

int term_place(int term) { return term_space().place_of_term[size_t(term)]; }

std::string term_name(int term) {
    if (term < 0 || term >= term_count()) return "?";
    const ParamKey& key = term_key(term);
    std::string name = key.key;
    if (!name.empty() && name.back() == ' ') name.pop_back();
    const int place = term_place(term);
    if (key.shape == PARAM_LIST) return name + "[" + std::to_string(place) + "]";
    if (key.shape != PARAM_TABLE) return name;
    // Square index 0 is h1: file index 0 is the h-file.
    return name + " " + char('h' - place % 8) + char('1' + place / 8);
}

void params_to_terms(const EvalParams& params, int32_t* values) {
    for (int t = 0; t < term_count(); ++t) values[t] = param_cells(params, term_key(t))[term_place(t)];
}

void terms_to_params(const int32_t* values, EvalParams& params) {
    for (int k = 0; k < PARAM_KEY_COUNT; ++k) {
        const int first = term_space().first_term[k];
        if (first < 0) continue;
        int32_t* cells = PARAM_KEYS[k].cells(params);
        for (int i = 0; i < PARAM_KEYS[k].count; ++i) cells[i] = values[first + i];
    }
    build_derived_tables(params);
}
