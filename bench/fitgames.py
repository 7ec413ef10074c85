#!/usr/bin/env python3
"""Games among Debian's chess engines, and the positions file the engine's
`fit` learns from, made from nothing but Debian packages.

Three steps, each resumable (a step run again goes on where it stopped):

  selfplay    stockfish plays itself at a fixed node count (UCI_LimitStrength
              off, one thread), from varied openings; no clock, so workers
              may run at low priority on shared cores.
  roundrobin  glaurung, toga2, ethereal-chess and phalanx (or the engines
              --engines names) play each other at a short time control on
              the referee's clock, each engine pinned to a core of its own.
  positions   YARVO's `fitdata` turns each PGN file into positions with their
              game's result (a blank line after each game's positions).

    bench/fitgames.py selfplay --out DIR --games 30000 --nodes 10000 --cpus 11,12
    bench/fitgames.py selfplay --out DIR --games 30000 --cpus 0-2 --nice 19 --seed 2
    bench/fitgames.py roundrobin --out DIR --games 2000 --tc 2+0.05 --cpus 11-12
    bench/fitgames.py positions --out DIR --name selfplay --engine build/release/yarvo

Each worker owns one PGN file (DIR/<step>-s<seed>-w<k>.pgn, coordinate
moves, which the engine's PGN reader takes) and plays the games whose number
is its own modulo the workers; --games counts the games of one seed. A
progress line every --every seconds gives the games, the results, the mean
length, the rate and the time left. Game n of a seed starts from an opening
drawn for n alone: --open-min to --open-max plies, each picked at random
among the moves stockfish (MultiPV 5, a few thousand nodes) scores within
--open-margin centipawns of its best. Every move is checked by the referee
of bench/referee.py, which also ends the game (mate, stalemate, fifty moves,
three repetitions, insufficient material). Self-play games are adjudicated:
won when both sides' scores put one side --resign centipawns ahead for
--resign-plies plies in a row, drawn after --draw-after plies when the
scores stay within --draw-score for --draw-plies plies; the Termination
tag says which. A round-robin game lost on time goes to a file of its own,
not into the positions.
"""

import argparse
import glob
import os
import random
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gauntlet  # noqa: E402
import referee  # noqa: E402
import selfplay  # noqa: E402

COORD = re.compile(r"^[a-h][1-8][a-h][1-8][nbrq]?$")
MATE_CP = 30000
UCI_OPTIONS = ["Threads=1", "Hash=16", "Ponder=false", "OwnBook=false", "UCI_LimitStrength=false"]
DEFAULT_ENGINES = "uci:glaurung,uci:toga2,uci:ethereal-chess,xboard:phalanx"


def score_of(kind, value):
    """A UCI score as centipawns, mates as +-MATE_CP less the distance."""
    value = int(value)
    if kind == "mate":
        return MATE_CP - abs(value) if value > 0 else -MATE_CP + abs(value)
    return value


def parse_info(line):
    """(multipv, score, first move) of an info line with a score and a line."""
    words = line.split()
    if not words or words[0] != "info" or "score" not in words or "pv" not in words:
        return None
    i, j = words.index("score"), words.index("pv")
    if i + 2 >= len(words) or j + 1 >= len(words):
        return None
    k = int(words[words.index("multipv") + 1]) if "multipv" in words else 1
    return k, score_of(words[i + 1], words[i + 2]), words[j + 1]


class Stockfish:
    """One stockfish process, asked for a move at a node count with its score."""

    def __init__(self, workdir):
        self.p = gauntlet.Process([gauntlet.find_program("stockfish")], workdir)
        self.p.send("uci")
        self.p.wait_for(r"^uciok", 30)
        for option in UCI_OPTIONS:
            name, _, value = option.partition("=")
            if name not in ("OwnBook",):
                self.p.send("setoption name %s value %s" % (name, value))
        self.multipv = 1
        self.ready()

    def ready(self):
        self.p.send("isready")
        self.p.wait_for(r"^readyok", 60)

    def new_game(self):
        self.p.send("ucinewgame")
        self.ready()

    def search(self, moves, nodes, multipv=1):
        """[(score for the side to move, move)] best first, and the best move."""
        if multipv != self.multipv:
            self.p.send("setoption name MultiPV value %d" % multipv)
            self.multipv = multipv
        self.p.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.p.send("go nodes %d" % nodes)
        lines = {}
        while True:
            line = self.p.read(120)
            if line.startswith("bestmove"):
                best = line.split()[1]
                break
            info = parse_info(line)
            if info:
                lines[info[0]] = info[1:]
        self.p.transcript.clear()   # a long run keeps no dialogue
        return [lines[k] for k in sorted(lines)], best

    def close(self):
        self.p.close("quit")


def draw_opening(engine, rng, args):
    """The opening of one game: plies picked at random among the near-best
    moves. None when the line ends the game early (then another is drawn)."""
    game = referee.Game()
    for _ in range(rng.randint(args.open_min, args.open_max)):
        lines, best = engine.search(game.moves, args.open_nodes, 5)
        if not lines:
            return None
        top = lines[0][0]
        choices = [m for s, m in lines if s >= top - args.open_margin and COORD.match(m)]
        if game.push(rng.choice(choices or [best])):
            return None
    return game.moves


def pgn_text(white, black, score, reason, moves, extra=()):
    result = {1.0: "1-0", 0.5: "1/2-1/2", 0.0: "0-1"}[score]
    text = '[White "%s"]\n[Black "%s"]\n[Result "%s"]\n[Termination "%s"]\n' % (white, black, result, reason)
    for name, value in extra:
        text += '[%s "%s"]\n' % (name, value)
    text += "\n"
    line = ""
    for i, m in enumerate(moves):
        word = ("%d. " % (i // 2 + 1) if i % 2 == 0 else "") + m
        if len(line) + len(word) > 78:
            text += line.rstrip() + "\n"
            line = ""
        line += word + " "
    return text + line + result + "\n\n"


def games_in(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return re.findall(r'^\[Result "([^"]*)"\]', f.read(), re.M)


def worker_paths(args, k):
    base = os.path.join(args.out, "%s-s%d-w%d" % (args.step, args.seed, k))
    return base + ".pgn", base + ".status", base + ".forfeits.pgn"


def write_status(path, done, results, plies, forfeits=0):
    with open(path + ".tmp", "w") as f:
        f.write("%d %d %d %d %d %d\n" % (done, results.get("1-0", 0), results.get("1/2-1/2", 0),
                                         results.get("0-1", 0), plies, forfeits))
    os.replace(path + ".tmp", path)


# ---- self-play ----

def selfplay_game(engine, rng, args):
    """(white's score, reason, moves)."""
    while True:
        engine.new_game()
        opening = draw_opening(engine, rng, args)
        if opening:
            break
    game = referee.Game()
    for m in opening:
        game.push(m)
    scores = []   # each ply's score from white's side
    while len(game.moves) < args.max_plies:
        lines, best = engine.search(game.moves, args.nodes)
        white_to_move = len(game.moves) % 2 == 0
        if lines:
            s = lines[0][0]
            scores.append(s if white_to_move else -s)
        end = game.push(best)
        if end:
            return end[0], end[1], game.moves
        last = scores[-args.resign_plies:]
        if len(last) == args.resign_plies:
            if all(s >= args.resign for s in last):
                return 1.0, "adjudicated: White wins", game.moves
            if all(s <= -args.resign for s in last):
                return 0.0, "adjudicated: Black wins", game.moves
        last = scores[-args.draw_plies:]
        if len(game.moves) >= args.draw_after and len(last) == args.draw_plies \
                and all(abs(s) <= args.draw_score for s in last):
            return 0.5, "adjudicated: draw", game.moves
    return 0.5, "max plies", game.moves


def run_selfplay_worker(args, k):
    pgn, status, _ = worker_paths(args, k)
    previous = games_in(pgn)
    results = {}
    for r in previous:
        results[r] = results.get(r, 0) + 1
    plies = 0
    work = tempfile.mkdtemp(prefix="fitgames-")
    engine = Stockfish(work)
    mine = list(range(k, args.games, args.workers))
    name = "stockfish nodes %d" % args.nodes
    write_status(status, len(previous), results, plies)
    for n, index in enumerate(mine[len(previous):], start=len(previous)):
        rng = random.Random("%d-%d" % (args.seed, index))
        score, reason, moves = selfplay_game(engine, rng, args)
        text = pgn_text(name, name, score, reason, moves, [("Round", "%d.%d" % (args.seed, index))])
        with open(pgn, "a") as f:
            f.write(text)
        r = {1.0: "1-0", 0.5: "1/2-1/2", 0.0: "0-1"}[score]
        results[r] = results.get(r, 0) + 1
        plies += len(moves)
        write_status(status, n + 1, results, plies)
    engine.close()


# ---- round robin ----

def pairings(engines):
    return [(a, b) for i, a in enumerate(engines) for b in engines[i + 1:]]


def timed_game(args, white_spec, black_spec, opening, cpus):
    """(white's score, reason, moves) on the referee's clock."""
    work = tempfile.mkdtemp(prefix="fitgames-rr-")
    players = []
    try:
        for spec, cpu in zip((white_spec, black_spec), cpus):
            d = os.path.join(work, str(len(players)))
            os.mkdir(d)
            players.append(gauntlet.make_player(spec, d, None, spec, args.tc, UCI_OPTIONS, cpu))
        game = referee.Game()
        for m in opening:
            game.push(m)
        for p in players:
            p.start(game.moves, True)
        per, base, inc = args.tc
        clocks = [int(base * 1000)] * 2
        inc_ms = int(inc * 1000)
        while len(game.moves) < args.max_plies:
            side = len(game.moves) % 2
            t0 = time.time()
            move = players[side].move(game.moves, clocks, inc_ms, 0, args.timeout + clocks[side] / 1000.0)
            clocks[side] -= int((time.time() - t0) * 1000)
            if clocks[side] < -args.grace:
                return (0.0 if side == 0 else 1.0), "time forfeit", game.moves
            clocks[side] = max(clocks[side], 0) + inc_ms
            move = gauntlet.CASTLING.get((move.rstrip("+#"), side), move)
            if not COORD.match(move.lower()):
                move = game.position.from_san(move) or move
            try:
                end = game.push(move.lower())
            except ValueError:
                return (0.0 if side == 0 else 1.0), "illegal move %s" % move, game.moves
            if end:
                return end[0], end[1], game.moves
        return 0.5, "max plies", game.moves
    finally:
        for p in players:
            p.close()
        subprocess.run(["rm", "-rf", work])


def run_roundrobin_worker(args, k):
    pgn, status, forfeits_pgn = worker_paths(args, k)
    previous = games_in(pgn) + games_in(forfeits_pgn)
    results, forfeits, plies = {}, 0, 0
    for r in games_in(pgn):
        results[r] = results.get(r, 0) + 1
    forfeits = len(games_in(forfeits_pgn))
    engines = args.engines.split(",")
    pairs = pairings(engines)
    cpus = args.cpus[2 * k: 2 * k + 2]
    work = tempfile.mkdtemp(prefix="fitgames-open-")
    sampler = Stockfish(work)
    mine = list(range(k, args.games, args.workers))
    write_status(status, len(previous), results, plies, forfeits)
    for n, index in enumerate(mine[len(previous):], start=len(previous)):
        # Games 2m and 2m+1 are one pairing on one opening, colours swapped.
        m = index // 2
        a, b = pairs[m % len(pairs)]
        white, black = (a, b) if index % 2 == 0 else (b, a)
        rng = random.Random("%d-rr-%d" % (args.seed, m))
        opening = None
        while not opening:
            sampler.new_game()
            opening = draw_opening(sampler, rng, args)
        score, reason, moves = timed_game(args, white, black, opening, cpus)
        names = [s.partition(":")[2] for s in (white, black)]
        text = pgn_text(names[0], names[1], score, reason, moves,
                        [("Round", "%d.%d" % (args.seed, index)), ("TimeControl", args.tc_text)])
        forfeit = reason == "time forfeit" or reason.startswith("illegal")
        with open(forfeits_pgn if forfeit else pgn, "a") as f:
            f.write(text)
        if forfeit:
            forfeits += 1
        else:
            r = {1.0: "1-0", 0.5: "1/2-1/2", 0.0: "0-1"}[score]
            results[r] = results.get(r, 0) + 1
        plies += len(moves)
        write_status(status, n + 1, results, plies, forfeits)
    sampler.close()


# ---- the master: workers and the progress line ----

def progress(args, started, done_before):
    totals = [0] * 6
    for k in range(args.workers):
        path = worker_paths(args, k)[1]
        try:
            with open(path) as f:
                values = [int(x) for x in f.read().split()]
        except (OSError, ValueError):
            continue
        totals = [a + b for a, b in zip(totals, values)]
    done, w, d, l, plies, forfeits = totals
    new = done - done_before
    elapsed = time.time() - started
    rate = new / elapsed * 3600 if elapsed > 0 else 0
    left = (args.games - done) / rate if rate > 0 else float("inf")
    played = max(w + d + l, 1)
    line = "%s %d/%d games  1-0 %.1f%% draw %.1f%% 0-1 %.1f%%  %.0f plies a game  %.0f games/h  %.1f h left" % (
        args.step, done, args.games, 100.0 * w / played, 100.0 * d / played, 100.0 * l / played,
        plies / max(new, 1), rate, left)
    if args.step == "roundrobin":
        line += "  %d forfeited" % forfeits
    return done, line


def spawn_workers(args):
    procs = []
    for k in range(args.workers):
        argv = [sys.executable, os.path.abspath(__file__)] + sys.argv[1:] + ["--worker", str(k)]
        def pin(k=k):
            if args.step == "selfplay" and args.cpus:
                os.sched_setaffinity(0, {args.cpus[k]})
            if args.nice:
                os.nice(args.nice)
        procs.append(subprocess.Popen(argv, preexec_fn=pin))
    return procs


def run_positions(args):
    """fitdata on each PGN file of the step, into one positions file."""
    engine = os.path.abspath(args.engine)
    out = os.path.abspath(os.path.join(args.out, "%s.positions" % args.name))
    if os.path.exists(out):
        os.remove(out)
    files = sorted(glob.glob(os.path.join(args.out, "%s-s*-w*.pgn" % args.name)))
    files = [f for f in files if not f.endswith(".forfeits.pgn")]
    work = tempfile.mkdtemp(prefix="fitgames-data-")
    for path in files:
        t0 = time.time()
        r = subprocess.run([engine], cwd=work, text=True, capture_output=True,
                           input="mp 1\nfitdata %s %s\nexit\n" % (os.path.abspath(path), out))
        kept = re.findall(r"(\d+ games: \d+ of \d+ positions kept\.)", r.stdout)
        print("%s: %s (%.0f s)" % (os.path.basename(path), kept[-1] if kept else r.stdout[-300:],
                                   time.time() - t0), flush=True)
    subprocess.run(["rm", "-rf", work])
    with open(out) as f:
        lines = sum(1 for line in f if line.strip())
    print("%s: %d positions" % (out, lines))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("step", choices=("selfplay", "roundrobin", "positions"))
    p.add_argument("--out", required=True, help="directory of the PGN files and positions")
    p.add_argument("--games", type=int, default=1000, help="games of this seed, all workers together")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--cpus", type=gauntlet.parse_cpus, help="cores: one a self-play worker, two a game")
    p.add_argument("--nice", type=int, default=0)
    p.add_argument("--nodes", type=int, default=10000, help="stockfish's nodes a move in self-play")
    p.add_argument("--engines", default=DEFAULT_ENGINES, help="round robin: PROTOCOL:COMMAND,...")
    p.add_argument("--tc", default="2+0.05", help="round robin: seconds+increment")
    p.add_argument("--open-min", type=int, default=8)
    p.add_argument("--open-max", type=int, default=16)
    p.add_argument("--open-nodes", type=int, default=3000)
    p.add_argument("--open-margin", type=int, default=60)
    p.add_argument("--resign", type=int, default=1000)
    p.add_argument("--resign-plies", type=int, default=8)
    p.add_argument("--draw-after", type=int, default=100)
    p.add_argument("--draw-score", type=int, default=8)
    p.add_argument("--draw-plies", type=int, default=12)
    p.add_argument("--max-plies", type=int, default=400)
    p.add_argument("--grace", type=int, default=100, help="ms a clock may run below zero")
    p.add_argument("--timeout", type=float, default=30.0)
    p.add_argument("--every", type=float, default=60.0, help="seconds between progress lines")
    p.add_argument("--engine", default=os.path.join(selfplay.ROOT, "build", "release", "yarvo"),
                   help="positions: the YARVO binary whose fitdata reads the games")
    p.add_argument("--name", default="selfplay", help="positions: the step whose games to read")
    p.add_argument("--worker", type=int, help=argparse.SUPPRESS)
    args = p.parse_args()
    args.tc_text = args.tc
    args.tc = gauntlet.parse_tc(args.tc)
    os.makedirs(args.out, exist_ok=True)
    if args.step == "positions":
        return run_positions(args)
    if args.step == "selfplay":
        args.workers = len(args.cpus) if args.cpus else 1
    else:
        args.workers = max(len(args.cpus) // 2, 1) if args.cpus else 1
        if args.cpus is None:
            args.cpus = [None, None]
    if args.worker is not None:
        run = run_selfplay_worker if args.step == "selfplay" else run_roundrobin_worker
        return run(args, args.worker)
    done_before = sum(len(games_in(path)) for k in range(args.workers)
                      for path in (worker_paths(args, k)[0], worker_paths(args, k)[2]))
    procs = spawn_workers(args)
    started = time.time()
    try:
        while any(pr.poll() is None for pr in procs):
            for _ in range(int(args.every * 10)):
                if all(pr.poll() is not None for pr in procs):
                    break
                time.sleep(0.1)
            print(progress(args, started, done_before)[1], flush=True)
    except KeyboardInterrupt:
        for pr in procs:
            pr.terminate()
    print(progress(args, started, done_before)[1], flush=True)


if __name__ == "__main__":
    sys.exit(main())
