#!/usr/bin/env bash
# Long match of Corvane against Debian's engines through xboard + polyglot, at
# very fast clocks, from varied start positions: the game test's machinery
# (tests/games/lib.sh) run for hours instead of minutes. Prints wins, draws and
# losses per opponent and every fault with its game number and log line.
# Not part of CI.
#
# Usage: tools/stress.sh ENGINE_BINARY [GAMES] [OUTDIR]      (GAMES default 200)
# Settings (environment):
#   STRESS_TC, STRESS_INC   clock, default 0:02 + 0.05 s
#   STRESS_JOBS             xboard instances side by side, default 2
#   STRESS_BATCH            games per xboard instance, default 10 (even)
#   STRESS_POSITIONS        start positions, default tests/games/openings.epd
#   STRESS_OPPONENTS        space-separated list; default
#                           "fairymax stockfish phalanx" (hoichess also known)
# Opponents take turns by batch. Each batch plays its positions twice, Corvane
# white first. Run it niced on a shared machine: nice -n 10 tools/stress.sh ...
# Exit status: 0 no fault, 1 faults, 2 bad usage or missing tools.
set -u

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/tests/games/lib.sh"

[ $# -ge 1 ] && [ $# -le 3 ] || { echo "usage: $0 ENGINE_BINARY [GAMES] [OUTDIR]" >&2; exit 2; }
engine=$(games_absolute "$1") || { echo "stress: '$1' is not an executable" >&2; exit 2; }
total=${2:-200}
out=${3:-/tmp/corvane-stress-$(date +%Y%m%d-%H%M%S)}
tc=${STRESS_TC:-0:02}
inc=${STRESS_INC:-0.05}
jobs=${STRESS_JOBS:-2}
batch=${STRESS_BATCH:-10}
positions=${STRESS_POSITIONS:-$root/tests/games/openings.epd}
wanted=${STRESS_OPPONENTS:-fairymax stockfish phalanx}
[ "$total" -gt 0 ] && [ "$batch" -ge 2 ] && [ $((batch % 2)) -eq 0 ] && [ "$jobs" -ge 1 ] ||
  { echo "stress: GAMES > 0, an even STRESS_BATCH >= 2 and STRESS_JOBS >= 1 please" >&2; exit 2; }
mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 2

# Opponent command lines for games_play. Stockfish plays at a low skill level so
# that games are not all one-sided; polyglot sets check options with 1, not true.
opponent_spec() {
  case $1 in
    fairymax) echo "cecp:$(command -v fairymax)" ;;
    stockfish) echo "uci:$(command -v stockfish):Skill Level=3" ;;
    phalanx) echo "cecp:$(command -v phalanx)" ;;
    hoichess) echo "cecp:$(command -v hoichess) -x" ;;
    *) return 1 ;;
  esac
}
games_ensure xboard polyglot xvfb-run xauth || exit 2
opps=()
for o in $wanted; do
  if ! games_ensure "$o"; then echo "stress: $o not available, playing without it" >&2; continue; fi
  opponent_spec "$o" > /dev/null || { echo "stress: unknown opponent $o" >&2; exit 2; }
  opps+=("$o")
done
[ ${#opps[@]} -gt 0 ] || { echo "stress: no opponent available" >&2; exit 2; }

name=$(games_engine_name "$engine") || { echo "stress: $engine gave no \"id name\" line" >&2; exit 1; }
games_fens "$positions" > "$out/positions.fen"
npos=$(wc -l < "$out/positions.fen")
[ "$npos" -gt 0 ] || { echo "stress: no positions in $positions" >&2; exit 2; }

# Batch b: games b*batch+1 ..., opponent b mod (number of opponents), positions
# taken in turn from the file, cycling.
nbatch=$(( (total + batch - 1) / batch ))
limit_for() {  # full clocks plus 150 increments per game, and some slack
  awk -v tc="$tc" -v inc="$inc" -v n="$1" 'BEGIN {
    k = split(tc, a, ":"); base = (k == 2 ? a[1] * 60 + a[2] : a[1] * 60)
    printf "%d", n * (2 * (base + 150 * inc) + 10) + 60 }'
}
run_batch() {
  local b=$1 dir n first o peer p
  dir=$(printf '%s/m%03d' "$out" "$b")
  first=$((b * batch))
  n=$(( total - first < batch ? total - first : batch ))
  o=${opps[$((b % ${#opps[@]}))]}
  peer=$(opponent_spec "$o")
  rm -rf "$dir"; mkdir -p "$dir"
  for ((p = 0; p < (n + 1) / 2; p++)); do
    sed -n "$(( (first / 2 + p) % npos + 1 ))p" "$out/positions.fen"
  done > "$dir/batch.fen"
  games_play "$dir" "$engine" "$peer" "$dir/batch.fen" "$n" alternate "$tc" "$inc" "$(limit_for "$n")" "$first"
  games_scan "$dir" "$name"
  read -r w d l < <(games_tally "$dir/results.txt")
  printf 'batch %d/%d  games %d-%d  vs %-9s  +%d =%d -%d  faults %d\n' $((b + 1)) "$nbatch" $((first + 1)) \
    $((first + n)) "$o" "$w" "$d" "$l" "$(wc -l < "$dir/faults.txt")"
}

lane() {  # lane k plays batches k, k+jobs, ...
  local b
  for ((b = $1; b < nbatch; b += jobs)); do run_batch "$b"; done
}
stop_all() { games_stop "$out"/m*; exit 1; }
trap stop_all INT TERM
start=$(date +%s)
echo "stress: $total games, $tc + $inc s, ${opps[*]}, $jobs at a time, output $out"
for ((k = 0; k < jobs && k < nbatch; k++)); do
  lane "$k" &
  sleep 2   # keep xvfb-run's display probes apart
done
wait
trap - INT TERM
secs=$(( $(date +%s) - start ))

# Totals, per opponent, and the fault list.
cat "$out"/m*/results.txt > "$out/results.txt"
cat "$out"/m*/faults.txt > "$out/faults.txt"
cat "$out"/m*/notes.txt > "$out/notes.txt" 2>/dev/null
cat "$out"/m*/games.pgn > "$out/games.pgn" 2>/dev/null
{
  read -r w d l < <(games_tally "$out/results.txt")
  echo "engine: $engine ($name)"
  echo "clock: $tc + $inc s; positions: $positions; wall time: ${secs} s"
  echo "games: $(wc -l < "$out/results.txt") of $total; Corvane +$w =$d -$l"
  for o in "${opps[@]}"; do
    files=()
    for dir in "$out"/m*; do
      grep -q "^opponent=$(opponent_spec "$o")\$" "$dir/meta" 2>/dev/null && files+=("$dir/results.txt")
    done
    [ ${#files[@]} -gt 0 ] || continue
    read -r ow od ol < <(games_tally "${files[@]}")
    echo "  vs $o: $(cat "${files[@]}" | wc -l) games, +$ow =$od -$ol"
  done
  echo "game endings:"
  sed 's/^[^{]*//; s/\(illegal engine move by [a-z]*\): [^)]*/\1/' "$out/results.txt" |
    sort | uniq -c | sort -rn | sed 's/^/  /'
  echo "opponent time losses: $(cat "$out/notes.txt" 2>/dev/null | grep -c 'opponent lost on time')"
  echo "faults: $(wc -l < "$out/faults.txt")"
  sed 's/^/  /' "$out/faults.txt"
  echo "files: $out/games.pgn, $out/results.txt, $out/m*/xboard.debug, $out/m*/corvane/polyglot.log"
} > "$out/summary.txt"
cat "$out/summary.txt"
[ ! -s "$out/faults.txt" ]
