#!/usr/bin/env python3
"""Read one finished fastchess run (its stdout and its PGN) and append one row to the match log.

Called by sprt.sh; usable by hand on a run directory:
  summarize.py --dir RUN --log log.md --name "change" --new-name new --old-name old ...
"""
import argparse
import datetime
import os
import re
import sys

HEADER = (
    "| date (UTC) | change | clock | games | W/L/D | score | Elo ± 95 % | LLR (bounds) | verdict "
    "| new | old | faults new/old | note |\n"
    "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |\n"
)

# fastchess 1.8.2 ends a head-to-head run with a block like
#   Results of new vs old (8+0.08, NULL, 64MB, test.pgn):
#   Elo: 3.47 +/- 10.52, nElo: 5.02 +/- 15.21
#   LOS: 74.07 %, DrawRatio: 41.40 %, PairsRatio: 1.06
#   Games: 2000, Wins: 560, Losses: 540, Draws: 900, Points: 1010.0 (50.50 %)
#   Ptnml(0-2): [30, 200, 414, 320, 36], WL/DD Ratio: 1.24
#   LLR: 0.35 (11.9%) (-2.94, 2.94) [0.00, 5.00]
# (the LLR line only with -sprt), and "SPRT ([0.00, 5.00]) completed - H1 was accepted"
# when an SPRT stops. The same block is printed every -ratinginterval pairs: the last one counts.
RESULTS = re.compile(r"^Results of (.+) vs (.+) \((.*)\):$")
ELO = re.compile(r"^Elo: (\S+) \+/- (\S+), nElo: (\S+) \+/- (\S+)")
GAMES = re.compile(r"^Games: (\d+), Wins: (\d+), Losses: (\d+), Draws: (\d+), Points: (\S+) \((\S+) %\)")
PENTA = re.compile(r"^Ptnml\(0-2\): (\[[^\]]*\])")
LLR = re.compile(r"^LLR: (\S+) \((\S+)%\) \((\S+), (\S+)\) \[(\S+), (\S+)\]")
SPRT_END = re.compile(r"^SPRT \(.*\) completed - (H0|H1) was accepted")
OPTION_WARN = re.compile(r"^Warning; (.*doesn't have option.*|Invalid value for option.*)$")


def parse_report(path):
    blocks, cur, sprt_end, warnings = [], None, None, []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = RESULTS.match(line)
            if m:
                cur = {"first": m.group(1), "second": m.group(2), "setup": m.group(3)}
                blocks.append(cur)
                continue
            m = OPTION_WARN.match(line)
            if m:
                warnings.append(m.group(1))
            m = SPRT_END.match(line)
            if m:
                sprt_end = m.group(1)
            if cur is None:
                continue
            for key, rx in (("elo", ELO), ("games", GAMES), ("penta", PENTA), ("llr", LLR)):
                m = rx.match(line)
                if m:
                    cur[key] = m.groups()
    if not blocks or "games" not in blocks[-1] or "elo" not in blocks[-1]:
        return None, sprt_end, sorted(set(warnings))
    return blocks[-1], sprt_end, sorted(set(warnings))


def parse_pgn_faults(path, names):
    """Count faulty endings per engine; the side that lost the game is the side at fault."""
    kinds = ("time forfeit", "illegal move", "abandoned")
    faults = {n: dict.fromkeys(kinds, 0) for n in names}
    other = {"unterminated": 0, "unattributed": 0}
    games = 0
    if not os.path.exists(path):
        return faults, other, games
    tags = {}

    def close():
        nonlocal games
        if not tags:
            return
        games += 1
        term = tags.get("Termination", "")
        res = tags.get("Result", "*")
        if term == "unterminated":
            other["unterminated"] += 1
        elif term in kinds:
            loser = tags.get("Black") if res == "1-0" else tags.get("White") if res == "0-1" else None
            if loser in faults:
                faults[loser][term] += 1
            else:
                other["unattributed"] += 1
        tags.clear()

    tag = re.compile(r'^\[(\w+) "(.*)"\]$')
    in_moves = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = tag.match(line.strip())
            if m:
                if in_moves:
                    close()
                    in_moves = False
                tags[m.group(1)] = m.group(2)
            elif line.strip():
                in_moves = True
    close()
    return faults, other, games


def cell(text):
    return str(text).replace("|", "\\|").replace("\n", " ").strip()


def fnum(s):
    try:
        return float(s)
    except ValueError:
        return float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True, help="run directory with fastchess.out and games.pgn")
    ap.add_argument("--log", required=True)
    ap.add_argument("--name", required=True)
    ap.add_argument("--clock", required=True)
    ap.add_argument("--new-name", required=True)
    ap.add_argument("--old-name", required=True)
    ap.add_argument("--new-desc", default="")
    ap.add_argument("--old-desc", default="")
    ap.add_argument("--mode", choices=("sprt", "fixed"), required=True)
    ap.add_argument("--cap", type=int, default=0, help="games the run was allowed at most")
    ap.add_argument("--note", default="")
    args = ap.parse_args()

    rep, sprt_end, warnings = parse_report(os.path.join(args.dir, "fastchess.out"))
    if rep is None:
        sys.exit(f"summarize: no final report in {args.dir}/fastchess.out: nothing logged")
    if rep["first"] != args.new_name:
        sys.exit(f"summarize: report is for {rep['first']} vs {rep['second']}, expected {args.new_name} first")

    elo, elo_err, _, _ = rep["elo"]
    games, wins, losses, draws, _points, score = rep["games"]
    games = int(games)
    e, de = fnum(elo), fnum(elo_err)
    if e == e and de == de:
        elo_txt = f"{e:+.1f} ± {de:.1f} [{e - de:+.1f}, {e + de:+.1f}]"
    else:
        elo_txt = f"{elo} ± {elo_err}"

    if args.mode == "sprt":
        if "llr" not in rep:
            sys.exit("summarize: an SPRT run without an LLR line: nothing logged")
        llr, _frac, lo, up, elo0, elo1 = rep["llr"]
        llr_v, lo_v, up_v = fnum(llr), fnum(lo), fnum(up)
        llr_txt = f"{llr} ({lo}, {up}) [{elo0}, {elo1}]"
        # fastchess's closing message says "H1" for any stop that is not H0 (its source ties it
        # to the -rounds cap too), so the printed LLR must agree with it. A run that stopped
        # before its cap did so on a bound; at the cap only a strict crossing counts, the
        # figures being rounded to two decimals.
        early = args.cap == 0 or games < args.cap
        if sprt_end == "H1" and (llr_v >= up_v if early else llr_v > up_v):
            verdict = "H1 accepted"
        elif sprt_end == "H0" and (llr_v <= lo_v if early else llr_v < lo_v):
            verdict = "H0 accepted"
        else:
            verdict = f"undecided at the {args.cap}-game cap" if args.cap else "undecided"
    else:
        llr_txt = "–"
        verdict = "fixed match"

    faults, other, pgn_games = parse_pgn_faults(os.path.join(args.dir, "games.pgn"),
                                                (args.new_name, args.old_name))

    def fault_txt(n):
        f = faults[n]
        return f"{f['time forfeit']} time, {f['illegal move']} illegal, {f['abandoned']} abandoned"

    fault_cell = f"{fault_txt(args.new_name)} / {fault_txt(args.old_name)}"
    if other["unterminated"] or other["unattributed"]:
        fault_cell += f"; {other['unterminated']} unterminated, {other['unattributed']} unattributed"

    note = args.note
    if pgn_games != games:
        note = (note + "; " if note else "") + f"PGN holds {pgn_games} games"
    if warnings:
        note = (note + "; " if note else "") + "fastchess: " + "; ".join(warnings)

    row = [
        datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M"),
        args.name, args.clock, games, f"{wins}/{losses}/{draws}", f"{score} %", elo_txt, llr_txt, verdict,
        args.new_desc, args.old_desc, fault_cell, note,
    ]
    line = "| " + " | ".join(cell(x) for x in row) + " |\n"

    new_file = not os.path.exists(args.log) or os.path.getsize(args.log) == 0
    with open(args.log, "a", encoding="utf-8") as f:
        if new_file:
            f.write("# Match log\n\nOne row per test of a change, newest last; written by sprt.sh. "
                    "W/L/D, score and Elo are the new build's; faults are counted from the PGN's "
                    "Termination tags, charged to the side that lost the game.\n\n" + HEADER)
        f.write(line)
    print(line, end="")


if __name__ == "__main__":
    main()
