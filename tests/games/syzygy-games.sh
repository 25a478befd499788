#!/usr/bin/env bash
# Games of corvane-strong, with the Syzygy tables, against Stockfish without
# them, from 4-man positions whose table result is known (syzygy-4men.epd;
# each played with both colours), and the check that the tables' result was
# kept: a table win converted (within the fifty-move rule, which the games
# apply), no table draw lost, and no fault (time forfeit, illegal move, crash).
# The table result of each start position is read from the tables themselves
# with Debian's fathom prober (apt-get install fathom), not from the book.
# Usage: tests/games/syzygy-games.sh [engine binary] [time control, default 2+0.02]
# Environment: SYZYGY (default ../shared/syzygy beside the project), CONCURRENCY (4).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
engine="$(realpath "${1:-$root/build/corvane-strong}")"
tc="${2:-2+0.02}"
tables="$(realpath "${SYZYGY:-$root/../shared/syzygy}")"
book="$here/syzygy-4men.epd"
positions=$(grep -c . "$book")
scratch=$(mktemp -d /tmp/syzygy-games.XXXXXX)
cd "$scratch"  # fastchess writes its state where it runs
echo "Games in $scratch: $((2 * positions)) from $positions positions at $tc"
fastchess -engine cmd="$engine" name=corvane-strong option.SyzygyPath="$tables" option.Hash=32 \
  -engine cmd=/usr/games/stockfish name=stockfish option.Threads=1 option.Hash=32 \
  -each tc="$tc" -openings file="$book" format=epd order=sequential \
  -rounds "$positions" -games 2 -repeat -concurrency "${CONCURRENCY:-4}" \
  -pgnout file="$scratch/games.pgn" >"$scratch/fastchess.log" 2>&1 || true
python3 - "$scratch/games.pgn" "$tables" "$positions" <<'PY'
import os, re, subprocess, sys
pgn, tables, positions = sys.argv[1], sys.argv[2], int(sys.argv[3])
games = [g for g in re.split(r'\n(?=\[Event )', open(pgn).read()) if g.strip()]
def tag(g, name):
    m = re.search(r'\[%s "([^"]*)"\]' % name, g)
    return m.group(1) if m else ""
prober = "/usr/games/fathom" if os.path.exists("/usr/games/fathom") else "fathom"
cache = {}
def table_result(fen):  # for the side to move: Win, Draw or Loss (cursed and blessed count as draws)
    if fen not in cache:
        out = subprocess.run([prober, "--path=" + tables, fen], capture_output=True, text=True).stdout
        m = re.search(r'\[WDL "(\w+)"\]', out)
        wdl = m.group(1) if m else "?"
        cache[fen] = {"CursedWin": "Draw", "BlessedLoss": "Draw"}.get(wdl, wdl)
    return cache[fen]
flip = {"Win": "Loss", "Loss": "Win", "Draw": "Draw", "?": "?"}
points = {"Win": 1.0, "Draw": 0.5, "Loss": 0.0}
failed, rows, scores = 0, [], {"Win": [], "Draw": [], "Loss": []}
for g in games:
    fen, result, white = tag(g, "FEN"), tag(g, "Result"), tag(g, "White")
    termination = tag(g, "Termination")
    ours_white = white == "corvane-strong"
    stm_white = fen.split()[1] == "w"
    expected = table_result(fen)
    if stm_white != ours_white: expected = flip[expected]
    got = {"1-0": "Win", "0-1": "Loss", "1/2-1/2": "Draw"}.get(result, "?")
    if not ours_white: got = flip[got]
    fault = re.search(r'(time forfeit|illegal|disconnect|crash|stall)', g, re.I)
    ok = got != "?" and expected != "?" and points[got] >= points[expected] and not fault
    if expected in scores: scores[expected].append(got)
    failed += not ok
    rows.append("%-44s %-6s %-5s %-5s %s %s" % (fen, "white" if ours_white else "black", expected, got, "ok" if ok else "FAULT",
                                              termination))
print("%-44s %-6s %-5s %-5s" % ("start position", "ours", "table", "game"))
print("\n".join(rows))
for k in ("Win", "Draw", "Loss"):
    r = scores[k]
    print("table %-4s for corvane-strong: %3d games: %d won, %d drawn, %d lost" % (k, len(r), r.count("Win"), r.count("Draw"), r.count("Loss")))
print("games %d (expected %d), results that broke the table result or faults: %d" % (len(games), 2 * positions, failed))
sys.exit(1 if failed or len(games) != 2 * positions else 0)
PY
