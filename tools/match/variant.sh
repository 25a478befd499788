#!/usr/bin/env bash
# Builds corvane-strong from a commit with some of its search parts' defaults
# (strong::Features in strong/features.h; StrongFeatures in strong/strong.h
# before the engine was cut by concern) changed: the candidate (or the reference) of a test of one part, since
# fastchess sends only the options an engine lists and the With/Without
# switches are hidden.
#
#   tools/match/variant.sh OUT [--commit REV] [FEATURE=true|false ...]
#
# OUT is the binary to write; REV defaults to HEAD. The build goes in a
# worktree under /tmp that is removed afterwards. Prints the binary's bench.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -ge 1 ] || { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
out=$(realpath -m "$1"); shift
rev=HEAD
if [ "${1:-}" = --commit ]; then rev=$2; shift 2; fi

tree=$(mktemp -d /tmp/corvane-variant-XXXX)
trap 'git -C "$root" worktree remove --force "$tree" >/dev/null 2>&1 || rm -rf "$tree"' EXIT
git -C "$root" worktree add -q --detach "$tree" "$rev"
parts=strong/features.h
[ -f "$tree/$parts" ] || parts=strong/strong.h
for setting in "$@"; do
  feature=${setting%%=*} value=${setting#*=}
  case $value in true|false) ;; *) echo "variant.sh: $setting: the value is true or false" >&2; exit 2 ;; esac
  grep -q "^    bool $feature = [a-z]*;" "$tree/$parts" ||
    { echo "variant.sh: no feature '$feature' in $parts" >&2; exit 2; }
  sed -i "s/^    bool $feature = [a-z]*;/    bool $feature = $value;/" "$tree/$parts"
done
cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$tree/build" --target corvane-strong -j "${JOBS:-2}" >/dev/null
mkdir -p "$(dirname "$out")"
cp "$tree/build/corvane-strong" "$out"
echo "$out ($(git -C "$tree" rev-parse --short HEAD)${*:+ with $*}): $("$out" bench </dev/null | grep '^Bench:')"
