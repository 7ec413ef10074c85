#!/usr/bin/env python3
"""Games at a time control between YARVO and another engine (UCI or xboard).

The referee keeps both clocks (base + increment per move, measured on the
wall clock from the moment a side is asked to move), drives YARVO through
xboard (or UCI) and the opponent through its own protocol, and has a third YARVO
process in force mode judge every move and announce the end of the game.
Each opening (the first plies of a real game, as bench/selfplay.py takes
them) is played with both colours. A time control is seconds + increment
(5+0.1) or moves per repeating period, as xboard's "level 40 1 0": 40/1 is
40 moves in a minute, 40/0:20 40 moves in 20 seconds; each side's period
counts its moves from the start of the game, the opening's included, and its
clock gets the period's time again after its 40th, 80th, ... move.

    bench/gauntlet.py --opponent xboard:phalanx --tc 5+0.1 --openings 20
    bench/gauntlet.py --opponent xboard:phalanx --tc 40/0:20 --openings 20
    bench/gauntlet.py --opponent uci:glaurung --tc 5+0.1 --ini weights/x.ini
    bench/gauntlet.py --opponent uci:yarvo --opponent-ini a.ini --ini b.ini

--resign and --draw adjudicate a game once both engines' searches agree
that it is decided (the score of the deepest line each printed for its move).

An opponent "uci:yarvo" or "xboard:yarvo" is the same binary as the engine
under test. Settings files (--ini, --opponent-ini) become the YARVO.ini of
that side's working directory. Scores are YARVO's, with Elo and 95% interval,
and each side's clock use: the mean time it took per move against the time it
had per move (what it used plus what its clock kept at the end, over its
moves), and with periods the share of each completed period's time it used.
Debian's chess engines are installed with apt-get when missing.
"""

import argparse
import math
import os
import queue
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import selfplay  # noqa: E402

DEBIAN_ENGINES = {"phalanx": "phalanx", "glaurung": "glaurung", "fairymax": "fairymax",
                  "hoichess": "hoichess", "sjeng": "sjeng", "stockfish": "stockfish",
                  "gnuchess": "gnuchess"}
COORD = re.compile(r"^[a-h][1-8][a-h][1-8][nbrqNBRQ]?$")
THINKING = re.compile(r"^\s*\d+\s+([-+]?\d+)\s+\d+\s+\d+\s")
UCI_SCORE = re.compile(r"^info .*\bscore (cp|mate) (-?\d+)")
# Some xboard engines give castling as O-O even in coordinate mode.
CASTLING = {("O-O", 0): "e1g1", ("O-O-O", 0): "e1c1", ("O-O", 1): "e8g8", ("O-O-O", 1): "e8c8",
            ("0-0", 0): "e1g1", ("0-0-0", 0): "e1c1", ("0-0", 1): "e8g8", ("0-0-0", 1): "e8c8"}


class Process:
    def __init__(self, argv, workdir, ini_lines=None):
        if ini_lines is not None:
            with open(os.path.join(workdir, "YARVO.ini"), "w") as f:
                f.write("".join(l.rstrip("\n") + "\n" for l in ini_lines))
        self.proc = subprocess.Popen(argv, cwd=workdir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.transcript = []
        threading.Thread(target=self._reader, daemon=True).start()

    def _reader(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def send(self, text):
        self.transcript.append("> " + text + "\n")
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def read(self, timeout):
        line = self.lines.get(timeout=max(timeout, 0.01))
        if line is None:
            raise RuntimeError("engine ended")
        self.transcript.append(line)
        return line

    def wait_for(self, pattern, timeout):
        end = time.time() + timeout
        while True:
            line = self.read(end - time.time())
            m = re.search(pattern, line)
            if m:
                return m

    def last_score(self):
        """The score (centipawns, the mover's view) of the deepest line the
        engine printed while it thought about its last move, or None: xboard's
        "depth score time nodes pv" lines and UCI's "info ... score" ones."""
        for line in reversed(self.transcript[:-1]):
            if line.startswith("> "):
                return None
            m = THINKING.match(line)
            if m:
                return int(m.group(1))
            m = UCI_SCORE.search(line)
            if m:
                v = int(m.group(2))
                return v if m.group(1) == "cp" else (100000 if v > 0 else -100000)
        return None

    def close(self, quit_word):
        try:
            self.send(quit_word)
            self.proc.wait(timeout=3)
        except Exception:
            pass
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Uci:
    def __init__(self, argv, workdir, ini, options):
        self.p = Process(argv, workdir, ini)
        self.p.send("uci")
        offered = set()
        while True:
            line = self.p.read(30)
            if line.startswith("uciok"):
                break
            m = re.match(r"option name (.*?) type ", line)
            if m:
                offered.add(m.group(1))
        # One thread, no pondering, no book: the same terms for both sides.
        for option in options:
            name, _, value = option.partition("=")
            if name in offered:
                self.p.send("setoption name %s value %s" % (name, value))
        self.p.send("isready")
        self.p.wait_for(r"^readyok", 30)

    def start(self, moves, white_to_move):
        self.p.send("ucinewgame")
        self.p.send("isready")
        self.p.wait_for(r"^readyok", 30)

    def move(self, moves, clocks, inc, depth, timeout, to_go=0):
        self.p.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        if depth:
            self.p.send("go depth %d" % depth)
        else:
            self.p.send("go wtime %d btime %d winc %d binc %d" % (clocks[0], clocks[1], inc, inc)
                        + (" movestogo %d" % to_go if to_go else ""))
        return self.p.wait_for(r"^bestmove\s+(\S+)", timeout).group(1)

    def close(self):
        self.p.close("quit")


class Xboard:
    def __init__(self, argv, workdir, ini, tc):
        self.p = Process(argv, workdir, ini)
        self.tc = tc
        self.p.send("xboard")
        self.p.send("protover 2")
        # Another program plays on one core; YARVO's processors are what its
        # settings file says (one unless it says otherwise).
        if ini is None:
            self.p.send("cores 1")
        try:  # engines of protocol 2 end their feature list with done=1
            self.p.wait_for(r"feature.*done=1", 5)
        except queue.Empty:
            pass
        self.playing = False

    def start(self, moves, white_to_move):
        per, base, inc = self.tc
        self.p.send("new")
        self.p.send("easy")
        self.p.send("post")
        self.p.send("level %d %d:%02d %g" % (per, int(base) // 60, int(base) % 60, inc))
        self.p.send("force")
        for m in moves:
            self.p.send(m)
        self.sent = len(moves)

    def move(self, moves, clocks, inc, depth, timeout, to_go=0):
        side = len(moves) % 2
        own, other = clocks[side], clocks[1 - side]
        if depth:
            self.p.send("sd %d" % depth)
        self.p.send("time %d" % (own // 10))
        self.p.send("otim %d" % (other // 10))
        new = moves[self.sent:]
        if not self.playing:
            for m in new:
                self.p.send(m)
            self.p.send("go")
            self.playing = True
        else:
            for m in new:
                self.p.send(m)
        m = self.p.wait_for(r"^(?:\d+\.\s*\.\.\.\s*|move\s+)(\S+)", timeout)
        self.sent = len(moves) + 1
        return m.group(1)

    def close(self):
        self.p.close("quit")


class Arbiter:
    """A YARVO process in force mode that checks moves and finds the end."""

    def __init__(self, engine, workdir):
        self.p = Process([engine], workdir, [])
        self.p.send("force")

    def opening(self, san_moves):
        for m in san_moves:
            self.p.send(m)
        self.p.send("notation coord")
        self.p.send("history")
        self.p.send("moves")
        coords = []
        while True:
            line = self.p.read(30)
            if re.search(r"\d+ moves?:", line):
                break
            if "Illegal" in line:
                raise RuntimeError("opening: " + line.strip())
            m = re.search(r"(\d+)\.\s+(\S+)(?:\t(\S+))?\s*$", line)
            if m and COORD.match(m.group(2)):
                coords.append(m.group(2))
                if m.group(3):
                    coords.append(m.group(3))
        return coords

    def play(self, move):
        """None while the game goes on, else (white's score, reason)."""
        self.p.send(move)
        self.p.send("moves")
        result = None
        while True:
            line = self.p.read(30)
            if "Illegal" in line:
                raise RuntimeError("illegal move " + move)
            r = selfplay.result_in(line)
            if r:
                result = (r[1], r[0])
            if re.search(r"\d+ moves?:", line):
                return result

    def to_coord(self, san):
        """A move in SAN as its coordinates: the legal moves listed in both notations."""
        lists = []
        for notation in ("san", "coord"):
            self.p.send("notation " + notation)
            self.p.send("moves")
            while True:
                m = re.search(r"\d+ moves?:(.*)$", self.p.read(30))
                if m:
                    lists.append(m.group(1).split())
                    break
        table = {a.rstrip("+#"): b for a, b in zip(*lists)}
        return table.get(san.rstrip("+#!?"), san)

    def close(self):
        self.p.close("exit")


def find_program(name):
    """A command on the path or among Debian's games; installs Debian's engines."""
    search = os.environ.get("PATH", "") + os.pathsep + "/usr/games"
    found = shutil.which(name, path=search)
    if found is None and name in DEBIAN_ENGINES:
        subprocess.run(["apt-get", "install", "-y", "-qq", DEBIAN_ENGINES[name]], check=False,
                       stdout=subprocess.DEVNULL)
        found = shutil.which(name, path=search)
    return found or name


def make_player(spec, workdir, ini, engine, tc, options=(), cpu=None):
    proto, _, cmd = spec.partition(":")
    argv = [engine] if cmd == "yarvo" else shlex.split(cmd)
    argv[0] = find_program(argv[0])
    if cpu is not None:  # each engine on a core of its own, so games at once do not share one
        argv = ["taskset", "-c", str(cpu)] + argv
    if proto == "uci":
        return Uci(argv, workdir, ini, options)
    if proto == "xboard":
        return Xboard(argv, workdir, ini, tc)
    raise SystemExit("opponent must be uci:COMMAND or xboard:COMMAND")


def play_game(args, opening, yarvo_white, index, cpus=(None, None)):
    work = tempfile.mkdtemp(prefix="yarvo-gauntlet-")
    players, arbiter, moves = [], None, []
    # Per side (YARVO, opponent): [used, clock kept, move number that closed
    # a period or 0] for each move on the clock.
    clock_use = ([], [])
    scores = []   # White's view of each move's search, None where none was printed
    try:
        for name in ("judge", "yarvo", "opponent"):
            os.mkdir(os.path.join(work, name))
        arbiter = Arbiter(args.engine, os.path.join(work, "judge"))
        moves = arbiter.opening(opening)
        ini = open(args.ini).read().splitlines() if args.ini else []
        oini = open(args.opponent_ini).read().splitlines() if args.opponent_ini else None
        if oini is None and args.opponent.endswith(":yarvo"):
            oini = []
        if oini is not None:
            oini = selfplay.one_processor(args.engine) + oini
        yarvo = make_player(args.player or args.protocol + ":yarvo", os.path.join(work, "yarvo"),
                            selfplay.one_processor(args.engine) + args.common + ini,
                            args.engine, args.tc, args.uci_option, cpus[0])
        opp = make_player(args.opponent, os.path.join(work, "opponent"),
                          None if oini is None else args.common + oini, args.engine, args.tc,
                          args.uci_option, cpus[1])
        players = [yarvo, opp]
        white, black = (yarvo, opp) if yarvo_white else (opp, yarvo)
        for p in players:
            p.start(moves, True)
        per, base, inc = args.tc
        base_ms = int(base * 1000)
        clocks = [base_ms, base_ms]
        inc_ms = int(inc * 1000)
        for _ in range(args.max_plies):
            side = len(moves) % 2
            mover = white if side == 0 else black
            number = len(moves) // 2 + 1   # the side's move number in the game
            to_go = per - (number - 1) % per if per else 0
            t0 = time.time()
            move = mover.move(moves, clocks, inc_ms, args.depth, args.timeout + clocks[side] / 1000.0,
                              to_go)
            used = int((time.time() - t0) * 1000)
            if not args.depth:
                clock_use[(side == 0) != yarvo_white].append([used, clocks[side] - used, 0])
                clocks[side] -= used
                if clocks[side] < -args.grace:
                    score = 0.0 if side == 0 else 1.0
                    return finish(score, "%s lost on time" % ("White" if side == 0 else "Black"),
                                  yarvo_white, moves, clock_use)
                clocks[side] = max(clocks[side], 0) + inc_ms
                if to_go == 1:
                    clocks[side] += base_ms
                    clock_use[(side == 0) != yarvo_white][-1][2] = number
            score = mover.p.last_score()
            scores.append(None if score is None else (score if side == 0 else -score))
            move = CASTLING.get((move.rstrip("+#"), side), move)
            if not COORD.match(move):
                move = arbiter.to_coord(move)
            if not COORD.match(move):
                raise RuntimeError("unreadable move %r" % move)
            move = move.lower()  # promotions: most engines read only e7e8q
            r = arbiter.play(move)
            moves.append(move)
            if r:
                return finish(r[0], r[1], yarvo_white, moves, clock_use)
            r = adjudicate(args, scores, len(moves))
            if r:
                return finish(r[0], r[1], yarvo_white, moves, clock_use)
        return finish(0.5, "max plies", yarvo_white, moves, clock_use)
    except Exception as e:
        log = os.path.join(tempfile.gettempdir(), "yarvo-gauntlet-error-%d.txt" % index)
        with open(log, "w") as f:
            f.write("%r\n" % e)
            for n, p in enumerate(players):
                f.write("--- %s\n" % ("yarvo", "opponent")[n] + "".join(p.p.transcript[-80:]))
            if arbiter:
                f.write("--- judge\n" + "".join(arbiter.p.transcript[-40:]))
        return None, "error: %r (see %s)" % (e, log), [], clock_use
    finally:
        if args.transcripts:
            os.makedirs(args.transcripts, exist_ok=True)
            with open(os.path.join(args.transcripts, "game-%03d.txt" % index), "w") as f:
                f.write(" ".join(moves) + "\n")
                for n, p in enumerate(players):
                    f.write("--- %s\n" % ("yarvo", "opponent")[n] + "".join(p.p.transcript))
        for p in players:
            p.close()
        if arbiter:
            arbiter.close()
        shutil.rmtree(work, ignore_errors=True)


def adjudicate(args, scores, plies):
    """(White's score, reason) when both engines' searches have agreed for
    long enough that the game is decided, else None: --resign SCORE,MOVES
    ends it when each side's last MOVES searches all gave the same side at
    least SCORE centipawns; --draw MOVE,SCORE,MOVES from move MOVE on when
    each side's last MOVES searches all lay within SCORE of 0."""
    if args.resign:
        limit, count = args.resign
        last = scores[-2 * count:]
        if len(last) == 2 * count and None not in last:
            if all(s >= limit for s in last):
                return 1.0, "1-0 {adjudicated: both engines see White winning}"
            if all(s <= -limit for s in last):
                return 0.0, "0-1 {adjudicated: both engines see Black winning}"
    if args.draw:
        start, limit, count = args.draw
        last = scores[-2 * count:]
        if plies >= 2 * start and len(last) == 2 * count and None not in last and \
                all(abs(s) <= limit for s in last):
            return 0.5, "1/2-1/2 {adjudicated: both engines see a draw}"
    return None


def parse_cpus(text):
    """Core numbers from 3-8 or 3,5,7-9, one engine each; a group joined by +
    (9+10+13+14) is one engine's set of cores, for an engine of several
    processes (mp 4)."""
    cpus = []
    for part in text.split(","):
        if "+" in part:
            cpus.append(",".join(str(int(c)) for c in part.split("+")))
            continue
        a, _, b = part.partition("-")
        cpus.extend(range(int(a), int(b or a) + 1))
    return cpus


def sprt_llr(results, elo0, elo1):
    """Log-likelihood ratio of elo1 against elo0 for the games so far, from
    the trinomial (win, draw, loss) frequencies (the generalised SPRT that
    engine-testing frameworks use)."""
    n = len(results)
    if n == 0:
        return 0.0
    w = sum(1 for r in results if r == 1.0) + 0.5
    d = sum(1 for r in results if r == 0.5) + 0.5
    l = n - (w - 0.5) - (d - 0.5) + 0.5
    total = w + d + l
    s = (w + 0.5 * d) / total
    var = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s ** 2) / total
    if var <= 0:
        return 0.0
    s0 = 1 / (1 + 10 ** (-elo0 / 400))
    s1 = 1 / (1 + 10 ** (-elo1 / 400))
    return (s1 - s0) * (2 * s - s0 - s1) / (2 * var / total)


def finish(white_score, reason, yarvo_white, moves, clock_use):
    return (white_score if yarvo_white else 1.0 - white_score), reason, moves, clock_use


def parse_tc(text):
    """(moves per period or 0, seconds, increment) from 10+0.1, 40/1 or 40/0:20."""
    if "/" in text:
        per, _, minutes = text.partition("/")
        mins, _, secs = minutes.partition(":")
        try:
            return int(per), int(mins) * 60 + int(secs or 0), 0.0
        except ValueError:
            raise argparse.ArgumentTypeError("periods look like 40/1 or 40/0:20")
    base, _, inc = text.partition("+")
    return 0, float(base), float(inc or 0)


def clock_report(name, games, tc):
    """One side's clock use over the games: the mean time per move it took and
    had, how many moves ran over the clock, and with periods the share of
    each completed period's time it spent."""
    per, base, _ = tc
    moves = [m for g in games for m in g]
    if not moves:
        return "%-22s no moves on the clock" % name
    used = sum(m[0] for m in moves) / len(moves)
    had = [(sum(m[0] for m in g) + max(g[-1][1], 0)) / len(g) for g in games if g]
    text = "%-22s %5d moves  used %6.0f ms/move of %6.0f had (%4.1f%%)  max %6d  over %d" % (
        name, len(moves), used, sum(had) / len(had), 100 * used * len(had) / sum(had),
        max(m[0] for m in moves), sum(1 for m in moves if m[1] < 0))
    if per:
        shares = []
        for g in games:
            spent = 0
            for m in g:
                spent += m[0]
                if m[2]:
                    shares.append(spent / (base * 1000))
                    spent = 0
        if shares:
            text += "\n%-22s %d completed periods used %.1f%% of their %g s (min %.1f%%, max %.1f%%)" % (
                "", len(shares), 100 * sum(shares) / len(shares), base,
                100 * min(shares), 100 * max(shares))
    return text


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--engine", default=os.path.join(selfplay.ROOT, "build", "release", "yarvo"))
    p.add_argument("--ini", help="YARVO's settings file")
    p.add_argument("--opponent", required=True, help="uci:COMMAND or xboard:COMMAND")
    p.add_argument("--protocol", choices=("xboard", "uci"), default="xboard",
                   help="how YARVO is driven")
    p.add_argument("--opponent-ini", help="settings file when the opponent is YARVO")
    p.add_argument("--common", action="append", default=[], help="a line for every YARVO.ini")
    p.add_argument("--uci-option", action="append", default=["Threads=1", "Ponder=false", "OwnBook=false"],
                   help="NAME=VALUE set on a UCI opponent that offers it")
    p.add_argument("--tc", type=parse_tc, default=(0, 5.0, 0.1),
                   help="seconds+increment, e.g. 5+0.1, or moves/minutes[:seconds], e.g. 40/1")
    p.add_argument("--depth", type=int, default=0, help="fixed depth instead of the clock")
    p.add_argument("--openings", type=int, default=20)
    p.add_argument("--first-opening", type=int, default=0)
    p.add_argument("--plies", type=int, default=8)
    p.add_argument("--pgn", default=selfplay.GAMES, help=selfplay.GAMES_HELP)
    p.add_argument("--concurrency", type=int, default=2)
    p.add_argument("--max-plies", type=int, default=400)
    p.add_argument("--grace", type=int, default=100, help="ms a clock may run below zero")
    p.add_argument("--timeout", type=float, default=30.0)
    p.add_argument("--transcripts", help="directory to keep each game's engine dialogue in")
    p.add_argument("--player", help="another engine (uci:COMMAND or xboard:COMMAND) in YARVO's place, "
                   "e.g. for games among other engines to fit weights on")
    p.add_argument("--pgn-out", help="append every finished game to this PGN file")
    p.add_argument("--cpus", type=parse_cpus,
                   help="cores to pin the engines to, one each (e.g. 3-8): a game takes two of them "
                   "(YARVO's, then the opponent's) and --concurrency is at most half their number; "
                   "9+10+13+14 is one engine's group of cores (e.g. --cpus 9+10+13+14,12 for mp 4 "
                   "against one processor)")
    p.add_argument("--resign", type=lambda t: tuple(int(x) for x in t.split(",")),
                   help="SCORE,MOVES: a game is won when both sides' last MOVES searches each gave the "
                   "same side SCORE centipawns or more (e.g. 600,3; off by default)")
    p.add_argument("--draw", type=lambda t: tuple(int(x) for x in t.split(",")),
                   help="MOVE,SCORE,MOVES: a game is drawn from move MOVE on when both sides' last MOVES "
                   "searches each lay within SCORE centipawns of 0 (e.g. 40,10,8; off by default)")
    p.add_argument("--sprt", help="ELO0,ELO1: stop when the sequential test accepts either "
                   "(alpha = beta = 0.05), e.g. 0,5")
    args = p.parse_args()
    if args.cpus:
        args.concurrency = min(args.concurrency, len(args.cpus) // 2) or 1
    free_cpus = queue.Queue()
    for i in range(0, len(args.cpus or []) - 1, 2):
        free_cpus.put((args.cpus[i], args.cpus[i + 1]))
    sprt = tuple(float(x) for x in args.sprt.split(",")) if args.sprt else None
    bound = math.log((1 - 0.05) / 0.05)
    decided = threading.Event()

    openings = selfplay.read_openings(args.pgn, args.plies, args.first_opening + args.openings)
    openings = openings[args.first_opening:]
    jobs = [(o, w, 2 * i + (1 - w)) for i, o in enumerate(openings) for w in (1, 0)]
    results, lock = [], threading.Lock()
    clock_games = ([], [])

    def run(job):
        opening, yarvo_white, index = job
        if decided.is_set():
            return
        pair = free_cpus.get() if args.cpus else (None, None)
        try:
            score, reason, moves, clock_use = play_game(args, opening, yarvo_white, index, pair)
        finally:
            if args.cpus:
                free_cpus.put(pair)
        if score is not None and args.pgn_out:
            first = args.player or "YARVO"
            names = (first, args.opponent) if yarvo_white else (args.opponent, first)
            selfplay.write_pgn(args.pgn_out, lock, names[0], names[1],
                               score if yarvo_white else 1.0 - score, reason, moves)
        with lock:
            if score is not None:
                results.append(score)
                for side in (0, 1):
                    clock_games[side].append(clock_use[side])
            print("game %3d  YARVO %s  %-4s %-42s plies %3d  | %s" % (
                index, "white" if yarvo_white else "black",
                {1.0: "win", 0.5: "draw", 0.0: "loss"}.get(score, "--"), reason, len(moves),
                selfplay.summary(results).replace("B vs A", "YARVO")), flush=True)
            if sprt and not decided.is_set():
                llr = sprt_llr(results, *sprt)
                if abs(llr) >= bound:
                    decided.set()
                    print("SPRT [%g, %g]: LLR %.2f, %s after %d games" % (
                        sprt[0], sprt[1], llr, "H1 accepted" if llr > 0 else "H0 accepted",
                        len(results)), flush=True)

    with ThreadPoolExecutor(max_workers=args.concurrency) as pool:
        list(pool.map(run, jobs))
    print(selfplay.summary(results).replace("B vs A", "YARVO vs " + args.opponent))
    if sprt:
        print("SPRT [%g, %g]: LLR %.2f (bounds +-%.2f)" % (sprt[0], sprt[1],
                                                         sprt_llr(results, *sprt), bound))
    if not args.depth:
        per, base, inc = args.tc
        print("clock use (%s):" % ("%d moves in %g s, repeating" % (per, base) if per
                                   else "%g s + %g s a move" % (base, inc)))
        for side, name in enumerate(("YARVO", args.opponent)):
            print(clock_report(name, clock_games[side], args.tc))


if __name__ == "__main__":
    sys.exit(main())
