#!/usr/bin/env bash
# A deliberately faulty engine for the game test's self-check: it runs the real
# engine and breaks one rule on its third bestmove (or on every promotion).
# Usage: fault_engine.sh MODE ENGINE
#   none     pass everything through unchanged
#   illegal  answer "bestmove a1a1"
#   slow     hold the bestmove back for 8 s (a loss on time at a 4 s clock)
#   crash    kill the engine and exit without answering
#   upper    write promotion letters in upper case
#   error    print an engine error line before the bestmove
set -u
mode=$1 engine=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/in" "$dir/out"
"$engine" < "$dir/in" > "$dir/out" &
epid=$!
exec 3> "$dir/in" 4< "$dir/out"
( while IFS= read -r l; do printf '%s\n' "$l" >&3; done ) <&0 > /dev/null &
fpid=$!
exec 3>&-
n=0
while IFS= read -r line <&4; do
  case $line in
    bestmove*)
      n=$((n + 1))
      if [ "$n" -eq 3 ]; then
        case $mode in
          illegal) line="bestmove a1a1" ;;
          slow) sleep 8 ;;
          crash) kill -9 "$epid"; kill "$fpid"; exit 1 ;;
          error) echo "error: illegal move e2e4" ;;
        esac
      fi
      [ "$mode" = upper ] && line=$(printf '%s\n' "$line" | sed 's/^\(bestmove [a-h][1-8][a-h][1-8]\)\([qrbn]\)/\1\U\2/')
      ;;
  esac
  printf '%s\n' "$line"
done
wait "$epid"
