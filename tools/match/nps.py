#!/usr/bin/env python3
"""Nodes per second of UCI engines on the same positions, one thread each.

    tools/match/nps.py [--movetime MS] [--hash MB] NAME=COMMAND ...

Every engine searches every position of bench/bench_positions.h for MS
milliseconds (default 2000) from an empty table (ucinewgame before each);
its nodes over its time on the last info line that gives both are taken
(Toga II writes "nps 0" throughout), and the table gives each
engine's median and mean over the positions every engine answered (an
engine that dies on a position is restarted, and the position left out). Node counts are each engine's
own (engines count nodes differently), so the figure compares speed, not work.
"""
import argparse
import re
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent


def bench_positions():
    text = (HERE.parent.parent / "bench" / "bench_positions.h").read_text()
    body = text[text.index("BENCH_POSITIONS"):]
    body = body[:body.index("};")]
    return re.findall(r'"([^"]+)"', body)


class Engine:
    def __init__(self, command, hash_mb):
        self.command = command
        self.proc = subprocess.Popen(command, shell=True, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        options = self.until("uciok")
        names = {m.group(1) for line in options for m in [re.match(r"option name (.+?) type", line)] if m}
        if "Threads" in names:
            self.send("setoption name Threads value 1")
        if "Hash" in names:
            self.send(f"setoption name Hash value {hash_mb}")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def until(self, prefix):
        seen = []
        for line in self.proc.stdout:
            seen.append(line.strip())
            if line.startswith(prefix):
                return seen
        raise EOFError(f"{self.command}: ended before {prefix!r}")

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.proc.kill()


def run(command, fens, movetime, hash_mb):
    """The nps on each position (None where the engine gave none or died: it is restarted)."""
    engine = Engine(command, hash_mb)
    figures = []
    for fen in fens:
        nps = None
        try:
            engine.send("ucinewgame")
            engine.send("isready")
            engine.until("readyok")
            engine.send(f"position fen {fen}")
            engine.send(f"go movetime {movetime}")
            for line in engine.until("bestmove"):
                nodes = re.search(r"\bnodes (\d+)", line)
                time = re.search(r"\btime (\d+)", line)
                if nodes and time and int(time.group(1)) > 0:
                    nps = int(nodes.group(1)) * 1000 // int(time.group(1))
        except (EOFError, BrokenPipeError):
            engine.close()
            engine = Engine(command, hash_mb)
        figures.append(nps)
    engine.close()
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--movetime", type=int, default=2000)
    parser.add_argument("--hash", type=int, default=64)
    parser.add_argument("engines", nargs="+", metavar="NAME=COMMAND")
    args = parser.parse_args()
    fens = bench_positions()
    results = []
    for entry in args.engines:
        name, _, command = entry.partition("=")
        if not command:
            sys.exit(f"nps.py: {entry}: give NAME=COMMAND")
        results.append((name, run(command, fens, args.movetime, args.hash)))
    # Positions where an engine gave no figure (it died, or searched too
    # little to report one) are left out for every engine, so that all
    # medians are over the same positions.
    common = [i for i in range(len(fens)) if all(r[i] for _, r in results)]
    print(f"{len(common)} of {len(fens)} positions, {args.movetime} ms each, one thread, Hash {args.hash}")
    for name, r in results:
        missing = [fens[i] for i in range(len(fens)) if not r[i]]
        for fen in missing:
            print(f"  {name}: no figure for {fen}")
    print("| engine | median nps | mean nps |")
    print("|---|---|---|")
    for name, r in results:
        figures = [r[i] for i in common]
        print(f"| {name} | {int(statistics.median(figures)):,} | {int(statistics.mean(figures)):,} |")

if __name__ == "__main__":
    main()
