#!/usr/bin/env bash
# Training data for corvane-strong's evaluation from games that start at the
# end of real opening lines, in shards that may be played on several machines
# or in several sittings, then joined and fitted.
#
#   tools/tune/gen-data.sh init DIR     write DIR/run.conf (the run's settings, from the variables below)
#   tools/tune/gen-data.sh play DIR [K...]
#                                       play shards K of the run (default: every one not yet in DIR)
#   tools/tune/gen-data.sh join DIR     join DIR/shard-*.txt into DIR/data.txt (refused unless every shard is there)
#   tools/tune/gen-data.sh fit DIR      corvane-tune --strong on DIR/data.txt: DIR/strong_defaults.cpp, DIR/fit.log
#   tools/tune/gen-data.sh status DIR   which shards are done
#
# init takes, from the environment: GAMES (140000), SHARDS (28), NODES (5000),
# SPREAD (25: each move's budget is NODES plus up to SPREAD per cent more,
# drawn per move, so that two games from one book line part ways), SEED (1),
# BOOK (tools/match/books/data.pgn, made by tools/match/make-books.sh; the
# data book, never the matches' test.pgn). play takes WORKERS (the cores it
# may use, default 2) and BUILD (the build folder, default build/). Another
# machine plays its own shards after copying DIR/run.conf and the same book;
# the join refuses shards of another book, budget, seed or engine build.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build}
selfplay=$build/tools/corvane-selfplay
tune=$build/tools/corvane-tune

usage() { sed -n '2,21p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 2 ] || usage
cmd=$1
dir=$2
shift 2
conf=$dir/run.conf

load_conf() {
  [ -f "$conf" ] || { echo "gen-data.sh: $conf is missing: run 'gen-data.sh init $dir' first" >&2; exit 1; }
  # shellcheck disable=SC1090
  . "$conf"
  [ -f "$BOOK" ] || { echo "gen-data.sh: the book $BOOK is missing (tools/match/make-books.sh makes it)" >&2; exit 1; }
}

shard_done() { [ -f "$dir/shard-$1.txt" ]; }

case $cmd in
  init)
    [ -f "$conf" ] && { echo "gen-data.sh: $conf exists; the settings of a run do not change" >&2; exit 1; }
    mkdir -p "$dir"
    book=$(realpath "${BOOK:-$root/tools/match/books/data.pgn}")
    [ -f "$book" ] || { echo "gen-data.sh: the book $book is missing (tools/match/make-books.sh makes it)" >&2; exit 1; }
    cat > "$conf" <<EOF
GAMES=${GAMES:-140000}
SHARDS=${SHARDS:-28}
NODES=${NODES:-5000}
SPREAD=${SPREAD:-25}
SEED=${SEED:-1}
BOOK=$book
EOF
    cat "$conf"
    ;;
  play)
    load_conf
    shards=("$@")
    [ ${#shards[@]} -gt 0 ] || shards=($(seq 1 "$SHARDS"))
    for k in "${shards[@]}"; do
      if shard_done "$k"; then echo "shard $k/$SHARDS: done already"; continue; fi
      echo "shard $k/$SHARDS: playing on ${WORKERS:-2} workers ($(date -u +%H:%M:%S))"
      # Written under another name until complete: an interrupted sitting leaves
      # no shard behind that the join would take for one.
      "$selfplay" --strong --book "$BOOK" --nodes "$NODES" --nodes-spread "$SPREAD" --games "$GAMES" \
        --seed "$SEED" --shard "$k/$SHARDS" --workers "${WORKERS:-2}" --out "$dir/shard-$k.txt.partial" \
        > "$dir/shard-$k.log" 2>&1 || { echo "shard $k failed, see $dir/shard-$k.log" >&2; exit 1; }
      mv "$dir/shard-$k.txt.partial" "$dir/shard-$k.txt"
      tail -n 3 "$dir/shard-$k.log"
    done
    ;;
  join)
    load_conf
    files=()
    for k in $(seq 1 "$SHARDS"); do files+=("$dir/shard-$k.txt"); done
    "$selfplay" --join "$dir/data.txt" "${files[@]}" | tee "$dir/join.log"
    ;;
  fit)
    [ -f "$dir/data.txt" ] || { echo "gen-data.sh: $dir/data.txt is missing: join first" >&2; exit 1; }
    # The values are for a match against the built-in ones, not for
    # strong/eval_defaults.cpp until games have said so.
    /usr/bin/time -v "$tune" --strong "$dir/data.txt" --out "$dir/strong_defaults.cpp" "$@" 2>&1 | tee "$dir/fit.log"
    ;;
  status)
    load_conf
    done_count=0
    for k in $(seq 1 "$SHARDS"); do shard_done "$k" && done_count=$((done_count + 1)); done
    echo "$done_count of $SHARDS shards done in $dir"
    ;;
  *) usage ;;
esac
