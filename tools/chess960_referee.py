#!/usr/bin/env python3
"""Referees the Chess960 perft table of tests/test_chess960.cpp with Stockfish.

    tools/chess960_referee.py [--stockfish /usr/games/stockfish] [--depth 4] > tests/chess960_perft_cases.inc

Counts, with UCI_Chess960 on, the start positions of a fixed list of numbers of
the standard numbering (Scharnagl's, 0..959; 518 is the standard game), and
middle games reached from such start positions by random legal moves (a fixed
seed, moves of the king and the rooks held back so that castling rights of
inner rooks survive), and a few positions built by hand around castling.
Every count is Stockfish's "go perft". Half of the middle games have their
castling field rewritten in X-FEN (K/Q for an outermost rook), the rest keep
Stockfish's Shredder-FEN letters, so that both readers are counted against.
"""
import argparse
import os
import random
import subprocess
import sys

# The standard numbering, shared with the match book's writer.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "match"))
from make_960_book import start_fen  # noqa: E402

START_NUMBERS = [0, 1, 7, 18, 63, 105, 177, 226, 281, 333, 405, 446, 518, 573, 622, 701, 759, 822, 888, 959]
# Start positions the middle games grow from: rooks on inner files for most.
MIDDLE_GAME_ROOTS = [2, 21, 95, 140, 212, 300, 351, 392, 437, 480, 521, 555, 600, 650, 690, 733, 780, 840, 901, 944]
MIDDLE_GAME_PLIES = (10, 24)
SEED = 960
# Built by hand: castling next to attacked squares, a castled rook that would
# shield its king, a king or rook that does not move, inner rooks in X-FEN.
CRAFTED = [
    ("shielded_king", "rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1"),
    ("king_stays_kingside", "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1"),
    ("rook_stays_queenside", "3rk2r/8/8/8/8/8/8/3RK2R w KQkq - 0 1"),
    ("king_on_rook_square", "r1k1r3/8/8/8/8/8/8/R1K1R3 w EAea - 0 1"),
    ("attacked_path", "1r2k1r1/8/8/8/8/8/5q2/1R2K1R1 w GBgb - 0 1"),
    ("inner_rooks", "1rkr4/8/8/8/8/8/8/1RKR4 w DBdb - 0 1"),
    ("inner_letters_xfen", "rr2k1rr/8/8/8/8/8/8/RR2K1RR w BGbg - 0 1"),
    ("outer_and_inner_xfen", "rr2k1rr/pppppppp/8/8/8/8/PPPPPPPP/RR2K1RR w KBgq - 0 1"),
]


class Stockfish:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name UCI_Chess960 value true")
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def until(self, start):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("stockfish ended")
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(start):
                return lines

    def perft(self, fen, depth, moves=()):
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))
        self.send(f"go perft {depth}")
        lines = self.until("Nodes searched")
        divide = [l.split(":")[0] for l in lines if ": " in l and not l.startswith("Nodes")]
        return int(lines[-1].split(":")[1]), divide

    def fen(self, fen, moves):
        self.send(f"position fen {fen} moves " + " ".join(moves))
        self.send("d")
        for line in self.until("Checkers"):
            if line.startswith("Fen: "):
                return line[5:]
        raise RuntimeError("no Fen line")

    def quit(self):
        self.send("quit")
        self.p.wait()


def board_of(fen):
    rows = []
    for row in fen.split()[0].split("/"):
        squares = []
        for c in row:
            squares.extend(["."] * int(c) if c.isdigit() else [c])
        rows.append(squares)
    return rows  # rows[0] is rank 8


def to_xfen(fen):
    """Writes the outermost rooks' letters as K/Q, the inner ones' stay."""
    fields = fen.split()
    board = board_of(fen)
    out = ""
    for c in fields[2]:
        if c == "-":
            return fen
        white = c.isupper()
        row = board[7] if white else board[0]
        king, rook = ("K", "R") if white else ("k", "r")
        king_file = row.index(king)
        file = "abcdefgh".index(c.lower())
        if file > king_file and all(row[f] != rook for f in range(file + 1, 8)):
            out += "K" if white else "k"
        elif file < king_file and all(row[f] != rook for f in range(0, file)):
            out += "Q" if white else "q"
        else:
            out += c
    fields[2] = out
    return " ".join(fields)


def middle_game(sf, rng, root):
    fen0 = start_fen(root)
    for _attempt in range(50):
        moves = []
        plies = rng.randint(*MIDDLE_GAME_PLIES)
        for _ in range(plies):
            _, legal = sf.perft(fen0, 1, moves)
            if not legal:
                break
            board = board_of(sf.fen(fen0, moves))
            def piece_at(sq):
                return board[8 - int(sq[1])]["abcdefgh".index(sq[0])]
            calm = [m for m in legal if piece_at(m[:2]).lower() not in "kr"]
            moves.append(rng.choice(calm if calm and rng.random() < 0.9 else legal))
        fen = sf.fen(fen0, moves)
        if len(moves) == plies and fen.split()[2] != "-":
            return fen
    raise RuntimeError(f"no middle game with castling rights from {root}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stockfish", default="/usr/games/stockfish")
    parser.add_argument("--depth", type=int, default=4)
    args = parser.parse_args()
    sf = Stockfish(args.stockfish)
    rng = random.Random(SEED)
    print("// Written by tools/chess960_referee.py: Stockfish's perft counts with UCI_Chess960 on.")
    print("// {name, FEN, depth, count}")
    for n in START_NUMBERS:
        fen = start_fen(n)
        print(f'{{"start{n}", "{fen}", {args.depth}, {sf.perft(fen, args.depth)[0]}}},')
    for i, root in enumerate(MIDDLE_GAME_ROOTS):
        fen = middle_game(sf, rng, root)
        if i % 2:
            fen = to_xfen(fen)
        print(f'{{"middle{root}", "{fen}", {args.depth}, {sf.perft(fen, args.depth)[0]}}},')
    for name, fen in CRAFTED:
        print(f'{{"{name}", "{fen}", {args.depth}, {sf.perft(fen, args.depth)[0]}}},')
    sf.quit()


if __name__ == "__main__":
    sys.exit(main())
