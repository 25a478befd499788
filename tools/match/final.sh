#!/usr/bin/env bash
# The proof matches after a climb: corvane-strong against the yardsticks and
# against an older build of itself, one thread each, 64 MB of table each,
# 5 s + 0.05 s, from the final book (lines no SPRT and nothing that fitted
# play ever used), every opening with both colours; one log row each.
#
#   tools/match/final.sh NEW OLD [CONCURRENCY]
#
# NEW is the corvane-strong to judge, OLD the build it is compared with.
# GAMES_YARDSTICK (default 200) and GAMES_SELF (default 400) set the counts.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -ge 2 ] || { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
new=$1 old=$2 conc=${3:-8}
book=${BOOK:-$here/books/final.pgn}
[ -f "$book" ] || bash "$here/make-books.sh" "$(dirname "$book")"
yard=${GAMES_YARDSTICK:-200} self=${GAMES_SELF:-400}
run() {  # name, old command, old options, games
  tools_out=$(mktemp -d /tmp/final-XXXX)
  bash "$here/sprt.sh" --name "final: $1" --new "$new" --old "$2" --old-options "$3" --games "$4" \
      --tc 5+0.05 --hash 64 --concurrency "$conc" --book "$book" --out "$tools_out" --note "proof match, final book"
}
run "Toga II 3.0" /usr/games/toga2 "Number of Threads=1" "$yard"
run "Glaurung 2.2" /usr/games/glaurung "Threads=1" "$yard"
run "Ethereal 12" /usr/games/ethereal-chess "Threads=1" "$yard"
run "the build this climb started from" "$old" "" "$self"
