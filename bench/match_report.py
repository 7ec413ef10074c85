#!/usr/bin/env python3
"""The report of an xboard match (bench/match.sh): score, the games and how
they ended, every illegal move, forfeit, loss on time, crash and hang, and
each engine's clock use.

Clock use is read from xboard's debug log, which stamps every line to and
from the engines in milliseconds: a move's thinking time runs from the line
that gave the engine its turn (the opponent's move, or "go") to the engine's
"move" line; the clock it had is the "time" xboard sent just before, and the
clock it kept is the "otim" xboard sent its opponent just after. The first
engine plays White in the odd games, as xboard alternates colours."""

import argparse
import re
import sys

LINE = re.compile(r"^(\d+) ([<>])(first|second)\s*: ?(.*)$")
MOVE_TEXT = re.compile(
    r"^(usermove )?([a-h][1-8][a-h][1-8][qrbnQRBN]?|[KQRBN]?[a-h]?[1-8]?x?[a-h][1-8](=?[QRBNqrbn])?[+#]?|O-O(-O)?[+#]?)$")
ENGINE_MOVE = re.compile(r"^move (\S+)")


def parse_pgn(path):
    games, tags, text = [], {}, []
    try:
        lines = open(path, encoding="latin-1").read().splitlines()
    except OSError:
        return games
    for line in lines + ["[Event \"end\"]"]:
        m = re.match(r'^\[(\w+) "(.*)"\]$', line)
        if m:
            if m.group(1) == "Event" and tags:
                games.append(finish_game(tags, " ".join(text)))
                tags, text = {}, []
            tags[m.group(1)] = m.group(2)
        elif line.strip():
            text.append(line.strip())
    return games


def finish_game(tags, movetext):
    # xboard writes its reason for the result as the comment just before
    # it; a move's own comment ("+0.26/5 0.1") is no reason.
    result = tags.get("Result", "*")
    m = re.search(r"\{([^}]*)\}\s*(1-0|0-1|1/2-1/2|\*)\s*$", movetext)
    reason = m.group(1) if m and not re.match(r"^[+-]?\d+\.\d+/\d+", m.group(1)) else ""
    body = re.sub(r"\{[^}]*\}", " ", movetext)
    moves = re.findall(r"(\d+)\.", body)
    return {"round": int(tags.get("Round", "0") or 0), "white": tags.get("White", "?"),
            "black": tags.get("Black", "?"), "result": result, "reason": reason,
            "moves": int(moves[-1]) if moves else 0}


def classify(reason):
    r = reason.lower()
    if "illegal" in r or "invalid move" in r:
        return "illegal move"
    if "on time" in r or "flag" in r:
        return "loss on time"
    if ("crash" in r or "exited" in r or "disconnect" in r or "connection" in r
            or "error writing" in r):
        return "crash"
    if "forfeit" in r:
        return "forfeit"
    return ""


def parse_debug(path, st_ms):
    """Per engine: a list of games, each a list of (used, clock, kept) in ms
    (clock and kept None when xboard keeps no clock)."""
    games = {"first": [[]], "second": [[]]}
    turn_start = {"first": None, "second": None}
    clock = {"first": None, "second": None}
    pending = {"first": None, "second": None}  # move waiting for its kept clock
    other = {"first": "second", "second": "first"}
    problems, results = [], []
    try:
        lines = open(path, encoding="latin-1").read().splitlines()
    except OSError:
        return games, problems, results
    for line in lines:
        if line.startswith("GameEnds("):
            for e in games:
                pending[e] = None
                if games[e][-1]:
                    games[e].append([])
            continue
        m = LINE.match(line)
        if not m:
            continue
        stamp, direction, engine, text = int(m.group(1)), m.group(2), m.group(3), m.group(4).strip()
        if direction == ">":
            if engine == "first" and text.startswith("result "):
                # One per game, also for games xboard leaves out of the PGN
                # (one that ended before its first move).
                m = re.match(r"^result (\S+)\s*(?:\{(.*)\})?", text)
                results.append((m.group(1), m.group(2) or ""))
            if text.startswith("time "):
                clock[engine] = int(text.split()[1]) * 10
            elif text.startswith("otim ") and pending[other[engine]] is not None:
                pending[other[engine]][2] = int(text.split()[1]) * 10
                pending[other[engine]] = None
            # xboard writes "usermove " and the move in two pieces, so the
            # line may read "usermove 1351 >first : d7d5".
            elif text == "go" or text.startswith("usermove") or MOVE_TEXT.match(text):
                turn_start[engine] = stamp
            elif text.startswith("new") or text.startswith("force") or text.startswith("result"):
                turn_start[engine] = None
                clock[engine] = None
        else:
            if "Assert failed" in text or "AddressSanitizer" in text or "runtime error" in text:
                problems.append(f"{engine} reported: {text}")
            mv = ENGINE_MOVE.match(text)
            if mv and turn_start[engine] is not None:
                used = stamp - turn_start[engine]
                have = clock[engine] if st_ms is None else st_ms
                entry = [used, have, None]
                games[engine][-1].append(entry)
                pending[engine] = entry
                turn_start[engine] = None
                clock[engine] = None
    for e in games:
        if not games[e][-1]:
            games[e].pop()
    return games, problems, results


def time_report(name, games, st_ms, clock_mode, period=None):
    moves = [m for g in games for m in g]
    if not moves:
        return [f"{name:<16} no timed moves found"]
    used = [m[0] for m in moves]
    over = [m for m in moves if m[1] is not None and m[0] > m[1]]
    shares, per_move_avail = [], []
    for g in games:
        spent = sum(m[0] for m in g)
        if st_ms is not None:
            avail = st_ms * len(g)
        else:
            last = g[-1]
            kept = last[2] if last[2] is not None else (
                last[1] - last[0] if last[1] is not None else None)
            if kept is None:
                continue
            avail = spent + max(kept, 0)
        if avail > 0:
            shares.append(spent / avail)
            per_move_avail.append(avail / len(g))
    left = [m[2] for m in moves if m[2] is not None]
    mean_avail = sum(per_move_avail) / len(per_move_avail) if per_move_avail else float("nan")
    row = (f"{name:<16} {len(moves):>5} {sum(used) / len(used):>9.0f} {mean_avail:>10.0f}"
           f" {max(used):>8}")
    if clock_mode:
        row += f" {min(left) if left else float('nan'):>9.0f}"
    else:
        row += f" {'-':>9}"
    if shares:
        row += f"   {100 * sum(shares) / len(shares):5.1f}% {100 * min(shares):5.1f}%"
    row += f"   {len(over)}"
    lines = [row]
    if period:
        # With periods, the clock of a period is there to be spent in it:
        # the share of the first period's time used by the games that
        # reached its end.
        moves_per_period, base = period
        full = [sum(m[0] for m in g[:moves_per_period]) / base
                for g in games if len(g) >= moves_per_period]
        if full:
            lines.append(f"{'':<16} first {moves_per_period} moves used"
                         f" {100 * sum(full) / len(full):.1f}% of the period's {base // 1000} s"
                         f" (mean of {len(full)} games; min {100 * min(full):.1f}%,"
                         f" max {100 * max(full):.1f}%)")
        else:
            lines.append(f"{'':<16} no game reached move {moves_per_period}")
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pgn", required=True)
    ap.add_argument("--debug", required=True)
    ap.add_argument("--exits", required=True)
    ap.add_argument("--xboard-log", required=True)
    ap.add_argument("--xboard-status", type=int, default=0)
    ap.add_argument("--games", type=int, required=True)
    ap.add_argument("--tc", required=True)
    a = ap.parse_args()

    st_ms, period = None, None
    if a.tc.endswith("s"):
        st_ms = int(float(a.tc[:-1]) * 1000)
    elif "/" in a.tc:
        moves, minutes = a.tc.split("/")
        mins, _, secs = minutes.partition(":")
        period = (int(moves), (int(mins) * 60 + int(secs or 0)) * 1000)

    games = parse_pgn(a.pgn)
    names = {"first": "first", "second": "second"}
    for g in games:
        if g["round"] % 2 == 1:
            names = {"first": g["white"], "second": g["black"]}
            break
    else:
        if games:
            names = {"first": games[0]["black"], "second": games[0]["white"]}

    debug_games, debug_problems, debug_results = parse_debug(a.debug, st_ms)
    rounds = {g["round"] for g in games}
    for i in range(len(debug_results)):
        round_ = i + 1
        if round_ in rounds:
            continue
        white, black = ((names["first"], names["second"]) if round_ % 2 == 1
                        else (names["second"], names["first"]))
        games.append({"round": round_, "white": white, "black": black,
                      "result": debug_results[i][0], "reason": debug_results[i][1],
                      "moves": 0, "from_log": True})
    games.sort(key=lambda g: g["round"])

    print("== games")
    score = {"first": 0.0, "second": 0.0}
    tally = {"win": 0, "draw": 0, "loss": 0}
    problems = []
    for g in games:
        first_white = g["round"] % 2 == 1
        kind = classify(g["reason"])
        points = {"1-0": (1, 0), "0-1": (0, 1), "1/2-1/2": (0.5, 0.5)}.get(g["result"])
        if points:
            first_points = points[0] if first_white else points[1]
            score["first"] += first_points
            score["second"] += 1 - first_points
            tally["win" if first_points == 1 else "draw" if first_points == 0.5 else "loss"] += 1
        print(f"{g['round']:>3}  {g['white']} - {g['black']}  {g['result']:<7}  "
              f"{g['moves']:>3} moves  {{{g['reason']}}}"
              + ("  (not in the PGN; from the debug log)" if g.get("from_log") else ""))
        if kind:
            loser = None
            if g["result"] == "1-0":
                loser = g["black"]
            elif g["result"] == "0-1":
                loser = g["white"]
            problems.append((kind, f"game {g['round']}: {kind} by {loser}: {{{g['reason']}}}"))
    played = len(games)
    print(f"score: {names['first']} {score['first']:g} - {score['second']:g} {names['second']}"
          f"  (+{tally['win']} ={tally['draw']} -{tally['loss']}, {played} of {a.games} games)")

    problems += [("crash", p) for p in debug_problems]
    try:
        for line in open(a.exits).read().splitlines():
            # "<time> <engine> exit <status> signal <last signal from xboard>"
            parts = line.split()
            if len(parts) != 6:
                continue
            who, code, signal = names.get(parts[1], parts[1]), parts[3], parts[5]
            # 0 is a normal end; xboard stops engines with SIGTERM (or
            # SIGKILL) after "quit", which may reach an engine directly.
            if code not in ("0", "129", "137", "143"):
                problems.append(("crash", f"{who} ended with status {code}"
                                 f" (last signal from xboard: {signal})"))
    except OSError:
        pass
    try:
        for line in open(a.xboard_log, encoding="latin-1").read().splitlines():
            if re.search(r"illegal|error|exited|crash|failed", line, re.I):
                problems.append(("", f"xboard: {line.strip()}"))
    except OSError:
        pass
    if a.xboard_status == 124 or a.xboard_status == 137:
        problems.append(("hang", f"hang: the match did not end in its time bound; xboard was"
                                 f" stopped after {played} games"))
    elif a.xboard_status != 0:
        problems.append(("", f"xboard ended with status {a.xboard_status}"))
    if played < a.games:
        problems.append(("", f"only {played} of {a.games} games were played"))

    plural = {"illegal move": "illegal moves", "forfeit": "forfeits",
              "loss on time": "losses on time", "crash": "crashes", "hang": "hangs", "": "other"}
    counts = {k: sum(1 for kind, _ in problems if kind == k) for k in plural}
    print("problems: " + ", ".join(f"{plural[k]} {counts[k]}" for k in plural))
    for _, text in problems:
        print("  " + text)

    clock_mode = st_ms is None
    print("== time use (ms); avail/move = the time it had per move in the game (thinking"
          " plus clock left at the end, over its moves)" if clock_mode else
          "== time use (ms); fixed time per move")
    print(f"{'engine':<16} {'moves':>5} {'mean used':>9} {'avail/move':>10} {'max used':>8}"
          f" {'min left':>9}   {'clock used: mean  min'}   over clock")
    for e in ("first", "second"):
        for row in time_report(names[e][:16], debug_games[e], st_ms, clock_mode, period):
            print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
