#!/usr/bin/env bash
# The everyday test lane: the Release build, every Linux unit and end-to-end
# test through CTest, and the two bench signatures, in a few minutes on all
# the machine's cores. No Windows build, wine, sanitizers, fuzzers or games:
# tools/test.sh, what CI runs, does those too, and is the one to pass before
# a change lands.
# Usage: bash tools/quick-test.sh [build directory, default: build]
# JOBS sets the parallel builds and tests (default: every core).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
jobs="${JOBS:-$(nproc)}"
start=$(date +%s)

# What the Linux tests need beyond g++, CMake and GoogleTest: corvane-strong's
# tablebase prober (its tests are left out without it) and python3 for the
# SPSA driver's test. Installed only when missing.
bash "$root/tools/install-test-packages.sh"

# A folder the full run configured keeps its settings in CMake's cache; the
# instrumented builds live in folders of their own and stay off here.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_SANITIZE=OFF -DCORVANE_TSAN=OFF \
  -DCORVANE_FUZZ=OFF
cmake --build "$build" -j"$jobs"
# Tests never read the terminal: their standard input is closed off.
(cd "$build" && ctest --output-on-failure -j"$jobs" -LE windows </dev/null)

# The searches' fingerprints: a change meant to keep a search must keep its
# count (tools/test.sh says what to do when one changes on purpose).
check_bench() {  # name, recorded file, command...
  local expected actual
  expected=$(tr -d '[:space:]' <"$2")
  actual=$("${@:3}" </dev/null | sed -n 's/^Bench: //p')
  if [ "$actual" != "$expected" ]; then
    echo "$1's bench gives '${actual}', $2 records '${expected}'."
    exit 1
  fi
  echo "$1 Bench: $actual (as recorded)"
}
check_bench corvane "$root/tools/bench-signature" "$build/tools/corvane-bench" 5
check_bench corvane-strong "$root/tools/bench-signature-strong" "$build/tools/corvane-strong-bench"

echo "Quick lane passed in $(($(date +%s) - start)) s (the full run: bash tools/test.sh)"
