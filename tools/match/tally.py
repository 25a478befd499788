#!/usr/bin/env python3
"""Sums up the match log: every test as one short row, the games played and
the faults tagged in them.

    tools/match/tally.py [--log tools/match/log.md] [--since 2026-12-18]

Prints a Markdown table (date, change, games, W/L/D, Elo, verdict) and, below
it, the number of games and every row whose faults column is not all zeros,
so that a fault logged anywhere in the record cannot be summed away. A games
cell such as "200 steady + 200 bursty" counts every number in it.
"""
import argparse
import re
import sys
from pathlib import Path

FIELDS = ["date", "change", "clock", "games", "wld", "score", "elo", "llr",
          "verdict", "new", "old", "faults", "note"]


def rows(text):
    for line in text.splitlines():
        if not re.match(r"^\| \d{4}-\d\d-\d\d", line):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < len(FIELDS):
            raise ValueError(f"a row with {len(cells)} cells: {line[:80]}")
        yield dict(zip(FIELDS, cells))


def games_in(cell):
    # "(seeds 11, 12)" names seeds, not games
    return sum(int(n) for n in re.findall(r"\d+", re.sub(r"\(.*?\)", "", cell.replace(",", ""))))


def clean(faults):
    """True when every count in the faults cell is zero."""
    return all(int(n) == 0 for n in re.findall(r"\d+", faults))


def short_elo(elo):
    # the interval's bounds are in the log; the table keeps "+x ± y"
    return elo.split(" [")[0]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--log", default=str(Path(__file__).with_name("log.md")))
    ap.add_argument("--since", default="", help="first date (YYYY-MM-DD) to count")
    args = ap.parse_args()
    chosen = [r for r in rows(Path(args.log).read_text()) if r["date"][:10] >= args.since]
    print("| date | change | games | W/L/D | Elo ± 95 % | verdict |")
    print("| --- | --- | --- | --- | --- | --- |")
    for r in chosen:
        print(f"| {r['date']} | {r['change']} | {r['games']} | {r['wld']} | "
              f"{short_elo(r['elo'])} | {r['verdict']} |")
    total = sum(games_in(r["games"]) for r in chosen)
    print(f"\n{len(chosen)} rows, {total} games")
    faulty = [r for r in chosen if not clean(r["faults"])]
    for r in faulty:
        print(f"faults: {r['date']} {r['change'][:60]}: {r['faults']}")
    if not faulty:
        print("faults: none in any row")
    return 0


if __name__ == "__main__":
    sys.exit(main())
