// corvane-strong's front end: the UCI command loop over the engine's input
// buffer. Options are matched without regard to case (strong/options.h);
// lines that arrive during a search are carried out after its answer, in
// order ("isready", "ponderhit", "stop" and "quit" act at once).
#pragma once

#include <ostream>

#include "console/console.h"
#include "strong/engine.h"

namespace strong {

void print_id(std::ostream& out);
int command_loop(Engine& engine, InputBuffer& input);

}  // namespace strong
