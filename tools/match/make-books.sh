#!/usr/bin/env bash
# Make the three opening books from Scid's named lines and check that fastchess takes every line.
#
#   tools/match/make-books.sh [OUTDIR]      (default tools/match/books/)
#
# OUTDIR/test.pgn is for matches and SPRTs, OUTDIR/data.pgn for games that make training
# data, OUTDIR/final.pgn for the proof matches after a climb; make_books.py says how they
# are split. Then fastchess loads each book whole (it
# replays every line and logs "Failed to parse move" for any move that is not legal) and
# plays a few one-second games from it; pgn-extract, when installed, checks every move again.
# CHECK_ENGINE (default /usr/games/stockfish) plays those games; NO_CHECK=1 skips the checks.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
outdir=${1:-$here/books}
eco=/usr/share/scid/data/scid.eco
[ -f "$eco" ] || { echo "make-books.sh: $eco is missing: apt-get install -y scid-data" >&2; exit 2; }

python3 "$here/make_books.py" "$outdir" --eco "$eco"
[ "${NO_CHECK:-0}" = 1 ] && exit 0

fail=0
engine=${CHECK_ENGINE:-/usr/games/stockfish}
if command -v fastchess >/dev/null && [ -x "$engine" ]; then
  for book in test data final; do
    dir=$(mktemp -d "/tmp/book-check-$book.XXXX")
    ( cd "$dir" && fastchess -engine "cmd=$engine" name=a -engine "cmd=$engine" name=b \
        -each tc=1+0.01 option.Hash=16 \
        -openings "file=$(realpath "$outdir/$book.pgn")" format=pgn order=random -srand 1 \
        -repeat -rounds 2 -concurrency 4 -pgnout file=games.pgn -log file=fastchess.log level=warn \
        > fastchess.out 2>&1 ) || { echo "make-books.sh: fastchess failed on $book.pgn, see $dir" >&2; fail=1; continue; }
    bad=$(grep -c "Failed to parse" "$dir/fastchess.log" || true)
    played=$(grep -c '^\[Event ' "$dir/games.pgn" || true)
    books=$(grep -c '{book}' "$dir/games.pgn" || true)
    echo "$book.pgn: fastchess: $bad lines rejected; $played games played from it ($dir)"
    [ "$bad" -eq 0 ] && [ "$played" -eq 4 ] && [ "$books" -gt 0 ] || fail=1
  done
else
  echo "make-books.sh: no fastchess or no $engine: fastchess check skipped" >&2
fi

px=$(command -v pgn-extract || echo /usr/games/pgn-extract)
if [ -x "$px" ]; then
  for book in test data final; do
    # -r: report errors only; it names each move it cannot play
    errs=$("$px" -r -s "$outdir/$book.pgn" 2>&1 | tr '\r' '\n' | grep -v '^Games: [0-9]*$' | grep -c . || true)
    echo "$book.pgn: pgn-extract: $errs error lines"
    [ "$errs" -eq 0 ] || fail=1
  done
fi
exit $fail
