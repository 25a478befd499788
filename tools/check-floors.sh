#!/usr/bin/env bash
# The two programs share the board, move generation, keys and console input,
# and nothing else: checked from what the linker put into each executable.
#   1. corvane holds no function of corvane-strong's floor (strong/);
#   2. corvane-strong holds no function of corvane's search (its table and
#      principal-variation table among them), evaluation (its parameter file
#      reader among them) or front end;
#   3. no function of one engine has the name of a function of the other.
# Usage: tools/check-floors.sh BUILD_DIRECTORY (a Linux build, not stripped)
set -euo pipefail
build="${1:?usage: tools/check-floors.sh BUILD_DIRECTORY}"

# The functions (text symbols, global or local) an archive or executable
# defines, with their arguments (an overload of a shared function is not the
# shared function); the C++ library's own and the compiler's are left out.
functions() {
  nm -C --defined-only "$@" 2>/dev/null | awk '$2 ~ /^[Tt]$/' | cut -d' ' -f3- |
    sed -e 's/(anonymous namespace):://g' -e 's/ \[clone .*$//' |
    grep -v -e '^std::' -e '^__' -e '^_' -e 'static initialization' -e 'lambda' -e '^main$' -e '^$' |
    sort -u
}
# The same by name alone.
names() { sed 's/(.*$//' | sort -u; }

strong_libraries=("$build/strong/libcorvane_strong.a" "$build/strong/libcorvane_strong_eval.a")
classic_libraries=("$build/search/libcorvane_search.a" "$build/eval/libcorvane_eval.a"
                   "$build/frontend/libcorvane_frontend.a")
# A library moved or renamed would otherwise drop out of the comparison unseen.
for file in "${strong_libraries[@]}" "${classic_libraries[@]}" "$build/corvane" "$build/corvane-strong"; do
  [ -f "$file" ] || { echo "check-floors: no $file (a library moved? this script names each one)"; exit 2; }
done
strong=$(functions "${strong_libraries[@]}")
classic=$(functions "${classic_libraries[@]}")
[ -n "$strong" ] && [ -n "$classic" ] || { echo "check-floors: no symbols read from $build"; exit 2; }

failed=0
report() {  # title, names
  if [ -n "$2" ]; then
    echo "$1:"
    sed 's/^/  /' <<<"$2"
    failed=1
  fi
}
report "corvane holds functions of corvane-strong" "$(comm -12 <(functions "$build/corvane") <(echo "$strong"))"
report "corvane-strong holds functions of corvane" "$(comm -12 <(functions "$build/corvane-strong") <(echo "$classic"))"
report "functions of both engines with one name" "$(comm -12 <(names <<<"$strong") <(names <<<"$classic"))"
if [ "$failed" = 0 ]; then
  echo "floors apart: corvane-strong's $(wc -l <<<"$strong") functions, corvane's $(wc -l <<<"$classic"), none in the other program, no name in both"
fi
exit "$failed"
