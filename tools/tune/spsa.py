#!/usr/bin/env python3
"""SPSA over a UCI engine's numeric options, by games played with fastchess.

    tools/tune/spsa.py --engine BIN --params FILE --iterations N --out DIR
                       [--pairs P] [--tc 2+0.02] [--concurrency C]
                       [--book FILE] [--seed S] [--hash MB] [--r-end R]
    tools/tune/spsa.py --simulate --params FILE --iterations N --out DIR [--pairs P] [--seed S]

The params file has one line per option:  NAME START MIN MAX C_END R_END
(fishtest's form; # starts a comment). C_END is the perturbation at the last
iteration, in the option's units; R_END the learning rate there (--r-end sets
it for all). Iteration k
(1..N) perturbs every option by +c_k or -c_k at random (c_k = c / k^0.101,
c_N = C_END), plays P pairs of games (one opening each, both colours) between
the engine with theta + c_k delta and with theta - c_k delta, and moves theta
by R_k c_k (wins - losses of the plus side) delta, where R_k = a_k / c_k^2,
a_k = a / (A + k)^0.602, A = N / 10 and R_N = R_END. Values sent to the
engine are rounded; theta itself stays real and within [MIN, MAX].

Every iteration appends a line to DIR/spsa.log (k, the result, theta), and
DIR/state.json holds theta and k so that a stopped run goes on where it
stopped when started again with the same arguments (--stop-after K ends a
sitting after iteration K). The games go into
DIR/games.pgn; the faults fastchess tags in them (time losses, illegal moves,
disconnections) are counted in the log.

--simulate replaces the games by a model engine whose strength is a known
quadratic in theta (best at the middle of each range): it checks that the
optimiser climbs, without an engine or a clock.
"""
import argparse
import json
import math
import random
import re
import subprocess
import sys
from pathlib import Path

ALPHA, GAMMA = 0.602, 0.101
HERE = Path(__file__).resolve().parent


def read_params(path):
    params = []
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = line.split()
        if len(fields) != 6:
            sys.exit(f"spsa.py: {path}:{number}: want NAME START MIN MAX C_END R_END")
        name, start, low, high, c_end, r_end = fields[0], *map(float, fields[1:])
        if not low <= start <= high or c_end <= 0 or r_end <= 0:
            sys.exit(f"spsa.py: {path}:{number}: need MIN <= START <= MAX and C_END, R_END > 0")
        params.append({"name": name, "start": start, "min": low, "max": high, "c_end": c_end, "r_end": r_end})
    if not params:
        sys.exit(f"spsa.py: {path}: no parameters")
    return params


def schedule(param, k, iterations):
    """c_k and R_k of one parameter at iteration k (1-based)."""
    big_a = iterations / 10
    c = param["c_end"] * iterations ** GAMMA
    a_end = param["r_end"] * param["c_end"] ** 2
    a = a_end * (big_a + iterations) ** ALPHA
    c_k = c / k ** GAMMA
    a_k = a / (big_a + k) ** ALPHA
    return c_k, a_k / c_k ** 2


def clamp(value, param):
    return min(param["max"], max(param["min"], value))


def engine_options(params, values):
    return " ".join(f"option.{p['name']}={int(round(v))}" for p, v in zip(params, values))


def play(args, params, plus, minus, k, out):
    """Plays the iteration's pairs; returns (wins, losses, draws) of the plus side."""
    command = (f"fastchess -engine cmd={args.engine} name=plus {engine_options(params, plus)} "
               f"-engine cmd={args.engine} name=minus {engine_options(params, minus)} "
               f"-each tc={args.tc} option.Hash={args.hash} "
               f"-openings file={args.book} format=pgn order=random -srand {args.seed * 100003 + k} "
               f"-repeat -rounds {args.pairs} -games 2 -concurrency {args.concurrency} -recover "
               f"-pgnout file={out / 'games.pgn'} append=true -log file={out / 'fastchess.log'} level=warn")
    result = subprocess.run(command.split(), capture_output=True, text=True, cwd=out)
    found = re.findall(r"Games: (\d+), Wins: (\d+), Losses: (\d+), Draws: (\d+)", result.stdout)
    if result.returncode != 0 or not found:
        sys.exit(f"spsa.py: fastchess failed at iteration {k}:\n{result.stdout[-2000:]}\n{result.stderr[-2000:]}")
    games, wins, losses, draws = map(int, found[-1])
    if games != 2 * args.pairs:
        sys.exit(f"spsa.py: iteration {k} played {games} games, not {2 * args.pairs}")
    return wins, losses, draws


def simulated_elo(params, values):
    """The model engine's strength: 0 at the middle of every range, 100 Elo
    lower at either end."""
    total = 0.0
    for p, v in zip(params, values):
        half = (p["max"] - p["min"]) / 2
        x = (v - (p["min"] + half)) / half
        total -= 100 * x * x
    return total


def simulate(params, plus, minus, pairs, rng):
    diff = simulated_elo(params, [int(round(v)) for v in plus]) - simulated_elo(params, [int(round(v)) for v in minus])
    expected = 1 / (1 + 10 ** (-diff / 400))
    draw = 0.4
    wins = losses = draws = 0
    for _ in range(2 * pairs):
        u = rng.random()
        win = expected - draw / 2
        if u < win:
            wins += 1
        elif u < win + draw:
            draws += 1
        else:
            losses += 1
    return wins, losses, draws


def faults_in(pgn):
    if not pgn.exists():
        return 0
    text = pgn.read_text(errors="replace")
    return len(re.findall(r'\[Termination "(time forfeit|illegal move|abandoned|stalled connection)"\]', text))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine")
    parser.add_argument("--params", required=True)
    parser.add_argument("--iterations", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--pairs", type=int, default=8)
    parser.add_argument("--tc", default="2+0.02")
    parser.add_argument("--concurrency", type=int, default=8)
    # Never the test book: what tunes the engine must not be what judges it.
    parser.add_argument("--book", default=str(HERE.parent / "match" / "books" / "data.pgn"))
    parser.add_argument("--seed", type=int, default=20270102)
    parser.add_argument("--hash", type=int, default=16)
    parser.add_argument("--simulate", action="store_true")
    parser.add_argument("--stop-after", type=int, help="stop after this iteration (the run can go on later)")
    # A long run wants a smaller rate than a short one: the noise of every
    # iteration's result adds up over more steps.
    parser.add_argument("--r-end", type=float, help="R_END for every parameter, in place of the file's")
    args = parser.parse_args()
    if not args.simulate and not args.engine:
        sys.exit("spsa.py: --engine BIN, or --simulate")
    if args.iterations < 1 or args.pairs < 1:
        sys.exit("spsa.py: --iterations and --pairs must be positive")
    params = read_params(args.params)
    if args.r_end is not None:
        if args.r_end <= 0:
            sys.exit("spsa.py: --r-end must be above 0")
        for param in params:
            param["r_end"] = args.r_end
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    state_file = out / "state.json"
    names = [p["name"] for p in params]
    if state_file.exists():
        state = json.loads(state_file.read_text())
        if state["names"] != names or state["iterations"] != args.iterations:
            sys.exit(f"spsa.py: {state_file} is of another run (names or iterations differ)")
    else:
        state = {"names": names, "iterations": args.iterations, "k": 0, "theta": [p["start"] for p in params]}
    theta = state["theta"]
    last = args.iterations if args.stop_after is None else min(args.iterations, args.stop_after)
    with open(out / "spsa.log", "a") as log:
        for k in range(state["k"] + 1, last + 1):
            # Drawn afresh from k, so that a run stopped and started again
            # takes the very steps of one that never stopped.
            rng = random.Random(args.seed * 7919 + k)
            delta = [rng.choice((-1, 1)) for _ in params]
            steps = [schedule(p, k, args.iterations) for p in params]
            plus = [clamp(t + c * d, p) for t, (c, _), d, p in zip(theta, steps, delta, params)]
            minus = [clamp(t - c * d, p) for t, (c, _), d, p in zip(theta, steps, delta, params)]
            if args.simulate:
                wins, losses, draws = simulate(params, plus, minus, args.pairs, rng)
            else:
                wins, losses, draws = play(args, params, plus, minus, k, out)
            result = wins - losses
            theta = [clamp(t + r * c * result * d, p) for t, (c, r), d, p in zip(theta, steps, delta, params)]
            state.update(k=k, theta=theta)
            state_file.write_text(json.dumps(state, indent=1))
            values = " ".join(f"{n}={t:.2f}" for n, t in zip(names, theta))
            line = f"{k} +{wins} -{losses} ={draws} {values}"
            if not args.simulate and k % 10 == 0:
                line += f" faults={faults_in(out / 'games.pgn')}"
            print(line, file=log, flush=True)
            print(line, flush=True)
    if state["k"] < args.iterations:
        print(f"stopped after iteration {state['k']} of {args.iterations}")
        return
    print("final: " + " ".join(f"{n}={int(round(t))}" for n, t in zip(names, theta)))


if __name__ == "__main__":
    main()
