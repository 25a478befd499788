#!/usr/bin/env bash
# One SPRT (or one fixed-length match) between two UCI engines with fastchess, and one row
# in the match log for it.
#
#   tools/match/sprt.sh --name "change" --new CMD --old CMD [options]
#
#   --name TEXT          what is being tested (goes into the log)
#   --new CMD            the candidate: a path or a command with arguments ("gnuchess --uci")
#   --old CMD            the reference: our previous build, or any UCI engine (/usr/games/toga2)
#   --new-options LIST   UCI options for --new only, "Hash=64,Threads=2" (an option name may
#   --old-options LIST   hold spaces: "Number of Threads=1")
#   --new-name N, --old-name N   names in fastchess and the PGN (default: the binaries' names;
#                        "new-X" and "old-X" when both are the same binary)
#   --new-desc TEXT, --old-desc TEXT   what the builds are, for the log (default: the source
#                        commit when the binary sits in a CMake build of a git tree, else the
#                        engine's UCI name; the binary's sha256 prefix either way)
#   --tc T               clock for both, fastchess syntax (default 8+0.08)
#   --hash MB            Hash for both unless their options set it (default 64; 0 leaves it)
#   --concurrency N      games at once (default 2)
#   --sprt "ARGS"        SPRT bounds (default "elo0=0 elo1=5"; alpha=beta=0.05 and
#                        model=normalized unless given)
#   --games N            play N games: a fixed match, or with --sprt a cap on the SPRT
#   --book FILE          PGN book (default tools/match/books/test.pgn, made when missing)
#   --seed N             seed of the opening order (default 20261218)
#   --out DIR            run directory: games.pgn, fastchess.out, config.json (default a new
#                        directory under /tmp)
#   --log FILE           match log (default tools/match/log.md)
#   --note TEXT          free text for the log
#   --no-log             play and report, write nothing to the log
#
# Every opening is played twice, once with each colour (-repeat), in a random but fixed order;
# a crashed engine is restarted (-recover) and the game scored as the fault it was.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
die() { echo "sprt.sh: $*" >&2; exit 2; }

name="" new="" old="" new_opts="" old_opts="" new_name="" old_name="" new_desc="" old_desc=""
tc="8+0.08" hash=64 conc=2 sprt="" sprt_given=0 games=0 book="" seed=20261218 out="" log="$here/log.md"
note="" no_log=0

while [ $# -gt 0 ]; do
  opt=$1
  case $opt in
    --no-log) no_log=1; shift; continue ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  esac
  [ $# -ge 2 ] || die "$opt needs a value"
  val=$2; shift 2
  case $opt in
    --name) name=$val ;;
    --new) new=$val ;;
    --old) old=$val ;;
    --new-options) new_opts=$val ;;
    --old-options) old_opts=$val ;;
    --new-name) new_name=$val ;;
    --old-name) old_name=$val ;;
    --new-desc) new_desc=$val ;;
    --old-desc) old_desc=$val ;;
    --tc) tc=$val ;;
    --hash) hash=$val ;;
    --concurrency) conc=$val ;;
    --sprt) sprt=$val; sprt_given=1 ;;
    --games) games=$val ;;
    --book) book=$val ;;
    --seed) seed=$val ;;
    --out) out=$val ;;
    --log) log=$val ;;
    --note) note=$val ;;
    *) die "unknown option $opt (see --help)" ;;
  esac
done

[ -n "$name" ] || die "--name is required"
[ -n "$new" ] && [ -n "$old" ] || die "--new and --old are required"
[[ $games =~ ^[0-9]+$ ]] || die "--games wants a number"
[[ $conc =~ ^[1-9][0-9]*$ ]] || die "--concurrency wants a number"
command -v fastchess >/dev/null || die "fastchess is not on PATH (bash /work/shared/tools/fastchess/build.sh)"

# A fixed match is asked for by --games alone; --sprt (or neither) means an SPRT.
mode=sprt
if [ "$games" -gt 0 ] && [ $sprt_given -eq 0 ]; then mode=fixed; fi
if [ $mode = sprt ]; then
  [ -n "$sprt" ] || sprt="elo0=0 elo1=5"
  [[ $sprt == *alpha=* ]] || sprt+=" alpha=0.05"
  [[ $sprt == *beta=* ]] || sprt+=" beta=0.05"
  [[ $sprt == *model=* ]] || sprt+=" model=normalized"
fi

if [ -z "$book" ]; then
  book="$here/books/test.pgn"
  [ -s "$book" ] || "$here/make-books.sh" "$here/books" >&2
fi
[ -s "$book" ] || die "no book at $book"
book=$(realpath "$book")

# "path arg arg" -> the program's absolute path and the rest, for fastchess's cmd= and args=
resolve() {  # sets prog and args
  local -a words
  read -ra words <<<"$1"
  [ ${#words[@]} -gt 0 ] || die "empty engine command"
  prog=${words[0]}
  if [[ $prog != */* ]]; then
    if command -v "$prog" >/dev/null; then prog=$(command -v "$prog")
    elif [ -x "/usr/games/$prog" ]; then prog="/usr/games/$prog"
    fi
  fi
  [ -f "$prog" ] && [ -x "$prog" ] || die "not an executable: ${words[0]}"
  prog=$(realpath "$prog")
  args="${words[*]:1}"
}
resolve "$new"; new_prog=$prog new_args=$args
resolve "$old"; old_prog=$prog old_args=$args

if [ -z "$new_name" ] && [ -z "$old_name" ] && [ "$(basename "$new_prog")" = "$(basename "$old_prog")" ]; then
  new_name="new-$(basename "$new_prog")"; old_name="old-$(basename "$old_prog")"
fi
[ -n "$new_name" ] || new_name=$(basename "$new_prog")
[ -n "$old_name" ] || old_name=$(basename "$old_prog")
[ "$new_name" != "$old_name" ] || die "both engines are named $new_name: give --new-name/--old-name"

# "A=1,B c=2" -> option.A=1 and "option.B c=2", one word each; Hash from --hash unless set here
options() {  # sets opts
  local item have_hash=0
  local -a items
  opts=()
  IFS=, read -ra items <<<"$1"
  for item in "${items[@]}"; do
    item=$(echo "$item" | sed 's/^ *//; s/ *$//')
    [ -n "$item" ] || continue
    [[ $item == ?*=* ]] || die "option without a value: $item"
    [[ ${item%%=*} == Hash ]] && have_hash=1
    opts+=("option.$item")
  done
  if [ $have_hash -eq 0 ] && [ "$hash" != 0 ]; then opts+=("option.Hash=$hash"); fi
}
options "$new_opts"; new_o=("${opts[@]}")
options "$old_opts"; old_o=("${opts[@]}")

# The source commit of a binary built by CMake from a git tree, else the engine's own name.
describe() {
  local prog=$1 args=$2 d src="" desc=""
  d=$(dirname "$prog")
  for _ in 1 2 3; do
    if [ -f "$d/CMakeCache.txt" ]; then
      src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$d/CMakeCache.txt"); break
    fi
    d=$(dirname "$d")
  done
  if [ -n "$src" ] && git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    desc="$(basename "$prog") @ $(git -C "$src" describe --always --dirty --abbrev=7 2>/dev/null)"
  else
    # shellcheck disable=SC2086
    desc=$(printf 'uci\nquit\n' | timeout 10 "$prog" $args 2>/dev/null | sed -n 's/^id name //p' | head -1 || true)
    [ -n "$desc" ] || desc=$(basename "$prog")
  fi
  echo "$desc, sha256 $(sha256sum "$prog" | cut -c1-8)"
}
[ -n "$new_desc" ] || new_desc=$(describe "$new_prog" "$new_args")
[ -n "$old_desc" ] || old_desc=$(describe "$old_prog" "$old_args")
optlist() { local o s=""; for o in "$@"; do s+="${s:+, }${o#option.}"; done; [ -z "$s" ] || echo " [$s]"; }
new_desc+="$(optlist "${new_o[@]}")"
old_desc+="$(optlist "${old_o[@]}")"

if [ $mode = fixed ]; then
  rounds=$(( (games + 1) / 2 ))
elif [ "$games" -gt 0 ]; then
  rounds=$(( (games + 1) / 2 ))
else
  rounds=50000
fi
cap=$(( rounds * 2 ))

if [ -z "$out" ]; then
  slug=$(echo "$name" | tr -c 'A-Za-z0-9._-' '-' | tr -s '-' | cut -c1-40)
  out=$(mktemp -d "/tmp/match-$(date +%Y%m%d-%H%M%S)-${slug%-}.XXXX")
fi
mkdir -p "$out"
out=$(realpath "$out")
[ ! -e "$out/games.pgn" ] || die "$out already holds games.pgn: give a fresh --out"
case $log in /*) ;; *) log="$PWD/$log" ;; esac

engine_args() {  # prog args name options...
  local prog=$1 args=$2 nm=$3; shift 3
  printf '%s\0' -engine "cmd=$prog" "name=$nm"
  [ -z "$args" ] || printf '%s\0' "args=$args"
  [ $# -eq 0 ] || printf '%s\0' "$@"
}
cmd=(fastchess)
while IFS= read -r -d '' w; do cmd+=("$w"); done < <(engine_args "$new_prog" "$new_args" "$new_name" "${new_o[@]}")
while IFS= read -r -d '' w; do cmd+=("$w"); done < <(engine_args "$old_prog" "$old_args" "$old_name" "${old_o[@]}")
cmd+=(-each "tc=$tc"
      -openings "file=$book" format=pgn order=random -srand "$seed" -repeat -rounds "$rounds"
      -concurrency "$conc" -recover -ratinginterval 10
      -pgnout file=games.pgn append=false -log file=fastchess.log level=warn)
# shellcheck disable=SC2206
[ $mode = fixed ] || cmd+=(-sprt $sprt)

printf '%q ' "${cmd[@]}" > "$out/command.txt"; echo >> "$out/command.txt"
echo "sprt.sh: $mode, $new_name vs $old_name, tc $tc, up to $cap games, in $out" >&2

# tee -i -p: on Ctrl-C fastchess finishes its report, and the file keeps it all
interrupted=0
trap 'interrupted=1' INT
set +e
( cd "$out" && exec "${cmd[@]}" ) 2>&1 | tee -i -p "$out/fastchess.out" | grep --line-buffered -v '^Started game'
rc=${PIPESTATUS[0]}
set -e
trap - INT

if [ $interrupted -eq 1 ] || [ "$rc" -ne 0 ]; then
  echo "sprt.sh: fastchess stopped early (rc $rc$( [ $interrupted -eq 0 ] || echo ', interrupted')): nothing logged; output in $out" >&2
  exit 1
fi

clock="$tc, $conc at once"
if [ $no_log -eq 1 ]; then log="$out/log.md"; fi
python3 "$here/summarize.py" --dir "$out" --log "$log" --name "$name" --clock "$clock" \
  --new-name "$new_name" --old-name "$old_name" --new-desc "$new_desc" --old-desc "$old_desc" \
  --mode "$mode" --cap "$cap" --note "$note"
echo "sprt.sh: games in $out/games.pgn; row appended to $log" >&2
