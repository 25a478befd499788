#!/usr/bin/env bash
# Builds the engine, its tools and every test program, then runs all checks:
#   1. the Release builds for Linux and, cross-compiled, for Windows; every
#      test (unit and end to end), the end-to-end tests a second time against
#      the Windows programs under wine; the bench signatures (corvane and
#      corvane-strong) and perft counts of both builds;
#   2. an address + undefined-behaviour sanitizer build of the same tests, the
#      perft tool and the bench tool; a ThreadSanitizer build of
#      corvane-strong's tests (several search threads);
#   3. each fuzzer for a bounded time from the seed corpus;
#   4. a few real games of each program through xboard and polyglot against a
#      Debian engine, and of corvane-strong once more, pondering with three lines.
# Steps 1 (the tablebase prober, python3, the cross compilers, wine), 3 and 4 install
# the Debian packages they need when they are missing.
# Usage: bash tools/test.sh [build directory, default: build]
# CORVANE_QUICK=1 runs the everyday lane instead, tools/quick-test.sh (the
# Linux build and its tests alone).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
asan="${build}-asan"
fuzz_seconds="${CORVANE_FUZZ_SECONDS:-60}"
if [ "${CORVANE_QUICK:-0}" = 1 ]; then exec bash "$root/tools/quick-test.sh" "$build"; fi

step() { printf '\n=== %s (%s)\n' "$1" "$(date +%T)"; }

# corvane-strong's tablebase prober (Debian's Fathom library, linked) and
# python3 for the SPSA driver's test.
bash "$root/tools/install-test-packages.sh"

step "Windows builds (mingw-w64)"
bash "$root/tools/install-windows-tools.sh"
windows_build() {  # build directory, toolchain file
  cmake -S "$root" -B "$1" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" -DCMAKE_BUILD_TYPE=Release
  cmake --build "$1" -j2
  # Static: nothing beyond the DLLs every Windows has.
  local dlls program
  for program in corvane corvane-strong; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$1/$program.exe" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
    if [ "$dlls" != "KERNEL32.dll msvcrt.dll " ]; then
      echo "$1/$program.exe imports ${dlls}; only KERNEL32.dll and msvcrt.dll are allowed."
      exit 1
    fi
  done
}
win32="${build}-win32"
windows_build "$win32" mingw-i686.cmake
# The 32-bit engine is the one to test; a kernel without 32-bit support
# (ia32 emulation switched off) cannot run wine's 32-bit loader, and there the
# 64-bit Windows build stands in for it, said plainly.
if /usr/lib/wine/wine --version </dev/null >/dev/null 2>&1; then
  windows="$win32"
else
  echo "This kernel cannot run 32-bit programs: the Windows tests run the 64-bit Windows build under wine64."
  windows="${build}-win64"
  windows_build "$windows" mingw-x86_64.cmake
fi

step "Release build and tests (Linux, and the Windows engine under wine)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORVANE_WINDOWS_BUILD="$windows"
cmake --build "$build" -j2
# Tests never read the terminal: their standard input is closed off. The
# Windows run comes after the Linux one, not beside it: some end-to-end tests
# pace their input with sleeps, and an engine starting under wine on a busy
# machine can miss them.
(cd "$build" && ctest --output-on-failure -j2 -LE windows </dev/null)
(cd "$build" && ctest --output-on-failure -j2 -L windows </dev/null)

step "The two programs' floors"
# corvane-strong shares the board, move generation, keys and input with
# corvane and nothing else; read from the executables themselves, and from
# the sources' includes and CMake files.
bash "$root/tools/check-floors.sh" "$build"
bash "$root/tools/check-layout.sh" "$root"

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
# corvane-strong has its own search and so its own fingerprint.
strong_expected=$(tr -d '[:space:]' <"$root/tools/bench-signature-strong")
strong_actual=$("$build/tools/corvane-strong-bench" </dev/null | sed -n 's/^Bench: //p')
if [ "$strong_actual" != "$strong_expected" ]; then
  echo "corvane-strong's signature changed: corvane-strong-bench gives '${strong_actual}', tools/bench-signature-strong records '${strong_expected}'."
  echo "If its search was meant to change, record the new value in tools/bench-signature-strong and say why in the commit."
  exit 1
fi
echo "corvane-strong Bench: $strong_actual (as recorded)"
# The program's own "bench" is the same run, and ends in the line the test
# servers read.
engine_bench=$("$build/corvane-strong" bench </dev/null)
if [ "$(sed -n 's/^Bench: //p' <<<"$engine_bench")" != "$strong_expected" ] ||
   ! tail -n 1 <<<"$engine_bench" | grep -qx "$strong_expected nodes [0-9]* nps"; then
  echo "corvane-strong bench does not end in '$strong_expected nodes N nps':"
  echo "$engine_bench"
  exit 1
fi

step "make EXE=NAME, the test servers' build"
# OpenBench builds an engine with "make EXE=<name>" in the top directory and
# runs "<name> bench": the same binary and signature as the CMake build's.
make_dir=$(mktemp -d /tmp/corvane-make.XXXXXX)
make -C "$root" EXE="$make_dir/corvane-strong-make" BUILD_DIR="$make_dir/build" JOBS=2 >"$make_dir/make.log" 2>&1 ||
  { cat "$make_dir/make.log"; exit 1; }
make_bench=$("$make_dir/corvane-strong-make" bench </dev/null | sed -n 's/^Bench: //p')
if [ "$make_bench" != "$strong_expected" ]; then
  echo "The make build's bench gives '${make_bench}', tools/bench-signature-strong '${strong_expected}'."
  exit 1
fi
echo "make EXE=...: corvane-strong Bench: $make_bench"
rm -rf "$make_dir"

step "Windows build: bench signature and perft counts"
# The same search and move generator on both systems: the same node total,
# and the same perft counts as the Linux tool gives.
export WINEPREFIX="$windows/wine"
bash "$root/tools/wine.sh" start "$windows/corvane.exe"
trap 'bash "$root/tools/wine.sh" stop "$windows/corvane.exe"' EXIT
on_windows() { bash "$root/tools/wine.sh" run "$windows/tools/$1.exe" "${@:2}" </dev/null | tr -d '\r'; }
windows_bench=$(on_windows corvane-bench 5 | sed -n 's/^Bench: //p')
if [ "$windows_bench" != "$expected" ]; then
  echo "The Windows build's corvane-bench 5 gives '${windows_bench}', Linux and tools/bench-signature '${expected}'."
  exit 1
fi
echo "Bench: $windows_bench (Windows build, as recorded)"
windows_strong_bench=$(on_windows corvane-strong-bench | sed -n 's/^Bench: //p')
if [ "$windows_strong_bench" != "$strong_expected" ]; then
  echo "The Windows build's corvane-strong-bench gives '${windows_strong_bench}', Linux and tools/bench-signature-strong '${strong_expected}'."
  exit 1
fi
echo "corvane-strong Bench: $windows_strong_bench (Windows build, as recorded)"
while read -r depth fen; do
  linux_nodes=$("$build/tools/corvane-perft" "$depth" "$fen" </dev/null | grep '^Nodes searched')
  windows_nodes=$(on_windows corvane-perft "$depth" "$fen" | grep '^Nodes searched')
  echo "perft $depth $fen: Linux '${linux_nodes}', Windows '${windows_nodes}'"
  if [ -z "$linux_nodes" ] || [ "$linux_nodes" != "$windows_nodes" ]; then
    echo "The perft counts differ."
    exit 1
  fi
done <<'POSITIONS'
5 startpos
4 r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
5 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1
4 r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1
4 rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8
4 r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10
POSITIONS
bash "$root/tools/wine.sh" stop "$windows/corvane.exe"
trap - EXIT
unset WINEPREFIX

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
"$asan/tools/corvane-strong-bench" 7 </dev/null

step "ThreadSanitizer build and corvane-strong's tests"
# corvane-strong's threads share the table, the stop flag and the node
# counts: a race on any of them is what this build catches. Its tests run
# searches on two to four threads, in process and through the pipe.
tsan="${build}-tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON
cmake --build "$tsan" -j2
(cd "$tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j2 -R Strong </dev/null)

step "Fuzzers, ${fuzz_seconds} s each"
FUZZ_BUILD="${build}-fuzz" bash "$root/tests/fuzz/run.sh" "$fuzz_seconds"

step "Games through xboard and polyglot"
bash "$root/tests/games/game_test.sh" "$build/corvane" "$build/games"
bash "$root/tests/games/game_test.sh" "$build/corvane-strong" "$build/games-strong"
# xboard ponders unless told not to, and an analyst asks for several lines:
# the same games with both on, each side thinking on the other's time.
GAMES_PONDER=1 GAMES_ENGINE_OPTIONS="MultiPV=3" \
  bash "$root/tests/games/game_test.sh" "$build/corvane-strong" "$build/games-strong-ponder"

step "All checks passed"
