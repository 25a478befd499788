#!/usr/bin/env bash
# Match between two Corvane commands (for example a script that starts the
# engine in a directory holding autotuning/custom.txt, and the engine without
# it) through xboard + polyglot, headless. LIMIT is either a depth, every move
# searched to it (a loaded machine cannot lose games on time), or a clock
# MIN:SEC+INC such as 0:02+0.02. Each start position is played twice, colours
# swapped. Prints the score, the Elo difference and its 95 % margin for the
# first engine.
#
# Usage: tools/tune/param-match.sh ENGINE1 ENGINE2 POSITIONS.fen OUTDIR [LIMIT] [JOBS]
# (LIMIT default depth 5, JOBS default 2.) Needs xboard, polyglot and xvfb-run.
set -u
[ $# -ge 4 ] || { sed -n '2,11p' "$0"; exit 2; }
e1=$1 e2=$2 fens=$3 out=$4 limit=${5:-5} jobs=${6:-2}
if [[ $limit =~ ^[0-9]+$ ]]; then
  # A minute a game and no increment: the depth decides every move, never the clock.
  game_s=60 limit_args=(-tc 1:00 -inc 0 -searchDepth "$limit") limit_label="at depth $limit"
elif [[ $limit =~ ^([0-9]+):([0-9]+)\+([0-9.]+)$ ]]; then
  base=$((10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]})) inc=${BASH_REMATCH[3]}
  # Both clocks with 150 increments, and some slack for start-up.
  game_s=$(awk -v b=$base -v i=$inc 'BEGIN { printf "%d", 2 * (b + 150 * i) + 10 }')
  limit_args=(-tc "${BASH_REMATCH[1]}:${BASH_REMATCH[2]}" -inc "$inc") limit_label="at $limit"
else
  echo "param-match.sh: LIMIT is a depth or MIN:SEC+INC, not '$limit'" >&2; exit 2
fi
export PATH="$PATH:/usr/games"
mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 2
npos=$(grep -c . "$fens")
adapter='polyglot -noini -log true -lf "%fd/polyglot.log" -ec "%fcp" -ed "%fd"'
pids=()
for ((k = 0; k < jobs; k++)); do
  d="$out/job$k"; mkdir -p "$d/e1" "$d/e2" "$d/home"
  awk -v k=$k -v j=$jobs 'NF && (NR - 1) % j == k' "$fens" > "$d/positions.fen"
  n=$(grep -c . "$d/positions.fen")
  ( cd "$d" && HOME="$d/home" timeout -k 10 $((n * 2 * game_s + 120)) xvfb-run -a -n $((200 + RANDOM % 700)) \
      -s "-screen 0 800x600x24" xboard -noGUI -xexit -saveSettingsOnExit false -soundProgram "" \
      -adapterCommand "$adapter" -xponder -smpCores 1 -defaultHashSize 20 -defaultCacheSizeEGTB 0 -egtFormats "" \
      -fcp "$e1" -fd "$d/e1" -fUCI -scp "$e2" -sd "$d/e2" -sUCI \
      -lpf "$d/positions.fen" -lpi -2 -mg $((2 * n)) "${limit_args[@]}" -autoflag \
      -sgf "$d/games.pgn" -debug -nameOfDebugFile "$d/xboard.debug" > "$d/xboard.out" 2>&1
    echo $? > "$d/rc" ) &
  pids+=($!)
  sleep 2
done
wait "${pids[@]}"
w=0 l=0 dr=0
for ((k = 0; k < jobs; k++)); do
  line=$(grep -a "final score" "$out/job$k/xboard.out" | tail -1)
  [ -n "$line" ] || { echo "job$k did not finish (rc $(cat "$out/job$k/rc")): see $out/job$k/xboard.out"; continue; }
  s=${line##*final score }; IFS=- read -r a b c <<< "$s"
  w=$((w + a)); l=$((l + b)); dr=$((dr + c))
done
cat "$out"/job*/games.pgn > "$out/games.pgn" 2>/dev/null
awk -v w=$w -v l=$l -v d=$dr -v label="$limit_label" 'BEGIN {
  n = w + l + d; if (!n) { print "no games"; exit 1 }
  s = (w + d / 2) / n
  # Per-game variance of the score from the observed wins, draws and losses.
  var = (w * (1 - s) ^ 2 + d * (0.5 - s) ^ 2 + l * (0 - s) ^ 2) / n
  se = sqrt(var / n)
  elo = function_elo(s)
  printf "games %d %s: +%d -%d =%d, score %.1f%% +- %.1f%% (95%%)\n", n, label, w, l, d, 100 * s, 196 * se
  printf "Elo %+.0f, 95%% interval [%+.0f, %+.0f]\n", elo, function_elo(s - 1.96 * se), function_elo(s + 1.96 * se)
}
function function_elo(p) { if (p <= 0) p = 0.0005; if (p >= 1) p = 0.9995; return -400 * log(1 / p - 1) / log(10) }' | tee "$out/summary.txt"
grep -ahE 'illegal|Error' "$out"/job*/xboard.out | grep -v ALSA | sort | uniq -c | head
