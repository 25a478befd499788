#!/usr/bin/env bash
# Builds the three libFuzzer targets with clang in a separate build directory
# and runs each in turn for SECONDS (default 60).
#
# Usage: bash tests/fuzz/run.sh [SECONDS] [TARGET...]
#   TARGET: fuzz_uci, fuzz_fen, fuzz_paramfile (default: all three)
# Environment:
#   FUZZ_BUILD  build directory (default build-fuzz in the source tree, so that
#               two checkouts never share one CMake cache)
#   FUZZ_WORK   where corpora, logs and crash files go (default: a new temp dir)
#   FUZZ_JOBS   build parallelism (default 2)
#
# The seed corpus in tests/fuzz/corpus/<target> is copied into the work
# directory and only that copy grows. Crash, timeout and out-of-memory inputs
# are written to the work directory as <target>-crash-*, -timeout-*, -oom-*.
# Exit status: 0 when no target found anything, 1 otherwise (2 on build errors).
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_uci fuzz_fen fuzz_paramfile)
build="${FUZZ_BUILD:-$root/build-fuzz}"
work="${FUZZ_WORK:-$(mktemp -d /tmp/corvane-fuzz-XXXXXX)}"
jobs="${FUZZ_JOBS:-2}"

# clang and its libFuzzer runtime come from Debian; install them when a tiny
# fuzz target cannot be linked.
fuzzer_links() {
  local probe
  probe=$(mktemp -d) || return 1
  printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
      > "$probe/p.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1
  local ok=$?
  rm -rf "$probe"
  return $ok
}
if ! command -v clang++ >/dev/null 2>&1 || ! fuzzer_links; then
  if [ "$(id -u)" != 0 ]; then
    echo "clang with libFuzzer is missing: apt-get install clang libclang-rt-14-dev" >&2
    exit 2
  fi
  echo "installing clang and libclang-rt-14-dev (apt-get)" >&2
  DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev >&2 || exit 2
  fuzzer_links || { echo "clang still cannot link a fuzz target" >&2; exit 2; }
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null || exit 2
cmake --build "$build" --target "${targets[@]}" -j"$jobs" || exit 2

# Longer inputs for the command handler: a whole game line is several kilobytes.
declare -A max_len=([fuzz_uci]=16384 [fuzz_fen]=512 [fuzz_paramfile]=16384)
# A crowded position (a dozen queens, no kings) costs a depth-3 search a few
# million nodes, tens of seconds under the sanitizers on a loaded machine, and
# one input may hold several searches: only a much longer one is a hang.
declare -A timeout=([fuzz_uci]=300 [fuzz_fen]=60 [fuzz_paramfile]=60)

status=0
for t in "${targets[@]}"; do
    corpus="$work/corpus-$t"
    mkdir -p "$corpus"
    cp -n "$here/corpus/$t/"* "$corpus/" 2>/dev/null
    dict=()
    [ -f "$here/$t.dict" ] && dict=(-dict="$here/$t.dict")
    log="$work/$t.log"
    echo "== $t: ${seconds}s, corpus $corpus, log $log"
    # The targets read no standard input; /dev/null keeps a terminal out of it.
    "$build/tests/fuzz/$t" "$corpus" "${dict[@]}" -max_total_time="$seconds" \
        -rss_limit_mb=2048 -timeout="${timeout[$t]}" -max_len="${max_len[$t]}" -print_final_stats=1 \
        -artifact_prefix="$work/$t-" </dev/null >"$log" 2>&1
    rc=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    echo "$t: exit $rc, executions ${execs:-unknown}, corpus $(ls "$corpus" | wc -l) files"
    if [ $rc -ne 0 ]; then
        status=1
        echo "$t: FOUND A PROBLEM; see $log"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$log" | head -n 20
        ls "$work/$t-"* 2>/dev/null
    fi
done
echo "work directory: $work"
exit $status
