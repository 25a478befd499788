#!/usr/bin/env python3
"""Fit corvane-strong's win/draw/loss model to its own games.

    tools/wdl/fit_wdl.py GAMES.pgn [MORE.pgn ...] [--holdout 5] [--iterations 100]

The games are fastchess PGN with the engine's score comments ("{+0.52/11 0.073s}"); pgn-extract
(Debian package pgn-extract) writes the position after every move, so that the material of the
position each score was given in can be counted. Book moves, mate scores and games that did not
end on the board (time forfeits, illegal moves, crashes) are left out.

The model is the one Stockfish shows its WDL with: for a score v (centipawns, side to move) and
the material m on the board (pawns 1, knights and bishops 3, rooks 5, queens 9, both sides,
clamped to 17..78, divided by 58),

    win  = 1 / (1 + exp((a(m) - v) / b(m)))
    loss = 1 / (1 + exp((a(m) + v) / b(m)))
    draw = 1 - win - loss

with a and b polynomials in m (cubic by default), fitted by maximum likelihood of the game results. Every
HOLDOUT-th game (default 5th) is kept out of the fit and scored: log-loss per position against
the constant frequencies of the fitted games, and the calibration of the expected score. The
coefficients are printed as C++ for strong/wdl.cpp.
"""
import argparse
import math
import os
import re
import shutil
import subprocess
import sys

PIECE_VALUE = {'p': 1, 'n': 3, 'b': 3, 'r': 5, 'q': 9}
START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'
FEN_RE = re.compile(r'^[1-8pnbrqkPNBRQK/]+ [wb] ')
SCORE_RE = re.compile(r'^([+-]?)(M?)(\d+(?:\.\d+)?)/\d+')
RESULT_VALUE = {'1-0': 1.0, '0-1': 0.0, '1/2-1/2': 0.5}
SCORE_CLAMP = 2000  # centipawns: beyond, the game is decided and the fit learns nothing new


def material(board):
    return sum(PIECE_VALUE.get(c.lower(), 0) for c in board)


def model_m(mat):
    return min(max(mat, 17), 78) / 58.0


def pgn_extract():
    # Debian installs it among the games, off an ordinary user's PATH.
    found = shutil.which('pgn-extract') or ('/usr/games/pgn-extract' if os.path.exists('/usr/games/pgn-extract') else None)
    if not found:
        sys.exit('fit_wdl.py: pgn-extract is missing: apt-get install -y pgn-extract')
    return found


def games_of(paths):
    """Yields (result for White, [(side to move 'w'/'b', score cp from the mover, material)])."""
    program = pgn_extract()
    for path in paths:
        text = subprocess.run([program, '--fencomments', '-w', '100000', '-s', path],
                              check=True, capture_output=True, text=True).stdout
        for game in re.split(r'\n(?=\[Event )', text):
            result = re.search(r'^\[Result "([^"]*)"\]', game, re.M)
            termination = re.search(r'^\[Termination "([^"]*)"\]', game, re.M)
            if not result or result.group(1) not in RESULT_VALUE:
                continue
            if termination and termination.group(1) not in ('normal', 'adjudication'):
                continue
            start = re.search(r'^\[FEN "([^"]*)"\]', game, re.M)
            previous = start.group(1) if start else START_FEN
            samples = []
            moves = game[game.find('\n\n'):]
            for comment in re.findall(r'\{([^}]*)\}', moves):
                comment = ' '.join(comment.split())
                if FEN_RE.match(comment):
                    previous = comment
                    continue
                score = SCORE_RE.match(comment)
                if not score or score.group(2) == 'M':
                    continue  # book moves, mates
                cp = float(score.group(3)) * 100 * (-1 if score.group(1) == '-' else 1)
                board, side = previous.split()[:2]
                samples.append((side, max(-SCORE_CLAMP, min(SCORE_CLAMP, round(cp))), material(board)))
            yield RESULT_VALUE[result.group(1)], samples


def poly(coefficients, m):
    value = 0.0
    for c in coefficients:
        value = value * m + c
    return value


def probabilities(params, v, m):
    a = max(poly(params[:4], m), 1.0)
    b = max(poly(params[4:], m), 1.0)
    win = 1.0 / (1.0 + math.exp(min(max((a - v) / b, -60), 60)))
    loss = 1.0 / (1.0 + math.exp(min(max((a + v) / b, -60), 60)))
    return win, max(1.0 - win - loss, 1e-12), loss, a, b


def bins_of(samples):
    """(v, material) -> [wins, draws, losses] from the mover's view."""
    bins = {}
    for outcome, v, mat in samples:
        # Scores a few centipawns apart say the same: fewer bins, a faster fit.
        key = (4 * round(v / 4), min(max(mat, 17), 78))
        counts = bins.setdefault(key, [0, 0, 0])
        counts[0 if outcome == 1.0 else 1 if outcome == 0.5 else 2] += 1
    return bins


def log_loss(params, bins):
    total, n = 0.0, 0
    for (v, mat), (w, d, l) in bins.items():
        pw, pd, pl, _, _ = probabilities(params, v, model_m(mat))
        total -= w * math.log(max(pw, 1e-12)) + d * math.log(pd) + l * math.log(max(pl, 1e-12))
        n += w + d + l
    return total / n


def gradient(params, bins):
    grad = [0.0] * 8
    n = 0
    for (v, mat), (w, d, l) in bins.items():
        m = model_m(mat)
        pw, pd, pl, a, b = probabilities(params, v, m)
        # Derivatives of the probabilities by a and b.
        sw, sl = pw * (1 - pw), pl * (1 - pl)
        dpw_da, dpl_da = -sw / b, -sl / b
        dpw_db, dpl_db = -sw * (v - a) / (b * b), -sl * (-v - a) / (b * b)
        dpd_da, dpd_db = -(dpw_da + dpl_da), -(dpw_db + dpl_db)
        # Of the negative log-likelihood.
        dL_da = -(w * dpw_da / max(pw, 1e-12) + d * dpd_da / pd + l * dpl_da / max(pl, 1e-12))
        dL_db = -(w * dpw_db / max(pw, 1e-12) + d * dpd_db / pd + l * dpl_db / max(pl, 1e-12))
        powers = [m ** 3, m ** 2, m, 1.0]
        for k in range(4):
            grad[k] += dL_da * powers[k]
            grad[4 + k] += dL_db * powers[k]
        n += w + d + l
    return [g / n for g in grad]


def solve(matrix, vector):
    """x with matrix x = vector, by Gaussian elimination with partial pivoting."""
    n = len(vector)
    a = [row[:] + [vector[i]] for i, row in enumerate(matrix)]
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(a[r][col]))
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(col + 1, n):
            f = a[r][col] / a[col][col]
            for c in range(col, n + 1):
                a[r][c] -= f * a[col][c]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (a[r][n] - sum(a[r][c] * x[c] for c in range(r + 1, n))) / a[r][r]
    return x


def fit(bins, iterations, degree=3):
    """Levenberg-Marquardt on the mean negative log-likelihood: the gradient is
    exact, its Jacobian (the Hessian) taken by differences. The cubic's powers
    of m are nearly collinear, which leaves a plain gradient descent crawling."""
    params = [0.0, 0.0, 0.0, 150.0, 0.0, 0.0, 0.0, 80.0]
    # The coefficients fitted: a lower degree keeps the higher powers at 0.
    free = [k for k in range(8) if k % 4 >= 3 - degree]
    loss, damping = log_loss(params, bins), 1e-3
    for t in range(1, iterations + 1):
        full = gradient(params, bins)
        g = [full[k] for k in free]
        n = len(free)
        hessian = [[0.0] * n for _ in range(n)]
        for j, k in enumerate(free):
            h = 1e-4 * max(1.0, abs(params[k]))
            shifted = params[:]
            shifted[k] += h
            gk = gradient(shifted, bins)
            for i in range(n):
                hessian[i][j] = (gk[free[i]] - g[i]) / h
        hessian = [[(hessian[i][j] + hessian[j][i]) / 2 for j in range(n)] for i in range(n)]
        while True:
            damped = [[hessian[i][j] + (damping * hessian[i][i] if i == j else 0.0) for j in range(n)]
                      for i in range(n)]
            step = solve(damped, g)
            trial = params[:]
            for i, k in enumerate(free):
                trial[k] -= step[i]
            trial_loss = log_loss(trial, bins)
            if trial_loss <= loss:
                break
            damping *= 10
            if damping > 1e12:
                return params
        improvement = loss - trial_loss
        params, loss, damping = trial, trial_loss, max(damping / 10, 1e-9)
        print(f'  step {t}: log-loss {loss:.6f}', file=sys.stderr)
        if improvement < 1e-9:
            break
    return params


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('pgn', nargs='+')
    parser.add_argument('--holdout', type=int, default=5, help='every Nth game is held out (default 5)')
    parser.add_argument('--iterations', type=int, default=100, help='most fitting steps (default 100)')
    parser.add_argument('--degree', type=int, default=3, choices=(0, 1, 2, 3),
                        help='of the polynomials a(m) and b(m) (default 3, as Stockfish)')
    args = parser.parse_args()

    train, test = [], []
    games = [0, 0]
    for index, (white_result, samples) in enumerate(games_of(args.pgn)):
        held = index % args.holdout == 0
        games[held] += 1
        for side, v, mat in samples:
            outcome = white_result if side == 'w' else 1.0 - white_result
            (test if held else train).append((outcome, v, mat))
    print(f'games: {games[0]} fitted, {games[1]} held out; positions: {len(train)} fitted, {len(test)} held out')
    train_bins, test_bins = bins_of(train), bins_of(test)
    params = fit(train_bins, args.iterations, args.degree)

    # The constant frequencies of the fitted positions, as the baseline.
    counts = [0, 0, 0]
    for c in train_bins.values():
        for k in range(3):
            counts[k] += c[k]
    freq = [c / sum(counts) for c in counts]
    base = -sum(c[k] * math.log(freq[k]) for c in test_bins.values() for k in range(3)) / len(test)
    print(f'fitted win/draw/loss frequencies: {freq[0]:.3f} {freq[1]:.3f} {freq[2]:.3f}')
    print(f'log-loss per position: fitted games {log_loss(params, train_bins):.4f}, '
          f'held-out games {log_loss(params, test_bins):.4f} (constant frequencies: {base:.4f})')

    # Calibration on the held-out games: expected score (win + draw / 2) by tenths.
    rows = [[0.0, 0.0, 0] for _ in range(10)]
    for outcome, v, mat in test:
        pw, pd, _, _, _ = probabilities(params, v, model_m(mat))
        expected = pw + pd / 2
        row = rows[min(int(expected * 10), 9)]
        row[0] += expected
        row[1] += outcome
        row[2] += 1
    print('held-out calibration: predicted score -> actual score (positions)')
    for k, (p, a, n) in enumerate(rows):
        if n:
            print(f'  {k / 10:.1f}-{(k + 1) / 10:.1f}: {p / n:.3f} -> {a / n:.3f} ({n})')

    for mat in (17, 30, 39, 50, 58, 70, 78):
        print(f'material {mat}: a = {poly(params[:4], mat / 58):.1f}, b = {poly(params[4:], mat / 58):.1f}')
    lowest = min(min(poly(params[:4], mat / 58), poly(params[4:], mat / 58)) for mat in range(17, 79))
    print(f'smallest a or b over the material 17..78: {lowest:.1f}' + ('' if lowest > 0 else ' (NOT POSITIVE)'))
    print('// for strong/wdl.cpp: highest power first')
    print('constexpr double WDL_A[4] = {' + ', '.join(f'{p:.4f}' for p in params[:4]) + '};')
    print('constexpr double WDL_B[4] = {' + ', '.join(f'{p:.4f}' for p in params[4:]) + '};')


if __name__ == '__main__':
    main()
