#!/usr/bin/env python3
"""Self-play referee: two YARVO processes play each other through the console.

Each side runs in a working directory of its own with its own YARVO.ini
(the settings file given for that side, e.g. evalparam lines), so one side
can play with changed weights or settings. The openings are the first plies
of real games (the checkout's tests/data/games.pgn, or the PGN file --pgn
names); each is played twice, once with either side as White. The
engines themselves judge the moves and announce the end of a game (mate,
stalemate, fifty moves, threefold repetition, insufficient material); a
game that runs past --max-plies is scored a draw.

    bench/selfplay.py --engine build/release/yarvo --ini-b weights/x.ini \\
        --depth 7 --openings 50 --concurrency 4

prints the result of every game, then the score of side B against side A
with its Elo difference and 95% interval. A time control (a command line
such as "level 0 5 0.1" or "st 1") can be given instead of a depth.
"""

import argparse
import math
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

RESULTS = {
    "1-0 {White mates}": 1.0,
    "0-1 {Black mates}": 0.0,
    "0-1 {White resigns}": 0.0,
    "1-0 {Black resigns}": 1.0,
    "1/2-1/2 {Stalemate}": 0.5,
    "1/2-1/2 {Fifty move rule}": 0.5,
    "1/2-1/2 {Three repetitions}": 0.5,
    "1/2-1/2 {Draw by insufficient material}": 0.5,
    "1/2-1/2 {Draw by mutual agreement}": 0.5,
}
MOVE_LINE = re.compile(r"\(yarvo\)\d+\.(?:\.\.)?\s+([a-h][1-8][a-h][1-8][nbrqNBRQ]?)\s*$")
COMPLAINT = re.compile(r"Illegal move|Unknown command|Usage:|Invalid|error", re.I)


# The openings come from the checkout's own real games unless --pgn names
# another file.
GAMES = os.path.join(ROOT, "tests", "data", "games.pgn")
GAMES_HELP = "PGN file whose games give the openings (default: the checkout's tests/data/games.pgn, 200 real games)"


def one_processor(engine):
    """["mp 1"] when the engine can run several processors, else []: games
    between single-threaded programs, and a few at once on a shared machine."""
    try:
        out = subprocess.run([engine], input="help\nexit\n", capture_output=True, text=True,
                             timeout=30, cwd=tempfile.gettempdir()).stdout
    except (OSError, subprocess.SubprocessError):
        return []
    return ["mp 1"] if re.search(r"^(?:\(yarvo\)\S*\s*)*mp\s", out, re.M) else []


def read_openings(pgn_path, plies, count):
    """First `plies` SAN moves of the games of a PGN file, without repeats."""
    text = open(pgn_path, encoding="utf-8", errors="replace").read()
    games, seen = [], set()
    for block in re.split(r"\n\s*\n(?=\[)", text):
        moves = "\n".join(l for l in block.splitlines() if not l.startswith("["))
        moves = re.sub(r"\{[^}]*\}", " ", moves)
        while re.search(r"\([^()]*\)", moves):
            moves = re.sub(r"\([^()]*\)", " ", moves)
        # A game that ends in "*" is an opening line (bench/make_openings.py
        # writes them), taken whole up to `plies`.
        line = moves.split()[-1:] == ["*"]
        tokens = [t for t in moves.split()
                  if not re.match(r"^(\d+\.+|\$\d+|1-0|0-1|1/2-1/2|\*)$", t)]
        tokens = [re.sub(r"^\d+\.+", "", t).rstrip("!?") for t in tokens]
        tokens = [t for t in tokens if t]
        if not line and len(tokens) < plies + 20:  # skip miniatures: their openings are traps
            continue
        key = tuple(tokens[:plies])
        if key in seen:
            continue
        seen.add(key)
        games.append(list(key))
        if len(games) == count:
            break
    return games


class Engine:
    """One YARVO process in a working directory of its own."""

    def __init__(self, path, ini_lines, setup, workdir):
        self.dir = workdir
        with open(os.path.join(workdir, "YARVO.ini"), "w") as f:
            f.write("".join(l.rstrip("\n") + "\n" for l in ini_lines))
        self.proc = subprocess.Popen([path], cwd=workdir, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, bufsize=1)
        self.lines = queue.Queue()
        self.transcript = []
        threading.Thread(target=self._reader, daemon=True).start()
        self.send(setup)

    def _reader(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def send(self, text):
        self.proc.stdin.write(text if text.endswith("\n") else text + "\n")
        self.proc.stdin.flush()

    def read(self, timeout):
        line = self.lines.get(timeout=timeout)
        if line is None:
            raise RuntimeError("engine ended")
        self.transcript.append(line)
        return line

    def drain(self):
        """Lines already printed: results and complaints about moves."""
        out = []
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return out
            if line is None:
                return out
            self.transcript.append(line)
            out.append(line)

    def close(self):
        try:
            self.send("exit")
            self.proc.wait(timeout=5)
        except Exception:
            pass
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def result_in(line):
    for text, score in RESULTS.items():
        if text in line:
            return text, score
    return None


def play_game(args, opening, b_is_white, index):
    """Plays one game; returns (score for side B, reason, moves)."""
    work = tempfile.mkdtemp(prefix="yarvo-selfplay-")
    engines = []
    try:
        if isinstance(opening, str):  # a FEN position
            setup = "force\nsetboard %s\n%s\nnotation coord\n" % (opening, args.limit)
            white_to_move = opening.split()[1] == "w"
            opening = []
        else:
            setup = "force\n" + args.limit + "\n" + "\n".join(opening) + "\nnotation coord\n"
            white_to_move = len(opening) % 2 == 0
        for side in ("a", "b"):
            d = os.path.join(work, side)
            os.mkdir(d)
            engine = getattr(args, "engine_" + side) or args.engine
            ini = one_processor(engine) + list(args.common)
            ini_file = getattr(args, "ini_" + side)
            if ini_file:
                ini += open(ini_file).read().splitlines()
            engines.append(Engine(engine, ini, setup, d))
        a, b = engines
        white, black = (b, a) if b_is_white else (a, b)
        to_move = white if white_to_move else black
        moves = list(opening)
        pending = ""  # the last move, still to be given to the side to move
        for _ in range(args.max_plies):
            other = black if to_move is white else white
            to_move.send("force\n" + (pending + "\n" if pending else "") + "go")
            move = None
            while move is None:
                line = to_move.read(args.timeout)
                r = result_in(line)
                if r:
                    return finish(r[1], r[0], b_is_white, moves)
                if COMPLAINT.search(line):
                    raise RuntimeError("engine complained: " + line.strip())
                m = MOVE_LINE.search(line)
                if m:
                    move = m.group(1)
            moves.append(move)
            pending = move
            to_move = other
        return finish(0.5, "max plies", b_is_white, moves)
    except Exception as e:  # a broken game counts for nobody
        log = os.path.join(tempfile.gettempdir(), "yarvo-selfplay-error-%d.txt" % index)
        with open(log, "w") as f:
            f.write(str(e) + "\n")
            for n, eng in enumerate(engines):
                f.write("--- engine %s\n" % "ab"[n] + "".join(eng.transcript[-60:]))
        return None, "error: %s (see %s)" % (e, log), []
    finally:
        for e in engines:
            e.close()
        shutil.rmtree(work, ignore_errors=True)


def finish(white_score, reason, b_is_white, moves):
    return (white_score if b_is_white else 1.0 - white_score), reason, moves


def write_pgn(path, lock, white, black, white_score, reason, moves):
    """Appends one game in coordinate notation, which the engine's PGN reader
    takes, so that its positions can be replayed (the fitdata command)."""
    result = {1.0: "1-0", 0.5: "1/2-1/2", 0.0: "0-1"}[white_score]
    text = '[White "%s"]\n[Black "%s"]\n[Result "%s"]\n[Termination "%s"]\n\n' % (
        white, black, result, reason)
    line = ""
    for i, m in enumerate(moves):
        word = ("%d. " % (i // 2 + 1) if i % 2 == 0 else "") + m
        if len(line) + len(word) > 78:
            text += line.rstrip() + "\n"
            line = ""
        line += word + " "
    text += line + result + "\n\n"
    with lock:
        with open(path, "a") as f:
            f.write(text)


def elo(score):
    score = min(max(score, 1e-6), 1 - 1e-6)
    return -400.0 * math.log10(1.0 / score - 1.0)


def summary(results):
    n = len(results)
    if n == 0:
        return "no games"
    w = sum(1 for r in results if r == 1.0)
    d = sum(1 for r in results if r == 0.5)
    l = n - w - d
    s = (w + 0.5 * d) / n
    var = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s ** 2) / n
    margin = 1.96 * math.sqrt(var / n)
    return ("B vs A: %d games +%d =%d -%d  score %.1f/%d (%.1f%%)  Elo %+.0f [%+.0f, %+.0f]"
            % (n, w, d, l, w + 0.5 * d, n, 100 * s, elo(s), elo(s - margin), elo(s + margin)))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--engine", default=os.path.join(ROOT, "build", "release", "yarvo"))
    p.add_argument("--engine-a", help="binary of side A (default --engine)")
    p.add_argument("--engine-b", help="binary of side B (default --engine)")
    p.add_argument("--ini-a", help="settings file of side A (default weights)")
    p.add_argument("--ini-b", help="settings file of side B")
    p.add_argument("--depth", type=int, default=7)
    p.add_argument("--limit", help="search limit command instead of a depth, e.g. 'st 1'")
    p.add_argument("--common", action="append", default=[], help="a line for both YARVO.ini files")
    p.add_argument("--openings", type=int, default=50, help="number of openings (two games each)")
    p.add_argument("--first-opening", type=int, default=0)
    p.add_argument("--plies", type=int, default=8, help="plies of each opening")
    p.add_argument("--pgn", default=GAMES, help=GAMES_HELP)
    p.add_argument("--fens", help="a file of FEN lines to start from instead of the PGN's openings")
    p.add_argument("--concurrency", type=int, default=4)
    p.add_argument("--max-plies", type=int, default=400)
    p.add_argument("--timeout", type=float, default=60.0, help="seconds to wait for one move")
    p.add_argument("--pgn-out", help="append every finished game to this PGN file")
    args = p.parse_args()
    args.limit = args.limit or "sd %d" % args.depth

    if args.fens:
        openings = [l.split("#")[0].strip() for l in open(args.fens)]
        openings = [l for l in openings if l][:args.first_opening + args.openings]
    else:
        openings = read_openings(args.pgn, args.plies, args.first_opening + args.openings)
    openings = openings[args.first_opening:]
    jobs = [(o, b_white, 2 * i + b_white) for i, o in enumerate(openings) for b_white in (0, 1)]
    results, lock = [], threading.Lock()

    def run(job):
        opening, b_white, index = job
        score, reason, moves = play_game(args, opening, b_white, index)
        if score is not None and args.pgn_out and isinstance(opening, list):
            white_score = score if b_white else 1.0 - score
            write_pgn(args.pgn_out, lock, "B" if b_white else "A", "A" if b_white else "B",
                      white_score, reason, moves)
        with lock:
            if score is not None:
                results.append(score)
            print("game %3d  B %s  %-4s %-40s plies %3d  | %s" % (
                index, "white" if b_white else "black",
                {1.0: "win", 0.5: "draw", 0.0: "loss"}.get(score, "--"),
                reason, len(moves), summary(results)), flush=True)

    with ThreadPoolExecutor(max_workers=args.concurrency) as pool:
        list(pool.map(run, jobs))
    print(summary(results))


if __name__ == "__main__":
    sys.exit(main())
