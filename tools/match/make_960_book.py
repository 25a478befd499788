#!/usr/bin/env python3
"""Writes the 960 start positions of Chess960 as an EPD book, one a line, in
the standard numbering (Scharnagl's: line n + 1 is position n, 518 the
standard game), castling in Shredder-FEN letters.

Usage: make_960_book.py [OUTFILE]   (default tools/match/books/chess960.epd)

For fastchess: -variant fischerandom -openings file=OUTFILE format=epd order=random
"""
import os
import sys


def start_position(n):
    """The back rank of start position n (0..959), a-file first."""
    rank = [None] * 8
    rank[(n % 4) * 2 + 1] = "B"  # the light-squared bishop: b, d, f or h
    n //= 4
    rank[(n % 4) * 2] = "B"  # the dark-squared one: a, c, e or g
    n //= 4
    empty = [i for i in range(8) if rank[i] is None]
    rank[empty[n % 6]] = "Q"
    n //= 6
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    empty = [i for i in range(8) if rank[i] is None]
    for k in knights:
        rank[empty[k]] = "N"
    empty = [i for i in range(8) if rank[i] is None]
    for square, piece in zip(empty, "RKR"):
        rank[square] = piece
    return "".join(rank)


def start_fen(n, full=True):
    back = start_position(n)
    rooks = [i for i, p in enumerate(back) if p == "R"]
    rights = "".join("ABCDEFGH"[i] for i in reversed(rooks))
    fen = f"{back.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{back} w {rights}{rights.lower()} -"
    return fen + " 0 1" if full else fen


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "books", "chess960.epd")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    if start_position(518) != "RNBQKBNR":
        sys.exit("the numbering is off: position 518 must be the standard game")
    with open(out, "w") as f:
        for n in range(960):
            f.write(start_fen(n, full=False) + "\n")
    print(f"{out}: 960 start positions")


if __name__ == "__main__":
    main()
