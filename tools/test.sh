#!/usr/bin/env bash
# Builds the engine, its tools and every test program, then runs all checks:
#   1. the Release build and every test (unit and end to end);
#   2. an address + undefined-behaviour sanitizer build of the same tests, the
#      perft tool and the bench tool;
#   3. each fuzzer for a bounded time from the seed corpus;
#   4. a few real games through xboard and polyglot against a Debian engine.
# Steps 3 and 4 install the Debian packages they need when they are missing.
# Usage: bash tools/test.sh [build directory, default: build]
# Set CORVANE_QUICK=1 to run only step 1.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
asan="${build}-asan"
fuzz_seconds="${CORVANE_FUZZ_SECONDS:-60}"

step() { printf '\n=== %s (%s)\n' "$1" "$(date +%T)"; }

step "Release build and tests"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j2
# Tests never read the terminal: their standard input is closed off.
(cd "$build" && ctest --output-on-failure -j2 </dev/null)

step "Bench signature"
# The node total of corvane-bench 5 is the search's fingerprint: a change meant
# to keep the search must keep it; one that alters the search records the new
# value in tools/bench-signature in the same commit and says why.
expected=$(tr -d '[:space:]' <"$root/tools/bench-signature")
actual=$("$build/tools/corvane-bench" 5 </dev/null | sed -n 's/^Bench: //p')
if [ "$actual" != "$expected" ]; then
  echo "Bench signature changed: corvane-bench 5 gives '${actual}', tools/bench-signature records '${expected}'."
  echo "If the search was meant to change, record the new value in tools/bench-signature and say why in the commit."
  exit 1
fi
echo "Bench: $actual (as recorded)"

if [ "${CORVANE_QUICK:-0}" = 1 ]; then exit 0; fi

step "Sanitizer build (address, undefined behaviour) and tests"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON
cmake --build "$asan" -j2
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$asan" && ctest --output-on-failure -j2 </dev/null)
perft_out=$("$asan/tools/corvane-perft" 4 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -" </dev/null)
echo "$perft_out"
grep -qx "Nodes searched: 4085603" <<<"$perft_out"
"$asan/tools/corvane-bench" 4 </dev/null

step "Fuzzers, ${fuzz_seconds} s each"
FUZZ_BUILD="${build}-fuzz" bash "$root/tests/fuzz/run.sh" "$fuzz_seconds"

step "Games through xboard and polyglot"
bash "$root/tests/games/game_test.sh" "$build/corvane" "$build/games"

step "All checks passed"
