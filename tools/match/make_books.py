#!/usr/bin/env python3
"""Turn Scid's named opening lines into three disjoint PGN books.

test.pgn   -- starting positions for matches and SPRTs
data.pgn   -- starting positions for games played to make training data
final.pgn  -- starting positions for the proof matches at the end of a climb,
              which neither tuned nor trained the engine

A line goes to one book or the other by a hash of its moves, so the split is
the same on every machine and every run, both books cover every opening family
in about equal shares, and no line is ever in both. Keep it that way: a
position that trained or tuned the engine must not also be the one it is
judged from.

Usage: make_books.py [OUTDIR] [--eco FILE] [--min-plies N]
"""
import argparse
import hashlib
import os
import re
import sys

ECO_FILE = "/usr/share/scid/data/scid.eco"

# scid.eco's 10,360 lines by length: 1-7 plies 2,299 lines, 8-11 plies 2,819,
# 12 plies and more 5,242. Below 8 plies a line is hardly past the first
# choices (1.e4 e5 2.Nf3), and the engine's own opening play would decide most
# games; from 8 plies (four moves each) on, a line names a real variation.
# 8 keeps 8,061 lines, so the test book has about 4,000 and an SPRT of 8,000
# games starts each position only twice (once per colour); data and final
# have about 2,000 each.
MIN_PLIES = 8

ENTRY = re.compile(r'^([A-E]\d\d[a-z]?\d?)\s+"([^"]*)"\s+(.*?)\*', re.S | re.M)
MOVE_NUMBER = re.compile(r'^\d+\.+')
# Moves that scid.eco writes wrongly, by the line's moves up to and including the bad one.
# fastchess's SAN reader (rightly) refuses a capture written without its "x".
ERRATA = {
    # French, Tarrasch, Open: 7...Nbd7 is a capture on d7
    "e4 e6 d4 d5 Nd2 c5 exd5 exd5 Ngf3 Nf6 Bb5+ Bd7 Bxd7+ Nbd7": "Nbxd7",
}

SAN = re.compile(r'^(?:[NBRQK][a-h]?[1-8]?x?[a-h][1-8]|[a-h](?:x[a-h])?[1-8](?:=[NBRQ])?|O-O(?:-O)?)[+#]?$')


def read_eco(path):
    """Yield (code, name, [san, ...]) for each entry; a comment line starts with #."""
    with open(path, encoding="latin-1") as f:
        text = "".join(line for line in f if not line.startswith("#"))
    for code, name, moves in ENTRY.findall(text):
        sans = []
        for tok in moves.split():
            tok = MOVE_NUMBER.sub("", tok)
            if not tok:
                continue
            if not SAN.match(tok):
                raise SystemExit(f"{path}: {code} \"{name}\": not a SAN move: {tok!r}")
            sans.append(tok)
            fix = ERRATA.get(" ".join(sans))
            if fix:
                sans[-1] = fix
        yield code, name, sans


def movetext(sans):
    """SAN moves with move numbers, wrapped below 80 columns."""
    words = []
    for i, san in enumerate(sans):
        words.append(f"{i // 2 + 1}.{san}" if i % 2 == 0 else san)
    words.append("*")
    lines, cur = [], ""
    for w in words:
        if cur and len(cur) + 1 + len(w) > 79:
            lines.append(cur)
            cur = w
        else:
            cur = f"{cur} {w}" if cur else w
    lines.append(cur)
    return "\n".join(lines)


def book_of(sans):
    """test for half the lines; the rest split evenly between data and final
    (test's half is the one it always was, so its logged matches stand)."""
    digest = hashlib.sha256(" ".join(sans).encode()).digest()
    if digest[0] & 1 == 0:
        return "test"
    return "data" if digest[1] & 1 == 0 else "final"


def pgn_game(code, name, sans):
    event = f"{code} {name}".replace("\\", "\\\\").replace('"', '\\"')
    return f'[Event "{event}"]\n\n{movetext(sans)}\n\n'


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("outdir", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "books"))
    ap.add_argument("--eco", default=ECO_FILE)
    ap.add_argument("--min-plies", type=int, default=MIN_PLIES)
    args = ap.parse_args()

    if not os.path.exists(args.eco):
        sys.exit(f"{args.eco} is missing: apt-get install -y scid-data")

    total, short, seen = 0, 0, set()
    books = {"test": [], "data": [], "final": []}
    for code, name, sans in read_eco(args.eco):
        total += 1
        if len(sans) < args.min_plies:
            short += 1
            continue
        key = " ".join(sans)
        if key in seen:  # the same moves under a second name: one copy, in one book
            continue
        seen.add(key)
        books[book_of(sans)].append(pgn_game(code, name, sans))

    os.makedirs(args.outdir, exist_ok=True)
    for which, games in books.items():
        path = os.path.join(args.outdir, f"{which}.pgn")
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            f.writelines(games)
        os.replace(path + ".tmp", path)
        print(f"{path}: {len(games)} lines")
    print(f"{args.eco}: {total} lines, {short} shorter than {args.min_plies} plies left out, "
          f"{len(seen)} kept")


if __name__ == "__main__":
    main()
