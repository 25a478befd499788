#!/usr/bin/env bash
# Pondering games through a real GUI: Corvane against an opponent that ponders
# too, both thinking on each other's time, at 1 min + 0 (sudden death) in
# headless xboard + polyglot. This is where the clock is hardest to keep: after
# a ponderhit the engine must finish a search it started on the opponent's
# time, and with no increment every millisecond it overspends is gone for good.
#
# Usage: tests/games/ponder-games.sh ENGINE_BINARY GAMES OUTDIR
# Each xboard instance plays one opening of tests/games/openings.epd twice,
# Corvane white first; several instances run side by side (a pondering game
# keeps two cores busy). Per game: the result, every fault (a loss on time by
# Corvane above all, an illegal move, a crash, a bestmove sent while pondering)
# and Corvane's time use read from polyglot's log: for each move the time from
# "go" or "ponderhit" to "bestmove", the clock it had, and that time as a
# fraction of the clock.
# Settings (environment):
#   PONDER_TC, PONDER_INC  xboard clock, default 1:00 + 0
#   PONDER_JOBS            xboard instances at a time, default 6
#   PONDER_OPPONENT        as games_play takes it, default Stockfish at
#                          "Skill Level=5" ("uci:/usr/games/glaurung:Threads=1"
#                          works too)
#   PONDER_POSITIONS       start positions, default openings.epd
#   GAMES_ENGINE_OPTIONS   UCI options for Corvane, see lib.sh
# Output in OUTDIR: summary.txt (also printed), results.txt, faults.txt,
# times.txt (one line per move), games.pgn, and per instance pNNN/ with
# xboard.debug and corvane/polyglot.log.
# Not part of CI: 12 games take about five minutes.
# Exit status: 0 no fault, 1 faults, 2 bad usage or missing tools.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 ENGINE_BINARY GAMES OUTDIR" >&2; exit 2; }
engine=$(games_absolute "$1") || { echo "ponder games: '$1' is not an executable" >&2; exit 2; }
total=$2
case $total in ''|*[!0-9]*) echo "ponder games: GAMES must be a number" >&2; exit 2 ;; esac
[ "$total" -gt 0 ] || { echo "ponder games: GAMES must be at least 1" >&2; exit 2; }
out=$3
mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 2
tc=${PONDER_TC:-1:00}
inc=${PONDER_INC:-0}
jobs=${PONDER_JOBS:-6}
positions=${PONDER_POSITIONS:-$here/openings.epd}

games_ensure xboard polyglot xvfb-run xauth stockfish || { echo "ponder games: tools missing" >&2; exit 2; }
opponent=${PONDER_OPPONENT:-uci:$(command -v stockfish):Skill Level=5}
name=$(games_engine_name "$engine") || { echo "ponder games: $engine gave no \"id name\" line" >&2; exit 1; }
games_fens "$positions" > "$out/positions.fen"
npos=$(wc -l < "$out/positions.fen")
[ "$npos" -gt 0 ] || { echo "ponder games: no positions in $positions" >&2; exit 2; }

# One instance per opening: two games, or one for an odd last game.
ninst=$(( (total + 1) / 2 ))
limit=$(awk -v tc="$tc" -v inc="$inc" 'BEGIN {
  k = split(tc, a, ":"); base = (k == 2 ? a[1] * 60 + a[2] : a[1] * 60)
  printf "%d", 2 * (2 * (base + 150 * inc) + 30) + 60 }')
export GAMES_PONDER=1

# times_scan DIR OFFSET GAMES: Corvane's time per move from DIR/corvane/polyglot.log.
# A move is timed from the "go" that starts it, or from the "ponderhit" that
# turns a ponder search into it, to its "bestmove"; its clock is Corvane's own
# time in that go command (the clock does not run while Corvane ponders). A
# search still running when the game ends is written as "cut" with the time up
# to the result. Lines: GAME COLOUR MOVE KIND CLOCK_MS USED_MS LEFT_MS FRACTION
# [PONDERED_MS]. Faults (a bestmove sent while pondering, before ponderhit or
# stop) go to stderr.
times_scan() {
  awk -v offset="$2" -v expected="$3" '
    function game() { return offset + (n < expected ? n + 1 : expected) }
    function record(kind, end,   used) {
      used = int((end - start) * 1000 + 0.5)
      moves[game()]++
      printf "%d %s %d %s %d %d %d %.3f", game(), colour, moves[game()], kind, clock, used, clock - used, (clock > 0 ? used / clock : 9.999)
      if (kind != "go") printf " %d", pondered
      printf "\n"
    }
    # The side to move after a "position" command: Corvane, who is to search.
    / Adapter->Engine: position / {
      stm = "w"; k = 0; inmoves = 0
      for (i = 4; i <= NF; i++) {
        if ($i == "fen") stm = $(i + 2)
        if ($i == "moves") { inmoves = 1; continue }
        if (inmoves) k++
      }
      if (k % 2) stm = (stm == "w" ? "b" : "w")
      next
    }
    / Adapter->Engine: go( |$)/ {
      t = ""
      for (i = 4; i < NF; i++) if ($i == (stm == "w" ? "wtime" : "btime")) t = $(i + 1)
      colour = (stm == "w" ? "white" : "black")
      if ($0 ~ / ponder( |$)/) { mode = "ponder"; pclock = t + 0; pstart = $1 }
      else { mode = "search"; kind = "go"; clock = t + 0; start = $1 }
      next
    }
    / Adapter->Engine: ponderhit/ {
      if (mode == "ponder") { mode = "search"; kind = "ponderhit"; clock = pclock; start = $1; pondered = int(($1 - pstart) * 1000 + 0.5) }
      next
    }
    # polyglot sends the next go right after a stop, before the stopped
    # search has answered: that answer is the next bestmove, and not a move.
    / Adapter->Engine: stop/ { if (mode != "") { stale++; mode = "" } next }
    / Engine->Adapter: bestmove/ {
      if (stale > 0) { stale--; next }
      if (mode == "search") record(kind, $1)
      else if (mode == "ponder")
        printf "game %d: corvane sent bestmove while pondering, before ponderhit or stop: %s\n", game(), $0 > "/dev/stderr"
      mode = ""
      next
    }
    / GUI->Adapter: result / {
      if (mode == "search") { record("cut", $1); mode = "cut" }
      n++
      next
    }' "$1/corvane/polyglot.log"
}

run_instance() {
  local k=$1 dir first n
  dir=$(printf '%s/p%03d' "$out" "$k")
  first=$((2 * k))
  n=$(( total - first < 2 ? total - first : 2 ))
  rm -rf "$dir"; mkdir -p "$dir"
  sed -n "$(( k % npos + 1 ))p" "$out/positions.fen" > "$dir/game.fen"
  games_play "$dir" "$engine" "$opponent" "$dir/game.fen" "$n" alternate "$tc" "$inc" "$limit" "$first"
  games_scan "$dir" "$name"
  times_scan "$dir" "$first" "$n" > "$dir/times.txt" 2>> "$dir/faults.txt"
  local w d l
  read -r w d l < <(games_tally "$dir/results.txt")
  printf 'games %d-%d  +%d =%d -%d  faults %d\n' $((first + 1)) $((first + n)) "$w" "$d" "$l" \
    "$(wc -l < "$dir/faults.txt")"
}
lane() {  # lane j plays instances j, j+jobs, ...
  local k
  for ((k = $1; k < ninst; k += jobs)); do run_instance "$k"; done
}
stop_all() { games_stop "$out"/p*; exit 1; }
trap stop_all INT TERM
start=$(date +%s)
echo "ponder games: $total games at $tc + $inc s, both sides pondering, vs ${opponent#*:}, $jobs at a time, output $out"
for ((j = 0; j < jobs && j < ninst; j++)); do
  lane "$j" &
  sleep 2   # keep xvfb-run's display probes apart
done
wait
trap - INT TERM
secs=$(( $(date +%s) - start ))

cat "$out"/p*/results.txt > "$out/results.txt"
cat "$out"/p*/faults.txt > "$out/faults.txt"
cat "$out"/p*/times.txt > "$out/times.txt"
cat "$out"/p*/notes.txt > "$out/notes.txt" 2>/dev/null
cat "$out"/p*/games.pgn > "$out/games.pgn" 2>/dev/null
{
  read -r w d l < <(games_tally "$out/results.txt")
  echo "engine: $engine ($name)"
  echo "clock: $tc + $inc s, pondering on; opponent: ${opponent#*:}; wall time: ${secs} s"
  echo "games: $(wc -l < "$out/results.txt") of $total; Corvane +$w =$d -$l"
  echo "per game: result, Corvane's colour, its moves, the largest move (fraction of the clock it had,"
  echo "  ms used of ms on the clock, how the search began), the least time left after a move"
  awk 'NR == FNR {
         res[$1] = $2; col[$1] = $4; end = $0; sub(/^[^{]*/, "", end); ending[$1] = end; games[++ng] = $1; next }
       { g = $1; mv[g]++
         if (!(g in best) || $8 > best[g]) { best[g] = $8; bline[g] = $6 " of " $5 " ms, move " $3 " after " $4 }
         if (!(g in least) || $7 < least[g]) least[g] = $7 }
       END {
         for (i = 1; i <= ng; i++) { g = games[i]
           printf "  game %d %s %s, %d moves, largest %.3f (%s), least left %s ms %s\n", g, res[g], col[g], mv[g],
             best[g], bline[g], (g in least ? least[g] : "-"), ending[g] } }' "$out/results.txt" "$out/times.txt"
  echo "moves by how the search began: count, mean and largest fraction of the clock, mean ms used"
  awk '{ c[$4]++; s[$4] += $8; u[$4] += $6; if ($8 > m[$4]) m[$4] = $8 }
       END { for (k in c) printf "  %-9s %4d moves  mean %.3f  largest %.3f  mean %d ms\n", k, c[k], s[k] / c[k], m[k], u[k] / c[k] }' "$out/times.txt"
  echo "the ten largest moves (game colour move kind clock used left fraction [pondered ms]):"
  sort -k8,8gr "$out/times.txt" | head -n 10 | sed 's/^/  /'
  echo "game endings:"
  sed 's/^[^{]*//' "$out/results.txt" | sort | uniq -c | sort -rn | sed 's/^/  /'
  echo "opponent time losses: $(grep -c 'opponent lost on time' "$out/notes.txt" 2>/dev/null)"
  echo "faults: $(wc -l < "$out/faults.txt")"
  sed 's/^/  /' "$out/faults.txt"
} > "$out/summary.txt"
cat "$out/summary.txt"
[ ! -s "$out/faults.txt" ]
