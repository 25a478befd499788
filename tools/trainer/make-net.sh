#!/usr/bin/env bash
# A net from a data folder in one command: builds corvane-train, trains,
# quantises, writes the net and its record.
#
#   tools/trainer/make-net.sh DATA OUT_NAME [corvane-train options]
#
# DATA is a folder of record files (a data generator's run: ~/corvane-data/RUN)
# or one file; the options are corvane-train's (--hidden, --epochs,
# --result-weight, --resume CKPT, ...; `corvane-train` alone lists them).
# Writes, in NETS (~/corvane-nets):
#   OUT_NAME.nnue               the quantised net (tools/trainer/netfile.h)
#   OUT_NAME.txt                its record: data, options, losses by epoch, the
#                               quantised net's agreement with the float one,
#                               and the trainer's commit
#   OUT_NAME.log                what the trainer printed
#   OUT_NAME-checkpoints/       the float state after each epoch (--resume one
#                               of them to go on)
# An existing OUT_NAME.nnue is kept unless the options --resume a run.
# BUILD names the build folder (build-train beside the sources; Release),
# JOBS the build's parallel jobs (6).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD:-$root/build-train}
nets=${NETS:-$HOME/corvane-nets}

usage() { sed -n '2,24p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
die() { echo "make-net.sh: $*" >&2; exit 1; }
[ $# -ge 2 ] || usage
data=$1
name=$2
shift 2
case $name in
  ''|*/*|.*) die "a net's name is one plain word: '$name'" ;;
esac
[ -e "$data" ] || die "no data at $data"
resume=0
for arg in "$@"; do [ "$arg" = --resume ] && resume=1; done
if [ -e "$nets/$name.nnue" ] && [ $resume = 0 ]; then
  die "$nets/$name.nnue exists: another name, or --resume one of its checkpoints"
fi

mkdir -p "$nets"
echo "make-net.sh: building corvane-train in $build"
{ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build" -j"${JOBS:-6}" --target corvane-train; } > "$nets/$name.build.log" 2>&1 ||
  die "the build failed, see $nets/$name.build.log"
rm -f "$nets/$name.build.log"

if commit=$(git -C "$root" rev-parse HEAD 2> /dev/null); then
  changed=$(git -C "$root" status --porcelain -- tools/trainer tools/datagen/record.h tools/datagen/record.cpp | wc -l)
  source="commit $commit ($changed files of tools/trainer and the record differing from it)"
else
  source="$root, a source tree outside git"
fi
if ! "$build/tools/corvane-train" --data "$data" --out "$nets/$name" "$@" 2>&1 | tee "$nets/$name.log"; then
  die "corvane-train failed, see $nets/$name.log"
fi
{
  echo
  echo "## Trainer"
  echo
  echo "corvane-train built from $source; trained on $(nproc) cores ($(uname -n)), finished $(date -u '+%Y-%m-%d %H:%M') UTC."
} >> "$nets/$name.txt"
echo "make-net.sh: $nets/$name.nnue and $nets/$name.txt"
