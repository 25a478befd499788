// corvane-strong's UCI options, declared once: the table that "uci" prints,
// "setoption" reads and the engine's making takes its defaults from.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "strong/engine.h"

namespace strong {

enum OptionType { OPTION_SPIN, OPTION_CHECK, OPTION_BUTTON, OPTION_STRING };

// One option. A spin takes a whole number from min to max, a check true or
// false (its number 1 or 0), a string any text; a value outside them is
// refused with a line naming `what` and the range, and changes nothing.
struct OptionSpec {
    const char* name;
    OptionType type;
    int64_t default_number;     // a spin's or check's default
    const char* default_text;   // a string's default
    int64_t min, max;           // a spin's range
    const char* what;           // what a spin's number counts, for the refusal
    bool announced;             // printed by "uci" (the With/Without switches are not)
    bool needs_tables;          // offered only by a build with the tablebase prober
    bool set_at_start;          // its default is set when the engine is made
    // What a change does, given the value read (and the name as typed).
    void (*apply)(Engine& engine, int64_t number, const std::string& text, std::ostream& out,
                  const std::string& typed_name);
};

const std::vector<OptionSpec>& option_table();
// The "option" lines of "uci", in the table's order (the tuned numbers of
// the tunable build before the tablebases' options).
void print_options(std::ostream& out);
// "setoption name <name> value <value>", the name matched without regard to
// case. Returns true when the change started the game afresh (Chess960).
bool set_option(Engine& engine, const std::string& name, const std::string& value, std::ostream& out);
// The defaults of the options that the engine's making sets.
void set_option_defaults(Engine& engine);

// A number of an option or a "go" word: digits with an optional sign only.
bool read_number(const std::string& text, int64_t& value);
std::string lower(std::string text);

}  // namespace strong
