#!/usr/bin/env python3
"""Writes an SPSA run's numbers, rounded as the engine reads them, into
strong/search_params.h, and prints what moved.

    tools/tune/apply.py STATE.json [--header strong/search_params.h] [--dry-run]

STATE.json is spsa.py's state (its "names" and "theta"). Each number must
already be an SP_TUNED entry of the header, and its rounded value must lie in
that entry's [min, max]: the playing build must play what the tunable build
was tuned with, so nothing is clamped or added quietly.
"""
import argparse
import json
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("state")
    ap.add_argument("--header", default=str(HERE.parent.parent / "strong" / "search_params.h"))
    ap.add_argument("--dry-run", action="store_true")
    args = ap.parse_args()
    state = json.loads(Path(args.state).read_text())
    header = Path(args.header)
    text = header.read_text()
    for name, value in zip(state["names"], state["theta"]):
        # spsa.py hands the engine int(round(v)); the build plays the same
        rounded = int(round(value))
        entry = re.compile(rf"SP_TUNED\({re.escape(name)}, (-?\d+), (-?\d+), (-?\d+)\)")
        found = entry.findall(text)
        if len(found) != 1:
            sys.exit(f"apply.py: {name}: {len(found)} SP_TUNED entries in {header}, want 1")
        old, low, high = map(int, found[0])
        if not low <= rounded <= high:
            sys.exit(f"apply.py: {name} = {rounded} is outside [{low}, {high}]")
        text = entry.sub(f"SP_TUNED({name}, {rounded}, {low}, {high})", text)
        print(f"{name}: {old} -> {rounded}" + ("" if old != rounded else " (unchanged)"))
    if not args.dry_run:
        header.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
