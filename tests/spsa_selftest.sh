#!/usr/bin/env bash
# The SPSA driver against its model engine: it must climb from the ends of
# the ranges toward their middles (where the model is strongest), leave a
# parameter already there near it, and a run stopped and started again must
# end exactly where an unbroken run ends.
set -euo pipefail
spsa="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/tune/spsa.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'A 20 0 200 10 0.02\nB 180 0 200 10 0.02\nC 100 50 150 5 0.02\n' > "$work/params"

whole=$(python3 "$spsa" --simulate --params "$work/params" --iterations 300 --pairs 8 --seed 5 --out "$work/whole" | tail -n 1)
python3 "$spsa" --simulate --params "$work/params" --iterations 300 --pairs 8 --seed 5 --out "$work/broken" --stop-after 120 >/dev/null
broken=$(python3 "$spsa" --simulate --params "$work/params" --iterations 300 --pairs 8 --seed 5 --out "$work/broken" | tail -n 1)
echo "unbroken: $whole"
echo "stopped at 120 and resumed: $broken"
[ "$whole" = "$broken" ] || { echo "FAIL: the resumed run ended elsewhere"; exit 1; }

value() { sed -n "s/.* $1=\(-\{0,1\}[0-9]*\).*/\1/p" <<<"$whole"; }
near() {  # name, target, tolerance
  local v; v=$(value "$1")
  [ -n "$v" ] || { echo "FAIL: no value for $1 in: $whole"; exit 1; }
  local d=$(( v > $2 ? v - $2 : $2 - v ))
  [ "$d" -le "$3" ] || { echo "FAIL: $1 ended at $v, more than $3 from $2"; exit 1; }
}
near A 100 35
near B 100 35
near C 100 15

# --r-end replaces every parameter's rate: the file's own rate given again
# changes nothing, a smaller one moves theta less.
same=$(python3 "$spsa" --simulate --params "$work/params" --iterations 300 --pairs 8 --seed 5 --out "$work/same" --r-end 0.02 | tail -n 1)
[ "$same" = "$whole" ] || { echo "FAIL: --r-end at the file's rate ended elsewhere: $same"; exit 1; }
slow=$(python3 "$spsa" --simulate --params "$work/params" --iterations 300 --pairs 8 --seed 5 --out "$work/slow" --r-end 0.002 | tail -n 1)
slow_a=$(sed -n 's/.* A=\(-\{0,1\}[0-9]*\).*/\1/p' <<<"$slow")
[ -n "$slow_a" ] && [ "$slow_a" -lt "$(value A)" ] ||
  { echo "FAIL: a tenth of the rate took A from 20 to $slow_a, the whole rate to $(value A)"; exit 1; }
echo "ok"
