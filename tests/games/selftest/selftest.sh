#!/usr/bin/env bash
# Shows that the game test can fail: runs it with engines that break one rule
# each (fault_engine.sh) and checks that it fails with the matching message, and
# that the unchanged pass-through engine passes. Two games per run, about 3 min
# in all. Not part of CI.
# Usage: tests/games/selftest/selftest.sh ENGINE_BINARY [OUTDIR]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 ENGINE_BINARY [OUTDIR]" >&2; exit 2; }
engine=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=${2:-$(mktemp -d /tmp/corvane-selftest.XXXXXX)}
mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 2
export GAME_TEST_POSITIONS="$here/promotion.epd"

# mode, expected exit status, text the output must contain
cases=(
  "none    0 game test: passed"
  "illegal 1 illegal"
  "slow    1 Corvane lost on time"
  "crash   1 closed its output before quit"
  "upper   1 upper-case promotion letter"
  "error   1 reported an error"
  "limit   1 unfinished match"
)
bad=0
for c in "${cases[@]}"; do
  read -r mode want text <<< "$c"
  wrapper="$out/engine-$mode"
  printf '#!/bin/sh\nexec %q %q %q\n' "$here/fault_engine.sh" "$mode" "$engine" > "$wrapper"
  chmod +x "$wrapper"
  # "limit": a sound engine, but a wall-clock limit no match can keep
  limit=
  [ "$mode" = limit ] && limit=3 && printf '#!/bin/sh\nexec %q\n' "$engine" > "$wrapper"
  GAME_TEST_LIMIT=$limit "$here/../game_test.sh" "$wrapper" "$out/$mode" > "$out/$mode.txt" 2>&1
  rc=$?
  if [ "$rc" = "$want" ] && grep -q -- "$text" "$out/$mode.txt"; then
    echo "ok   $mode: exit $rc, \"$text\" reported"
  else
    echo "FAIL $mode: exit $rc (want $want), \"$text\" $(grep -q -- "$text" "$out/$mode.txt" && echo found || echo missing); see $out/$mode.txt"
    bad=1
  fi
done
exit $bad
