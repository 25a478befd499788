#!/usr/bin/env bash
# corvane-strong's self-play training data (corvane-datagen): one command
# starts a run in the background, resumes it, tells how far it is, stops it.
#
#   tools/datagen/gen.sh start NAME    build corvane-datagen from a clean export of COMMIT into
#                                      DATA/NAME, copy the book there, write the recipe
#                                      RECIPES/NAME.md and start the run in the background
#   tools/datagen/gen.sh resume NAME   start it again with the same command (after a stop, a kill or
#                                      a reboot; GAMES larger than before makes the run longer)
#   tools/datagen/gen.sh status NAME   how far it is, and whether it is running
#   tools/datagen/gen.sh stop NAME     end the run's processes (they may be killed at any moment:
#                                      resume goes on after the last whole game)
#   tools/datagen/gen.sh recipe NAME   write the run's present counts into its recipe file
#
# start reads: GAMES (2000000), SHARDS (14), NODES (5000), SPREAD (10),
# SEED (1), RANDOM_PLIES ("2 8"), CHESS960 (0, per cent of games), SYZYGY
# (../shared/syzygy when it is there; "none": no tables), BOOK
# (tools/match/books/data.pgn, made by tools/match/make-books.sh: the data
# book, never the matches' test or final book), COMMIT (HEAD), JOBS (6, for
# the build). start and resume read WORKERS (14) and NICE (19, for the
# processes and their scheduling group: the data takes only what other work
# leaves of the machine). DATA is the home of the runs
# (~/corvane-data), RECIPES the folder of the recipe files
# (tools/datagen/runs). BINARY names a corvane-datagen to run in place of the
# export's build (for tests; the recipe then says so).
#
# The run is built from a clean export of a commit, never from the work tree,
# so that the recipe's commit is the engine that plays, whatever is being
# edited beside it; the binary and the book stay in DATA/NAME for every later
# sitting.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
data=${DATA:-$HOME/corvane-data}
recipes=${RECIPES:-$here/runs}

usage() { sed -n '2,30p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
die() { echo "gen.sh: $*" >&2; exit 1; }
[ $# -eq 2 ] || usage
cmd=$1
name=$2
case $name in
  ''|*/*|.*) die "a run's name is one plain word: '$name'" ;;
esac
dir=$data/$name

# The run's process: the session leader whose id is in DIR/pid, still the
# generator (an id can be taken again by another program after a reboot).
running_pid() {
  [ -f "$dir/pid" ] || return 1
  local pid
  pid=$(cat "$dir/pid")
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q "corvane-datagen" || return 1
  echo "$pid"
}

launch() {
  local workers=${WORKERS:-14}
  local games
  games=$(cat "$dir/games")
  if running_pid > /dev/null; then die "$name is running already (pid $(cat "$dir/pid"))"; fi
  mapfile -t args < "$dir/args"
  echo "$(date -u '+%Y-%m-%d %H:%M:%S') UTC: ${workers} workers, ${games} games" >> "$dir/run.log"
  # Its own session: it outlives this shell, and its process group is the
  # run's alone (stop signals that group). The session's leader writes its
  # own id, whether or not setsid had to fork to make it. Where the kernel
  # groups the processes of a session for scheduling (autogroup), a nice
  # value counts only inside the group and the new session would take a
  # whole group's share of the machine beside the timed games: the group's
  # own nice value is set too.
  rm -f "$dir/pid"
  setsid sh -c 'pidfile=$1; niceness=$2; shift 2; echo $$ > "$pidfile"
                if [ -w /proc/self/autogroup ]; then echo "$niceness" > /proc/self/autogroup 2> /dev/null || true; fi
                exec nohup nice -n "$niceness" "$@"' \
    sh "$dir/pid" "${NICE:-19}" "$dir/corvane-datagen" "${args[@]}" --games "$games" --workers "$workers" \
    >> "$dir/run.log" 2>&1 < /dev/null &
  for _ in $(seq 1 50); do
    [ -s "$dir/pid" ] && break
    sleep 0.1
  done
  [ -s "$dir/pid" ] || die "$name did not start, see $dir/run.log"
  echo "$name: started (pid $(cat "$dir/pid"), $workers workers, nice ${NICE:-19}); log $dir/run.log"
}

write_recipe() {
  mkdir -p "$recipes"
  {
    cat "$dir/recipe-head.md"
    echo
    echo "## Progress"
    echo
    echo "As \`gen.sh status $name\` printed it on $(date -u '+%Y-%m-%d %H:%M') UTC:"
    echo
    echo '```'
    if [ -f "$dir/run.txt" ]; then "$dir/corvane-datagen" --status "$dir" || true; else echo "(no game played yet)"; fi
    echo '```'
  } > "$recipes/$name.md"
  echo "$recipes/$name.md written"
}

case $cmd in
  start)
    [ -e "$dir/args" ] && die "$name was started already: 'gen.sh resume $name' goes on with it"
    if [ -n "${BINARY:-}" ]; then
      commit=$(git -C "$root" rev-parse --verify HEAD 2> /dev/null || echo "none (no git checkout)")
    else
      command -v git > /dev/null || die "git is needed to export the commit"
      commit=$(git -C "$root" rev-parse --verify "${COMMIT:-HEAD}^{commit}")
    fi
    book=$(realpath "${BOOK:-$root/tools/match/books/data.pgn}")
    [ -f "$book" ] || die "the book $book is missing (tools/match/make-books.sh makes it)"
    case $book in */test.pgn|*/final.pgn) die "the matches' books are not for data: $book" ;; esac
    syzygy=${SYZYGY:-}
    if [ -z "$syzygy" ] && [ -d "$root/../shared/syzygy" ]; then syzygy=$(realpath "$root/../shared/syzygy"); fi
    [ "$syzygy" = none ] && syzygy=
    mkdir -p "$dir"
    cp "$book" "$dir/book.pgn"
    if [ -n "${BINARY:-}" ]; then
      cp "$BINARY" "$dir/corvane-datagen"
      changed=$( (git -C "$root" status --porcelain -- strong position movegen hash eval console cells bench frontend tools/datagen tools/tune 2> /dev/null || echo "?") | wc -l)
      engine="the binary $BINARY, built from the work tree at $commit ($changed files of the engine and tools differing from it), not from a clean export"
      bench="not measured"
    else
      echo "$name: exporting $commit and building corvane-datagen (log $dir/build.log)"
      rm -rf "$dir/src" "$dir/build"
      mkdir -p "$dir/src"
      git -C "$root" archive "$commit" | tar -x -C "$dir/src"
      { cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$dir/build" -j"${JOBS:-6}" --target corvane-datagen corvane-strong-bench; } \
        > "$dir/build.log" 2>&1 || die "the build failed, see $dir/build.log"
      cp "$dir/build/tools/corvane-datagen" "$dir/corvane-datagen"
      bench=$("$dir/build/tools/corvane-strong-bench" < /dev/null | sed -n 's/^Bench: //p')
      engine="corvane-strong at commit $commit, built from a clean export of it (git archive) in $dir/build"
    fi
    args=(--out "$dir" --book "$dir/book.pgn" --shards "${SHARDS:-14}" --seed "${SEED:-1}"
          --nodes "${NODES:-5000}" --nodes-spread "${SPREAD:-10}" --random-plies ${RANDOM_PLIES:-2 8}
          --chess960 "${CHESS960:-0}")
    [ -n "$syzygy" ] && args+=(--syzygy "$syzygy")
    printf '%s\n' "${args[@]}" > "$dir/args"
    echo "${GAMES:-2000000}" > "$dir/games"
    book_sum=$(sha256sum "$book" | cut -d' ' -f1)
    cat > "$dir/recipe-head.md" <<EOF
# Self-play data run \`$name\`

- Started: $(date -u '+%Y-%m-%d %H:%M') UTC, on $(nproc) cores ($(uname -n)), ${WORKERS:-14} workers at nice ${NICE:-19}.
- Engine: $engine; corvane-strong-bench of that build: Bench $bench.
- Book: $book (sha256 $book_sum), copied to \`$dir/book.pgn\`; made by tools/match/make-books.sh.
- Tables: ${syzygy:-none} (adjudication, and the search's probes).
- Data: \`$dir/shard-K.bin\`, K = 1..${SHARDS:-14}: 32-byte records (tools/datagen/record.h), score and result from White's side; \`corvane-datagen --to-text\` writes them as text.
- Games: ${GAMES:-2000000} (game g is seeded by the seed and g; shard K plays g % ${SHARDS:-14} = K - 1).

To make it again (the same bytes: the games depend on the seed, the options, the book and the engine alone):

\`\`\`
COMMIT=$commit GAMES=${GAMES:-2000000} SHARDS=${SHARDS:-14} NODES=${NODES:-5000} SPREAD=${SPREAD:-10} SEED=${SEED:-1} RANDOM_PLIES="${RANDOM_PLIES:-2 8}" CHESS960=${CHESS960:-0} SYZYGY=${syzygy:-none} BOOK=<the book above> tools/datagen/gen.sh start <name>
\`\`\`

The command it runs (from any folder; WORKERS decides nothing about the games):

\`\`\`
$dir/corvane-datagen ${args[*]} --games ${GAMES:-2000000} --workers ${WORKERS:-14}
\`\`\`

Status: \`tools/datagen/gen.sh status $name\`; after a stop or a reboot: \`tools/datagen/gen.sh resume $name\`.
EOF
    write_recipe
    launch
    ;;
  resume)
    [ -f "$dir/args" ] || die "no run $name in $data: 'gen.sh start $name' makes one"
    if [ -n "${GAMES:-}" ]; then echo "$GAMES" > "$dir/games"; fi
    launch
    ;;
  status)
    [ -f "$dir/args" ] || die "no run $name in $data"
    if pid=$(running_pid); then echo "$name: running (pid $pid)"; else echo "$name: not running"; fi
    "$dir/corvane-datagen" --status "$dir" || true
    ;;
  stop)
    [ -f "$dir/args" ] || die "no run $name in $data"
    pid=$(running_pid) || { echo "$name: not running"; exit 0; }
    kill -TERM -- "-$pid"
    for _ in $(seq 1 100); do
      kill -0 -- "-$pid" 2> /dev/null || break
      sleep 0.1
    done
    if kill -0 -- "-$pid" 2> /dev/null; then die "$name: still running after 10 s (pid $pid)"; fi
    echo "$(date -u '+%Y-%m-%d %H:%M:%S') UTC: stopped" >> "$dir/run.log"
    echo "$name: stopped"
    ;;
  recipe)
    [ -f "$dir/recipe-head.md" ] || die "no run $name in $data"
    write_recipe
    ;;
  *) usage ;;
esac
