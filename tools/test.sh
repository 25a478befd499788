#!/usr/bin/env bash
# Builds the engine, its tools and every test program, then runs all tests.
# Usage: bash tools/test.sh [build directory, default: build]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j2
# Tests never read the terminal: their standard input is closed off.
(cd "$build" && ctest --output-on-failure -j2 </dev/null)
