#!/usr/bin/env bash
# Real games through a real GUI: Corvane plays Fairy-Max in xboard's match mode
# (headless, under xvfb-run; Corvane through polyglot) from the positions in
# start.epd, each position once with each colour, at a fast clock. Fails on an
# illegal move by either side, a loss on time by Corvane, a crash or lost engine,
# an engine error line, an upper-case promotion letter in Corvane's bestmove, an
# unfinished match or a game missing from the saved PGN.
#
# Usage: tests/games/game_test.sh ENGINE_BINARY [OUTDIR]
# Installs xboard, polyglot, xvfb, xauth and fairymax with apt-get when missing.
# Exit status: 0 all games clean, 1 a fault, 2 bad usage or missing tools.
# Settings (environment): GAME_TEST_TC (default 0:04), GAME_TEST_INC (0.1),
# GAME_TEST_POSITIONS (default start.epd next to this script), GAME_TEST_LIMIT
# (wall-clock seconds per xboard instance; default from the clock and games),
# GAMES_ENGINE_OPTIONS (UCI options for the engine, "Name=Value,Name=Value")
# and GAMES_PONDER=1 (both sides ponder), see lib.sh.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 ENGINE_BINARY [OUTDIR]" >&2; exit 2; }
engine=$(games_absolute "$1") || { echo "game test: '$1' is not an executable" >&2; exit 2; }
out=${2:-$(mktemp -d /tmp/corvane-games.XXXXXX)}
mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 2
tc=${GAME_TEST_TC:-0:04}
inc=${GAME_TEST_INC:-0.1}
positions=${GAME_TEST_POSITIONS:-$here/start.epd}

games_ensure xboard polyglot xvfb-run xauth fairymax || { echo "game test: FAILED: tools missing" >&2; exit 2; }
opponent="cecp:$(command -v fairymax)"

name=$(games_engine_name "$engine") || { echo "game test: FAILED: $engine gave no \"id name\" line" >&2; exit 1; }
games_fens "$positions" > "$out/positions.fen"
npos=$(wc -l < "$out/positions.fen")
[ "$npos" -gt 0 ] || { echo "game test: no positions in $positions" >&2; exit 2; }

# Two xboard instances side by side, one for each of Corvane's colours, so the
# wall time is that of one colour's games. A game at 0:04 + 0.1 s takes about
# 25 s; the limit allows each game its full clocks plus 150 increments.
limit=$(awk -v tc="$tc" -v inc="$inc" -v n="$npos" 'BEGIN {
  k = split(tc, a, ":"); base = (k == 2 ? a[1] * 60 + a[2] : a[1] * 60)
  printf "%d", n * (2 * (base + 150 * inc) + 10) + 30 }')
limit=${GAME_TEST_LIMIT:-$limit}
rm -rf "$out/white" "$out/black"
trap 'games_stop "$out/white" "$out/black"; exit 1' INT TERM
start=$(date +%s)
games_play "$out/white" "$engine" "$opponent" "$out/positions.fen" "$npos" white "$tc" "$inc" "$limit" 0 &
sleep 2   # xvfb-run -a probes for a free display: keep the two probes apart
# Corvane's black games run with xboard's default hash setting, which a user
# who presses "add engine" gets: a size the engine must refuse and play on.
games_play "$out/black" "$engine" "$opponent" "$out/positions.fen" "$npos" black "$tc" "$inc" "$limit" "$npos" default &
wait
trap - INT TERM
secs=$(( $(date +%s) - start ))

games_scan "$out/white" "$name"
games_scan "$out/black" "$name"
cat "$out/white/results.txt" "$out/black/results.txt" > "$out/results.txt"
cat "$out/white/faults.txt" "$out/black/faults.txt" > "$out/faults.txt"
cat "$out/white/games.pgn" "$out/black/games.pgn" > "$out/games.pgn" 2>/dev/null

read -r w d l < <(games_tally "$out/results.txt")
played=$(wc -l < "$out/results.txt")
nfaults=$(wc -l < "$out/faults.txt")
if [ "$nfaults" -gt 0 ]; then
  echo "game test: FAULTS:"
  sed 's/^/  /' "$out/faults.txt"
fi
echo "game test: $played/$((2 * npos)) games vs Fairy-Max at $tc+$inc s in ${secs} s, Corvane +$w =$d -$l, faults: $nfaults (logs: $out)"
[ "$nfaults" -eq 0 ] && [ "$played" -eq $((2 * npos)) ] || { echo "game test: FAILED"; exit 1; }
echo "game test: passed"
