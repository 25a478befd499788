#!/usr/bin/env bash
# PyChess's default game, played by script: the "Start Game" of its welcome
# screen is a human against the chosen engine at 5 min + 0, strength 20, which
# turns the engine's Ponder option on. PyChess runs headless under xvfb-run; a
# scripted human clicks its moves on the board with xdotool, moves that
# Stockfish at a low skill level chooses in a human's time. Corvane runs behind
# a logging wrapper, so the whole UCI dialogue is kept with timestamps.
#
# Usage: tests/games/pychess-games.sh ENGINE_BINARY GAMES OUTDIR
# Odd games Corvane plays White, even games Black. Per game: the result and how
# the game ended, from PyChess's own log; faults (Corvane lost on time, made a
# move PyChess refused, died, sent a bestmove while pondering, or the game did
# not finish); and Corvane's time per move: from "go" or "ponderhit" to
# "bestmove", the clock it was told, its real clock, the time as a fraction
# of the real clock. PyChess sends only "ponderhit" on a ponder hit, so the
# clock the engine knows then is the one from its "go ponder", which PyChess
# took before the engine's previous move: it is too large by that move's time.
# Settings (environment):
#   PYCHESS_JOBS         games at a time, default 2 (each on its own display)
#   PYCHESS_HUMAN_SKILL  Stockfish "Skill Level" of the scripted human, default 5
#   PYCHESS_MINUTES      the welcome screen's clock is fixed at 5 min + 0; this
#                        only sets the wall-clock limit, default 5
# Output in OUTDIR: summary.txt (also printed), results.txt, faults.txt,
# times.txt (one line per move), and per game gNN/ with uci.log (the wrapper's
# log), pychess.log (PyChess's debug log), driver.log, pychess.pgn (PyChess's
# autosave, written when the game is closed), screen-*.png (the board at start
# and at the end).
# Not part of CI: a game takes up to about 11 minutes.
# Exit status: 0 no fault, 1 faults, 2 bad usage or missing tools.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 ENGINE_BINARY GAMES OUTDIR" >&2; exit 2; }
engine=$(games_absolute "$1") || { echo "pychess games: '$1' is not an executable" >&2; exit 2; }
total=$2
case $total in ''|*[!0-9]*) echo "pychess games: GAMES must be a number" >&2; exit 2 ;; esac
[ "$total" -gt 0 ] || { echo "pychess games: GAMES must be at least 1" >&2; exit 2; }
out=$3
mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 2
jobs=${PYCHESS_JOBS:-2}
skill=${PYCHESS_HUMAN_SKILL:-5}
minutes=${PYCHESS_MINUTES:-5}

games_package_of() {
  case $1 in
    xvfb-run) echo xvfb ;;
    import) echo imagemagick ;;
    *) echo "$1" ;;
  esac
}
games_ensure pychess xvfb-run xauth xdotool import stockfish || { echo "pychess games: tools missing" >&2; exit 2; }
pychess_bin=$(command -v pychess)
stockfish_bin=$(command -v stockfish)
name=$(games_engine_name "$engine") || { echo "pychess games: $engine gave no \"id name\" line" >&2; exit 1; }
# Both clocks, engine discovery at start-up (slow on a busy machine) and slack.
limit=$(( 2 * minutes * 60 + 360 ))

# The driver: starts PyChess on the display xvfb-run gives it, starts the game
# from the welcome screen, then plays the human's side until PyChess ends the
# game, and writes "result RESULT STATUS REASON_NAME" to the result file.
driver=$(cat <<'PYEOF'
import glob, json, os, re, subprocess, sys, time

gdir, pychess_bin, stockfish_bin, engine_white, skill = sys.argv[1:6]
engine_white = engine_white == "1"
home = os.path.join(gdir, "home")
logf = open(os.path.join(gdir, "driver.log"), "a", buffering=1)
def say(*a):
    logf.write("%.3f %s\n" % (time.time(), " ".join(str(x) for x in a)))

sys.path.insert(0, "/usr/lib/python3/dist-packages")
from pychess.Utils import const

def xdo(*args):
    return subprocess.run(["xdotool"] + [str(a) for a in args], capture_output=True, text=True).stdout

def shot(name=None):
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True).stdout
    if name:
        subprocess.run(["import", "-window", "root", os.path.join(gdir, name)])
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not m:
        return 0, 0, b""
    return int(m.group(1)), int(m.group(2)), data[m.end():]

def window():
    for w in xdo("search", "--onlyvisible", "--name", "PyChess").split():
        g = xdo("getwindowgeometry", w)
        m = re.search(r"Position: (\d+),(\d+).*Geometry: (\d+)x(\d+)", g, re.S)
        if m:
            return tuple(int(v) for v in m.groups())
    return None

def click(x, y):
    xdo("mousemove", int(x), int(y))
    time.sleep(0.15)
    xdo("click", 1)

# PyChess's debug log grows by megabytes a game: read only what is new, and
# keep only the lines the driver looks at.
seen = {}
kept = []
def pychess_log():
    for f in sorted(glob.glob(os.path.join(home, ".local/share/pychess/*.log"))):
        off, rest = seen.get(f, (0, b""))
        with open(f, "rb") as fh:
            fh.seek(off)
            chunk = fh.read()
        lines = (rest + chunk).split(b"\n")
        seen[f] = (off + len(chunk), lines.pop())
        kept.extend(l.decode(errors="replace") for l in lines if b"GameModel." in l)
    return "\n".join(kept)

def wait(cond, timeout, step=0.5):
    end = time.time() + timeout
    while time.time() < end:
        v = cond()
        if v:
            return v
        time.sleep(step)
    return None

env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
           XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
pychess = subprocess.Popen([pychess_bin, "--no-version-check", "--log-debug"], env=env, cwd=gdir,
                           stdout=open(os.path.join(gdir, "pychess.out"), "w"), stderr=subprocess.STDOUT)
result_file = os.path.join(gdir, "result")
def finish(line):
    with open(result_file, "w") as fh:
        fh.write(line + "\n")
    say(line)

try:
    geo = wait(window, 60)
    if not geo:
        finish("driver-error no PyChess window"); sys.exit(1)
    # PyChess first runs every installed engine once to learn its options,
    # and saves engines.json when all have answered: only then does the
    # welcome screen list the opponents. On a busy machine this takes a while.
    def discovered():
        try:
            with open(os.path.join(home, ".config/pychess/engines.json")) as fh:
                return all(e.get("md5") for e in json.load(fh) if e.get("name") == "Corvane")
        except (OSError, ValueError):
            return False
    if not wait(discovered, 180):
        finish("driver-error PyChess did not finish discovering the engines"); sys.exit(1)
    time.sleep(3)
    wx, wy, ww, wh = window()
    say("window", wx, wy, ww, wh)
    # Welcome screen, with the engine already chosen as opponent (the config
    # names it): colour combo, then "Start Game". Scrolling on a GTK combo
    # steps through its entries: one step down from White is Black.
    if engine_white:
        xdo("mousemove", wx + 233, wy + 232)
        time.sleep(0.3)
        xdo("click", 5)
        time.sleep(0.5)
    shot("screen-welcome.png")
    click(wx + 208, wy + 340)
    started = wait(lambda: re.search(r"GameModel\.run: Starting\. self=.*?players=\[([^\]]*)\]", pychess_log()), 30)
    if not started:
        finish("driver-error the game did not start"); sys.exit(1)
    players = started.group(1)
    say("players", players)
    human_white = players.startswith("Tester")
    if human_white == engine_white:
        finish("driver-error wrong colours: " + players); sys.exit(1)
    time.sleep(2)

    # The board: the bounding box of its light squares (a8 and h1 are light
    # whichever way the board is turned).
    def board_box():
        w, h, data = shot("screen-start.png")
        light = (200, 179, 105)
        rows, cols = {}, {}
        for y in range(wy, min(h, wy + wh), 2):
            row = y * w * 3
            for x in range(wx, min(w, wx + ww), 2):
                i = row + 3 * x
                if abs(data[i] - light[0]) < 20 and abs(data[i + 1] - light[1]) < 20 and abs(data[i + 2] - light[2]) < 20:
                    rows[y] = rows.get(y, 0) + 1
                    cols[x] = cols.get(x, 0) + 1
        # Board rows and columns cross four light squares; a stray light
        # widget does not.
        ys = [y for y, c in rows.items() if c >= 40]
        xs = [x for x, c in cols.items() if c >= 40]
        if not xs or not ys:
            return None
        return min(xs), min(ys), max(xs) + 2, max(ys) + 2
    box = board_box()
    if not box or abs((box[2] - box[0]) - (box[3] - box[1])) > 6:
        finish("driver-error board not found: %s" % (box,)); sys.exit(1)
    sq = (box[2] - box[0]) / 8.0
    say("board", box, "square", sq)
    def centre(s):
        f, r = ord(s[0]) - 97, int(s[1]) - 1
        if human_white:
            return box[0] + (f + 0.5) * sq, box[1] + (7 - r + 0.5) * sq
        return box[0] + (7 - f + 0.5) * sq, box[1] + (r + 0.5) * sq

    brain = subprocess.Popen([stockfish_bin], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
    def tell(s):
        brain.stdin.write(s + "\n"); brain.stdin.flush()
    def until(prefix):
        while True:
            l = brain.stdout.readline()
            if not l:
                raise RuntimeError("stockfish died")
            if l.startswith(prefix):
                return l.split()
    tell("uci"); until("uciok")
    tell("setoption name Skill Level value %s" % skill); tell("isready"); until("readyok")

    human_clock = 300.0
    uci_moves = []
    end_re = re.compile(r"GameModel\.(?:end|kill): .*?(?:status (\d+) for reason (\d+)|reason (\d+))")
    move_re = re.compile(r"self\.ply=(\d+): applying move=(\S+)")
    while True:
        log = pychess_log()
        for ply, mv in move_re.findall(log):
            ply = int(ply)
            # PyChess writes castling as the king's move (e1g1) and a
            # promotion as e7e8=Q.
            if ply == len(uci_moves):
                uci_moves.append(mv.replace("=", "").lower())
        e = end_re.search(log)
        if e:
            if e.group(1):
                status, reason = int(e.group(1)), int(e.group(2))
            else:
                status, reason = const.KILLED, int(e.group(3))
            names = [n for n in dir(const) if n.isupper() and getattr(const, n) == reason and
                     (n.startswith(("WON_", "DRAW_", "ABORTED_", "ADJOURNED_")) or n.endswith(("_DIED", "DISCONNECTED", "UNKNOWN_REASON")))]
            result = const.reprResult[status] if status < len(const.reprResult) else "*"
            finish("result %s %d %s plies %d" % (result, status, names[0] if names else reason, len(uci_moves)))
            break
        human_to_move = (len(uci_moves) % 2 == 0) == human_white
        if not human_to_move:
            time.sleep(0.1)
            continue
        # A human's pace: a fortieth of the clock left, a tenth to two seconds.
        think = max(0.1, min(2.0, human_clock / 40))
        t0 = time.time()
        tell("position startpos moves " + " ".join(uci_moves) if uci_moves else "position startpos")
        tell("go movetime %d" % int(think * 1000))
        best = until("bestmove")[1]
        if best == "(none)":
            # Mate or stalemate: PyChess logs the end a moment after the move.
            wait(lambda: end_re.search(pychess_log()), 10)
            continue
        frm, to = best[:2], best[2:4]
        n = len(uci_moves)
        for attempt in range(3):
            click(*centre(frm)); time.sleep(0.2); click(*centre(to))
            if wait(lambda: len(move_re.findall(pychess_log())) > n or end_re.search(pychess_log()), 3, 0.1):
                break
            say("click not taken, again", best, attempt)
            xdo("mousemove", 5, 5); xdo("click", 3); time.sleep(0.5)
        else:
            finish("driver-error the board did not take " + best); break
        human_clock -= time.time() - t0
        say("human", best, "clock %.1f" % human_clock)
    time.sleep(2)
    shot("screen-end.png")
    # Closing the game makes PyChess autosave it to ~/pychess.pgn.
    xdo("key", "ctrl+w"); time.sleep(3)
    xdo("key", "ctrl+q"); time.sleep(3)
finally:
    try:
        brain.stdin.write("quit\n"); brain.stdin.flush()
    except Exception:
        pass
    if pychess.poll() is None:
        pychess.terminate()
        try:
            pychess.wait(10)
        except subprocess.TimeoutExpired:
            pychess.kill()
PYEOF
)

# times_scan UCI_LOG GAME COLOUR: Corvane's time per move from the wrapper's
# log. Lines: GAME COLOUR MOVE KIND TOLD_MS CLOCK_MS USED_MS LEFT_MS FRACTION
# [PONDERED_MS]: TOLD is the clock in the go command the search runs under,
# CLOCK the real one (for a ponderhit: TOLD less the engine's previous move).
times_scan() {
  awk -v game="$2" -v colour="$3" '
    function record(kind, end,   used, real) {
      used = int((end - start) * 1000 + 0.5)
      real = (kind == "ponderhit" ? told - prev : told)
      printf "%d %s %d %s %d %d %d %d %.3f", game, colour, ++moves, kind, told, real, used, real - used, (real > 0 ? used / real : 9.999)
      if (kind != "go") printf " %d", pondered
      printf "\n"
      prev = used
    }
    $2 == ">" && $3 == "go" {
      t = ""
      for (i = 4; i < NF; i++) if ($i == (colour == "white" ? "wtime" : "btime")) t = $(i + 1)
      if ($4 == "ponder") { mode = "ponder"; ptold = t + 0; pstart = $1 }
      else { mode = "search"; kind = "go"; told = t + 0; start = $1 }
      next
    }
    $2 == ">" && $3 == "ponderhit" {
      if (mode == "ponder") { mode = "search"; kind = "ponderhit"; told = ptold; start = $1; pondered = int(($1 - pstart) * 1000 + 0.5) }
      next
    }
    # After a stop PyChess sends the next go at once: the stopped search
    # answers first, and that bestmove is not a move.
    $2 == ">" && $3 == "stop" { if (mode != "") { stale++; mode = "" } next }
    $2 == "<" && $3 == "bestmove" {
      if (stale > 0) { stale--; next }
      if (mode == "search") record(kind, $1)
      else if (mode == "ponder")
        printf "game %d: corvane sent bestmove while pondering, before ponderhit or stop: %s\n", game, $0 > "/dev/stderr"
      mode = ""
      next
    }
    END { if (mode == "search") record("cut", last) }
    { last = $1 }' "$1"
}

play_game() {
  local g=$1 dir white colour
  dir=$(printf '%s/g%02d' "$out" "$g")
  rm -rf "$dir"; mkdir -p "$dir/home/.config/pychess" "$dir/home/.local/share/pychess"
  white=$(( g % 2 ))
  colour=$([ "$white" = 1 ] && echo white || echo black)
  # The logging wrapper PyChess runs as the engine: every line each way, timed.
  cat > "$dir/engine.sh" <<EOF
#!/usr/bin/env bash
exec 3>>"$dir/uci.log"
{ while IFS= read -r l; do printf '%s > %s\n' "\$EPOCHREALTIME" "\$l" >&3; printf '%s\n' "\$l"; done; } |
"$engine" |
{ while IFS= read -r l; do printf '%s < %s\n' "\$EPOCHREALTIME" "\$l" >&3; printf '%s\n' "\$l"; done; }
EOF
  chmod +x "$dir/engine.sh"
  # A fresh user: no tips, no engine download offer, promotions to a queen
  # without a dialog, and the engine first among the opponents (the list is
  # sorted by name: "Corvane" comes before every Debian engine).
  cat > "$dir/home/.config/pychess/config" <<EOF
[General]
show_tip_at_startup = False
dont_show_externals_at_startup = True
firstName = Tester
autoPromote = True
newgametasker_playercombo = 1
EOF
  printf '[{"name": "Corvane", "protocol": "uci", "command": "%s", "recheck": true, "country": "unknown", "comment": "", "level": 20}]\n' \
    "$dir/engine.sh" > "$dir/home/.config/pychess/engines.json"
  ( cd "$dir" && exec timeout -k 10 "$limit" xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" \
      /usr/bin/python3 -c "$driver" "$dir" "$pychess_bin" "$stockfish_bin" "$white" "$skill" > "$dir/driver.out" 2>&1 )
  echo $? > "$dir/rc"
  cat "$dir"/home/.local/share/pychess/*.log > "$dir/pychess.log" 2>/dev/null
  cp "$dir/home/pychess.pgn" "$dir/pychess.pgn" 2>/dev/null

  # Result and faults.
  local faults="$dir/faults.txt" res rest reason
  : > "$faults"
  res='*' rest="- none" reason=none
  if grep -q '^result ' "$dir/result" 2>/dev/null; then
    read -r _ res rest < "$dir/result"
    reason=$(echo "$rest" | awk '{print $2}')
  fi
  case $(cat "$dir/rc") in 0) ;; 124|137) echo "game $g: unfinished: killed at the wall-clock limit of $limit s" >> "$faults" ;; esac
  [ -s "$dir/result" ] || echo "game $g: the driver wrote no result (see driver.out)" >> "$faults"
  grep -q '^driver-error' "$dir/result" 2>/dev/null && echo "game $g: $(cat "$dir/result")" >> "$faults"
  local lost=0
  { [ "$colour" = white ] && [ "$res" = 0-1 ]; } || { [ "$colour" = black ] && [ "$res" = 1-0 ]; } && lost=1
  case $reason in
    WON_CALLFLAG) [ "$lost" = 1 ] && echo "game $g: Corvane lost on time ($res WON_CALLFLAG)" >> "$faults" ;;
    WON_ADJUDICATION) [ "$lost" = 1 ] && echo "game $g: Corvane's move was refused or unreadable ($res WON_ADJUDICATION)" >> "$faults" ;;
    *_ENGINE_DIED|DISCONNECTED) echo "game $g: engine died ($reason)" >> "$faults" ;;
  esac
  grep -aE "didn't validate|ParsingError engine move" "$dir/pychess.log" | sed "s/^/game $g: pychess.log: /" >> "$faults"
  times_scan "$dir/uci.log" "$g" "$colour" > "$dir/times.txt" 2>> "$faults"
  local score=-
  [ "$res" = 1/2-1/2 ] && score=D
  [ "$lost" = 1 ] && score=L
  { [ "$colour" = white ] && [ "$res" = 1-0 ]; } || { [ "$colour" = black ] && [ "$res" = 0-1 ]; } && score=W
  echo "$g $res $score $colour $rest" > "$dir/results.txt"
  printf 'game %d: Corvane %s, %s %s, faults %d\n' "$g" "$colour" "$res" "$reason" "$(wc -l < "$faults")"
}

lane() {
  local g
  for ((g = $1; g <= total; g += jobs)); do play_game "$g"; done
}
start=$(date +%s)
echo "pychess games: $total games, PyChess's welcome-screen game (5 min + 0, strength 20, Ponder on), human: Stockfish skill $skill, $jobs at a time, output $out"
for ((j = 1; j <= jobs && j <= total; j++)); do
  lane "$j" &
  sleep 3
done
wait
secs=$(( $(date +%s) - start ))

cat "$out"/g*/results.txt > "$out/results.txt" 2>/dev/null
cat "$out"/g*/faults.txt > "$out/faults.txt" 2>/dev/null
cat "$out"/g*/times.txt > "$out/times.txt" 2>/dev/null
{
  read -r w d l < <(games_tally "$out/results.txt")
  echo "engine: $engine ($name)"
  echo "wall time: ${secs} s; games: $(wc -l < "$out/results.txt") of $total; Corvane +$w =$d -$l"
  echo "per game: result, how it ended, Corvane's moves searched (PyChess plays its book for the first plies),"
  echo "  the largest move as a fraction of the real clock, the least time left"
  awk 'NR == FNR { line[$1] = $0; games[++ng] = $1; next }
       { g = $1; mv[g]++
         if (!(g in best) || $9 > best[g]) { best[g] = $9; bl[g] = $7 " of " $6 " ms (told " $5 "), move " $3 " after " $4 }
         if (!(g in least) || $8 < least[g]) least[g] = $8 }
       END { for (i = 1; i <= ng; i++) { g = games[i]
         printf "  game %s, %d moves searched, largest %.3f (%s), least left %s ms\n", line[g], mv[g], best[g], bl[g], (g in least ? least[g] : "-") } }' \
    "$out/results.txt" "$out/times.txt"
  echo "moves by how the search began: count, mean and largest fraction of the real clock, mean ms used"
  awk '{ c[$4]++; s[$4] += $9; u[$4] += $7; if ($9 > m[$4]) m[$4] = $9 }
       END { for (k in c) printf "  %-9s %4d moves  mean %.3f  largest %.3f  mean %d ms\n", k, c[k], s[k] / c[k], m[k], u[k] / c[k] }' "$out/times.txt"
  echo "the ten largest moves (game colour move kind told clock used left fraction [pondered ms]):"
  sort -k9,9gr "$out/times.txt" | head -n 10 | sed 's/^/  /'
  echo "faults: $(wc -l < "$out/faults.txt")"
  sed 's/^/  /' "$out/faults.txt"
} > "$out/summary.txt"
cat "$out/summary.txt"
[ ! -s "$out/faults.txt" ]
