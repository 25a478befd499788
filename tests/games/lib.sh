# shellcheck shell=bash
# Shared by tests/games/game_test.sh and tools/stress.sh: plays Corvane against
# Debian's chess engines in xboard's match mode (headless, under xvfb-run, Corvane
# through polyglot) and scans the saved games and the logs for faults.
#
# One "match" is one xboard instance in its own directory:
#   games.pgn            the games xboard saved
#   xboard.out           xboard's stdout/stderr (the final score line, errors)
#   xboard.debug         everything xboard sent to and received from both sides
#   corvane/polyglot.log the UCI dialogue with Corvane (its own bestmove lines)
#   opponent/            the opponent's working directory (polyglot.log for a UCI opponent)
#   rc, meta             xboard's exit status; the match's parameters
# games_scan then writes results.txt (one line per game) and faults.txt (one per fault).

export PATH="$PATH:/usr/games"

# Debian package of each program we may need.
games_package_of() {
  case $1 in
    xvfb-run) echo xvfb ;;
    *) echo "$1" ;;
  esac
}

# games_ensure PROGRAM...: installs the Debian packages of the programs that are
# missing (CI machines start bare). Needs root or password-less sudo.
games_ensure() {
  local missing=() p
  for p in "$@"; do
    command -v "$p" >/dev/null 2>&1 || missing+=("$(games_package_of "$p")")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
      sudo="sudo -n"
    else
      echo "missing ${missing[*]}: run as root or install them: apt-get install -y ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "installing ${missing[*]} (apt-get)" >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 &&
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2 || {
      echo "apt-get install ${missing[*]} failed" >&2
      return 1
    }
  for p in "$@"; do
    command -v "$p" >/dev/null 2>&1 || { echo "$p still missing after apt-get install" >&2; return 1; }
  done
}

# games_absolute PATH: the absolute path of an executable file.
games_absolute() {
  local p
  p=$(command -v "$1") || return 1
  [ -x "$p" ] || return 1
  case $p in /*) ;; *) p=$(cd "$(dirname "$p")" && pwd)/$(basename "$p") ;; esac
  echo "$p"
}

# games_engine_name ENGINE: the engine's "id name", which polyglot passes on to
# xboard as the player's name in the PGN. Run in an empty directory so that no
# parameter file is picked up.
games_engine_name() {
  local dir name
  dir=$(mktemp -d) || return 1
  name=$(cd "$dir" && printf 'uci\nquit\n' | timeout 20 "$1" 2>/dev/null | sed -n 's/^id name //p' | tail -n 1)
  rmdir "$dir"
  [ -n "$name" ] && echo "$name"
}

# games_fens FILE: the positions of an EPD or FEN file as full FENs, one a line.
# Blank lines and lines starting with # are skipped; EPD operations are dropped
# and missing move counters become "0 1".
games_fens() {
  awk '/^[[:space:]]*(#|$)/ {next}
       NF >= 4 { f = $1 " " $2 " " $3 " " $4
                 if ($5 ~ /^[0-9]+$/ && $6 ~ /^[0-9]+$/) f = f " " $5 " " $6; else f = f " 0 1"
                 print f }' "$1"
}

# games_play DIR ENGINE OPPONENT FENFILE GAMES COLOURS TC INC LIMIT [OFFSET] [HASH]
#   OPPONENT  "cecp:COMMAND" (xboard protocol) or "uci:COMMAND[:Name=Value,...]"
#   FENFILE   positions, one full FEN a line, used in order
#   COLOURS   alternate: each position twice, Corvane white first, then black
#             white / black: Corvane keeps that colour, one game per position
#   TC, INC   xboard clock: base MIN:SEC and increment in seconds
#   LIMIT     wall-clock seconds after which the whole instance is killed
#   OFFSET    number of games before this match (for global game numbers)
#   HASH      xboard's hash size in MB, which polyglot hands to Corvane's "hash"
#             option (a power of two: 20 is 2^20 entries, 24 MiB); "default"
#             leaves xboard's own setting (64, a size Corvane refuses with
#             "info string bad hash size" and plays on with its table)
# Corvane is always xboard's first engine, so its log is DIR/corvane/polyglot.log.
# From the environment: GAMES_ENGINE_OPTIONS, UCI options for Corvane
# ("MultiPV=3"; a check takes 1 or 0, "UCI_LimitStrength=1": polyglot 2.0.4 drops
# a "true" unsent); GAMES_PONDER=1, both sides think on
# the opponent's time (xboard's -ponder; polyglot sends "go ponder").
games_play() {
  local dir=$1 engine=$2 opp=$3 fens=$4 games=$5 colours=$6 tc=$7 inc=$8 limit=$9 offset=${10:-0}
  local hash=${11:-20}
  local proto=${opp%%:*} rest=${opp#*:} oppcmd oppopts=
  if [ "$proto" = uci ]; then
    oppcmd=${rest%%:*}
    [ "$oppcmd" != "$rest" ] && oppopts=${rest#*:}
  else
    oppcmd=$rest
  fi
  mkdir -p "$dir/corvane" "$dir/opponent" "$dir/home" || return 1
  cp "$fens" "$dir/positions.fen"
  {
    echo "opponent=$opp"; echo "games=$games"; echo "colours=$colours"
    echo "clock=$tc+$inc"; echo "limit=$limit"; echo "offset=$offset"
  } > "$dir/meta"

  local args=(-noGUI -xexit -saveSettingsOnExit false -soundProgram ""
    -adapterCommand 'polyglot -noini -log true -lf "%fd/polyglot.log" -ec "%fcp" -ed "%fd"'
    -smpCores 1 -defaultCacheSizeEGTB 0 -egtFormats ""
    -fcp "$engine" -fd "$dir/corvane" -fUCI
    -scp "$oppcmd" -sd "$dir/opponent"
    -lpf "$dir/positions.fen" -mg "$games" -tc "$tc" -inc "$inc" -autoflag
    -sgf "$dir/games.pgn" -debug -nameOfDebugFile "$dir/xboard.debug")
  [ "$hash" != default ] && args+=(-defaultHashSize "$hash")
  if [ "${GAMES_PONDER:-0}" = 1 ]; then args+=(-ponder); else args+=(-xponder); fi
  [ -n "${GAMES_ENGINE_OPTIONS:-}" ] && args+=(-firstOptions "$GAMES_ENGINE_OPTIONS")
  [ "$proto" = uci ] && args+=(-sUCI)
  [ -n "$oppopts" ] && args+=(-secondOptions "$oppopts")
  case $colours in
    alternate) args+=(-lpi -2) ;;
    white) args+=(-lpi -1 -sameColorGames "$games") ;;
    black) args+=(-lpi -1 -sameColorGames "$games" -firstPlaysBlack true) ;;
    *) echo "games_play: bad colours '$colours'" >&2; return 1 ;;
  esac

  local attempt rc
  for attempt in 1 2; do
    rm -f "$dir/games.pgn" "$dir/xboard.debug" "$dir"/corvane/polyglot.log "$dir"/opponent/polyglot.log
    # timeout leads its own process group: killing it (on the limit, or by
    # games_stop) takes xvfb-run, Xvfb, xboard, polyglot and both engines along.
    ( cd "$dir" && HOME="$dir/home" exec timeout -k 10 "$limit" \
        xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 800x600x24" xboard "${args[@]}" \
        > "$dir/xboard.out" 2>&1 ) &
    echo $! > "$dir/pid"
    wait $!
    rc=$?
    rm -f "$dir/pid"
    # A display number taken by someone else between the check and the start is
    # the only failure worth a second try: no game has been played then.
    grep -q 'Xvfb failed to start' "$dir/xboard.out" || break
    sleep 2
  done
  echo "$rc" > "$dir/rc"
}

# games_stop DIR...: kills the matches still running in these directories.
games_stop() {
  local d pid
  for d in "$@"; do
    [ -f "$d/pid" ] || continue
    pid=$(cat "$d/pid" 2>/dev/null) || continue
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  done
}

# games_scan DIR NAME: checks one finished match. NAME is Corvane's "id name".
# Writes DIR/results.txt: "GAME RESULT SCORE COLOUR OPPONENT {ending}" with SCORE
# W, D or L for Corvane, and DIR/faults.txt: "game GAME: what (the log line)".
# GAME is the global game number (OFFSET + number within the match), or "-".
# Returns 1 when there is a fault.
games_scan() {
  local dir=$1 name=$2
  local expected offset limit rc
  expected=$(sed -n 's/^games=//p' "$dir/meta")
  offset=$(sed -n 's/^offset=//p' "$dir/meta")
  limit=$(sed -n 's/^limit=//p' "$dir/meta")
  rc=$(cat "$dir/rc" 2>/dev/null || echo missing)
  local faults="$dir/faults.txt"
  : > "$faults"
  touch "$dir/games.pgn" "$dir/xboard.debug" "$dir/xboard.out"

  # The instance itself: finished in time, exited cleanly, printed its score.
  case $rc in
    0) ;;
    124|137) echo "game -: unfinished match: xboard did not exit within ${limit} s and was killed" >> "$faults" ;;
    *) echo "game -: xboard exited with status $rc" >> "$faults" ;;
  esac
  grep -aq 'final score' "$dir/xboard.out" ||
    echo "game -: xboard printed no final score (match did not run to its end)" >> "$faults"
  grep -aiE 'error|illegal|exited|broken pipe|killed|segmentation|abort|xvfb-run' "$dir/xboard.out" |
    sed 's/^/game -: xboard output: /' >> "$faults"

  # Games: the saved PGN against the number asked for, and each result.
  awk -v name="$name" -v offset="$offset" -v expected="$expected" -v faults="$faults" '
    function finish() {
      if (!started) return
      g = offset + n
      res = tag
      tok = ""
      k = split(text, w, /[ \t]+/)
      for (i = k; i >= 1; i--) if (w[i] != "") { tok = w[i]; break }
      ending = ""
      if (match(text, /\{[^}]*\}[ \t]*[^ \t{}]*[ \t]*$/)) {
        ending = substr(text, RSTART, RLENGTH)
        sub(/\}[^}]*$/, "}", ending)
      }
      if (white == name) { colour = "white"; opp = black } else if (black == name) { colour = "black"; opp = white } else { colour = "?"; opp = white "/" black }
      if (res != "1-0" && res != "0-1" && res != "1/2-1/2")
        printf "game %d: result \"%s\" is not a finished game %s\n", g, res, ending >> faults
      else if (tok != res)
        printf "game %d: Result tag %s but the movetext ends with \"%s\"\n", g, res, tok >> faults
      if (colour == "?")
        printf "game %d: Corvane (\"%s\") is neither White (\"%s\") nor Black (\"%s\")\n", g, name, white, black >> faults
      score = "?"
      if (res == "1/2-1/2") score = "D"
      else if ((res == "1-0" && colour == "white") || (res == "0-1" && colour == "black")) score = "W"
      else if (res == "1-0" || res == "0-1") score = "L"
      low = tolower(ending)
      # "White wins on time" or a fallen flag; xboard scores a flag
      # against a bare king as a draw, so the text decides, not the result.
      loser = ""
      if (low ~ /white wins on time|black.s flag fell/) loser = "black"
      else if (low ~ /black wins on time|white.s flag fell/) loser = "white"
      else if (low ~ /on time|flag/) loser = "?"
      if (loser == colour || loser == "?")
        printf "game %d: Corvane lost on time %s\n", g, ending >> faults
      else if (loser != "")
        printf "game %d: note: the opponent lost on time %s\n", g, ending > "/dev/stderr"
      if (low ~ /illegal|invalid|forfeit/)
        printf "game %d: illegal move %s\n", g, ending >> faults
      if (low ~ /xboard exit/)
        printf "game %d: cut off by the end of xboard %s\n", g, ending >> faults
      if (low ~ /exited|disconnect|crash|broken/)
        printf "game %d: engine lost its connection %s\n", g, ending >> faults
      printf "%d %s %s %s %s %s\n", g, res, score, colour, opp, ending
    }
    /^\[Event / { finish(); started = 1; n++; text = ""; tag = ""; white = ""; black = ""; next }
    /^\[White "/ { white = $0; sub(/^\[White "/, "", white); sub(/"\]$/, "", white); next }
    /^\[Black "/ { black = $0; sub(/^\[Black "/, "", black); sub(/"\]$/, "", black); next }
    /^\[Result "/ { tag = $0; sub(/^\[Result "/, "", tag); sub(/"\]$/, "", tag); next }
    /^\[/ { next }
    { text = text " " $0 }
    END {
      finish()
      if (n != expected)
        printf "game -: %d game(s) in the PGN, %d expected\n", n, expected >> faults
    }' "$dir/games.pgn" > "$dir/results.txt" 2> "$dir/notes.txt"

  # xboard's own view: illegal moves, forfeits, lost engines. A line belongs to
  # the game whose "result" xboard has not yet sent to the first engine. An
  # engine's "Illegal move" counts when it names a move: Phalanx answers the
  # "computer" command with "Illegal move: computer".
  awk -v offset="$offset" '
    /<(first|second): *Illegal move.*[a-h][1-8]|Illegal move "|[Ff]orfeit due to|exited unexpectedly|Broken pipe|[Ff]alse illegal-move claim|[Ee]rror writing/ {
      printf "game %d: xboard.debug: %s\n", offset + n + 1, $0 }
    / >first : result / { n++ }' "$dir/xboard.debug" >> "$faults"

  # The UCI side, from polyglot: illegal moves, engine errors, a lost or crashed
  # engine, and upper-case promotion letters (UCI writes them in lower case; a
  # strict GUI would forfeit the game).
  local who log
  for who in corvane opponent; do
    log="$dir/$who/polyglot.log"
    [ -f "$log" ] || continue
    awk -v offset="$offset" -v who="$who" -v expected="$expected" '
      { g = offset + (n < expected ? n + 1 : expected) }
      /GUI->Adapter: result / { n++ }
      /Adapter->Engine: quit/ { quitting = 1 }
      /Adapter->GUI: .*illegal engine move|POLYGLOT ILLEGAL MOVE/ { printf "game %d: %s polyglot.log: %s\n", g, who, $0 }
      /Engine->Adapter: bestmove [a-h][1-8][a-h][1-8][A-Z]/ {
        printf "game %d: %s upper-case promotion letter: %s\n", g, who, $0 }
      /Engine->Adapter: bestmove/ && !/Engine->Adapter: bestmove [a-h][1-8][a-h][1-8][A-Za-z]?( |$)/ {
        printf "game %d: %s malformed bestmove: %s\n", g, who, $0 }
      # A hash size outside 1..31 is refused with one line, and play goes on:
      # what the engine must say to a GUI whose setting it cannot use.
      /Adapter->Engine: setoption name hash value / { v = $NF; refused = (v !~ /^[0-9]+$/ || v < 1 || v > 31) }
      /Engine->Adapter: info string bad hash size/ && refused { refused = 0; next }
      /Engine->Adapter: ([Ee]rror|info string (bad|unable))/ { printf "game %d: %s reported an error: %s\n", g, who, $0 }
      /Engine->Adapter: EOF/ && !quitting { printf "game %d: %s closed its output before quit (crash?): %s\n", g, who, $0 }
      /terminated with signal|exited with status [1-9]/ { printf "game %d: %s exit: %s\n", g, who, $0 }
    ' "$log" >> "$faults"
  done

  [ ! -s "$faults" ]
}

# games_tally FILE...: "W D L" summed over results.txt files.
games_tally() {
  cat "$@" 2>/dev/null | awk '{ c[$3]++ } END { printf "%d %d %d\n", c["W"], c["D"], c["L"] }'
}
