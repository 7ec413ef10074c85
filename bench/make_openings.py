#!/usr/bin/env python3
"""Makes a set of balanced openings for engine matches (bench/gauntlet.py --pgn).

Candidates come from two sources: the first 8 to 16 plies of real games (a
PGN file, by default ../shared/data/games.pgn), cut at a ply drawn at random
for each game, and varied lines walked from the start position, where each
ply picks at random among the moves Stockfish ranks within a few centipawns
of its best at a shallow depth. Stockfish (Debian's, used as an oracle) then
scores each candidate's final position at a modest depth; a candidate is kept
only when that score lies within +-MARGIN centipawns and its position has not
been kept already. YARVO turns the moves into SAN.

    bench/make_openings.py --out bench/data/openings.pgn --walks 900 --cpus 3-10

writes the openings as games with the result "*" and the oracle's score in a
comment, and prints how many were kept and how their scores spread.
"""

import argparse
import os
import random
import re
import statistics
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gauntlet  # noqa: E402
import selfplay  # noqa: E402

SHARED_GAMES = os.path.join(os.path.dirname(selfplay.ROOT), "shared", "data", "games.pgn")


class Stockfish:
    def __init__(self, cpu):
        argv = [gauntlet.find_program("stockfish")]
        if cpu is not None:
            argv = ["taskset", "-c", str(cpu)] + argv
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value 32")

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def until(self, word):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("stockfish ended")
            lines.append(line)
            if line.startswith(word):
                return lines

    def ranked(self, moves, depth, multipv):
        """[(score, move)] best first, scores in centipawns for the side to
        move (mates as +-100000), from the deepest info line of each PV."""
        self.send("setoption name MultiPV value %d" % multipv)
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send("go depth %d" % depth)
        best = {}
        for line in self.until("bestmove"):
            m = re.search(r" multipv (\d+) .*score (cp|mate) (-?\d+).* pv (\S+)", line)
            if m:
                score = int(m.group(3)) if m.group(2) == "cp" else (100000 if int(m.group(3)) > 0 else -100000)
                best[int(m.group(1))] = (score, m.group(4))
        return [best[k] for k in sorted(best)]

    def close(self):
        self.send("quit")
        self.proc.wait()


def fen_of(sf, moves):
    sf.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
    sf.send("d")
    for line in sf.until("Checkers"):
        if line.startswith("Fen: "):
            return " ".join(line.split()[1:5])
    return None


def walk(sf, rng, plies, depth, window):
    moves = []
    for _ in range(plies):
        ranked = sf.ranked(moves, depth, 5)
        if not ranked:
            return None
        top = ranked[0][0]
        choices = [m for s, m in ranked if s >= top - window]
        moves.append(rng.choice(choices))
    return moves


def coordinates(engine, san_lines):
    """The coordinate moves of each SAN line (YARVO reads both)."""
    arbiter = gauntlet.Arbiter(engine, _workdir())
    out = []
    try:
        for line in san_lines:
            # SAN is read only in SAN notation, which opening() leaves for coordinates.
            for text in ("new", "force", "notation san"):
                arbiter.p.send(text)
            try:
                out.append(arbiter.opening(line))
            except RuntimeError:
                out.append(None)
    finally:
        arbiter.close()
    return out


def san_of(engine, coord_lines):
    """The SAN moves of each coordinate line, as YARVO's history prints them."""
    p = gauntlet.Process([engine], _workdir(), ["mp 1"])
    out = []
    try:
        for line in coord_lines:
            for text in ["new", "force", "notation coord"] + line + ["notation san", "history", "moves"]:
                p.send(text)
            san = []
            while True:
                text = p.read(30)
                if re.search(r"\d+ moves?:", text):
                    break
                m = re.search(r"(\d+)\.\s+(\S+)(?:\t(\S+))?\s*$", text)
                if m and re.match(r"^[A-Za-z]", m.group(2)) and "(yarvo)" not in m.group(2):
                    san.append(m.group(2))
                    if m.group(3):
                        san.append(m.group(3))
            out.append(san)
    finally:
        p.close("exit")
    return out


def _workdir():
    import tempfile
    return tempfile.mkdtemp(prefix="yarvo-openings-")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--engine", default=os.path.join(selfplay.ROOT, "build", "release", "yarvo"))
    p.add_argument("--pgn", default=SHARED_GAMES, help="real games whose first plies are candidates")
    p.add_argument("--walks", type=int, default=900, help="varied lines to walk from the start position")
    p.add_argument("--min-plies", type=int, default=8)
    p.add_argument("--max-plies", type=int, default=16)
    p.add_argument("--walk-depth", type=int, default=9, help="Stockfish's depth when ranking a walk's moves")
    p.add_argument("--window", type=int, default=35, help="cp below the best a walk's move may be")
    p.add_argument("--check-depth", type=int, default=16, help="Stockfish's depth for the final score")
    p.add_argument("--margin", type=int, default=60, help="keep a line only within +-MARGIN cp")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--cpus", type=gauntlet.parse_cpus, default=None)
    p.add_argument("--out", required=True)
    args = p.parse_args()
    rng = random.Random(args.seed)

    # Real games: each cut at a ply of its own, in coordinates.
    real = selfplay.read_openings(args.pgn, args.max_plies, 100000)
    cuts = [g[:rng.randint(args.min_plies, args.max_plies)] for g in real]
    real_coord = [c for c in coordinates(args.engine, cuts) if c]

    jobs = [("game", c, None) for c in real_coord]
    jobs += [("walk", None, (args.seed * 1000003 + i, rng.randint(args.min_plies, args.max_plies)))
             for i in range(args.walks)]
    cpus = args.cpus or [None]
    import queue
    free = queue.Queue()
    for c in cpus:
        free.put(c)
    engines = {}

    def run(job):
        kind, moves, walk_args = job
        cpu = free.get()
        try:
            if cpu not in engines:
                engines[cpu] = Stockfish(cpu)
            sf = engines[cpu]
            if kind == "walk":
                seed, plies = walk_args
                moves = walk(sf, random.Random(seed), plies, args.walk_depth, args.window)
                if moves is None:
                    return None
            ranked = sf.ranked(moves, args.check_depth, 1)
            if not ranked:
                return None
            score = ranked[0][0] if len(moves) % 2 == 0 else -ranked[0][0]   # White's view
            return kind, moves, score, fen_of(sf, moves)
        finally:
            free.put(cpu)

    with ThreadPoolExecutor(max_workers=len(cpus)) as pool:
        results = [r for r in pool.map(run, jobs) if r]
    for sf in engines.values():
        sf.close()

    kept, seen = [], set()
    for kind, moves, score, fen in results:
        if abs(score) > args.margin or fen in seen:
            continue
        seen.add(fen)
        kept.append((kind, moves, score))
    # Mixed, so that the first N openings of the file are a sample of all.
    rng.shuffle(kept)
    sans = san_of(args.engine, [m for _, m, _ in kept])
    with open(args.out, "w") as f:
        for n, ((kind, moves, score), san) in enumerate(zip(kept, sans), 1):
            if len(san) != len(moves):
                continue
            f.write('[Event "Opening %d"]\n[Source "%s"]\n[Result "*"]\n\n' % (n, kind))
            body = ""
            for i, m in enumerate(san):
                body += ("%d. " % (i // 2 + 1) if i % 2 == 0 else "") + m + " "
            f.write(body + "{%+d} *\n\n" % score)
    scores = [s for _, _, s in kept]
    print("candidates %d (real %d, walks %d), kept %d (real %d, walks %d)" % (
        len(results), sum(1 for r in results if r[0] == "game"), sum(1 for r in results if r[0] == "walk"),
        len(kept), sum(1 for k in kept if k[0] == "game"), sum(1 for k in kept if k[0] == "walk")))
    if scores:
        print("oracle score of the kept (White's view, cp): mean %+.1f, median %+.1f, sd %.1f, "
              "|score| <= 30: %d, plies %d..%d (mean %.1f)" % (
                  statistics.mean(scores), statistics.median(scores), statistics.pstdev(scores),
                  sum(1 for s in scores if abs(s) <= 30), min(len(k[1]) for k in kept),
                  max(len(k[1]) for k in kept), statistics.mean(len(k[1]) for k in kept)))


if __name__ == "__main__":
    sys.exit(main())
