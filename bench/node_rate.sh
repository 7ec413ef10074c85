#!/usr/bin/env bash
# Single-processor node rate of YARVO beside two Debian engines, glaurung and
# hoichess (one thread each, no book), on four positions. The runs are
# interleaved (each round runs every engine on every position in turn), so
# a change of load on the machine falls on all three alike; the table shows
# the median of the rounds in millions of nodes per second, each engine's
# nodes and time as it reports them, and YARVO's ratio to each.
# Usage: bench/node_rate.sh [rounds (default 3)] [path/to/yarvo] [cpu to pin to]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
yarvo=$(realpath "${2:-$root/build/release/yarvo}")
cpu=${3:-}

install_engine() {
    local package=$1
    [ -x "/usr/games/$package" ] && return
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$package" >/dev/null
}
install_engine glaurung
install_engine hoichess
[ -x "$yarvo" ] || { echo "no engine at $yarvo: build it first (cmake --build build/release)" >&2; exit 1; }

pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")

# name, FEN, then the depth each engine searches to (YARVO, glaurung,
# hoichess): depths at which each takes several seconds, so that start-up
# and the first shallow iterations do not weigh in the rate.
positions=(
    "start|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1|15|15|11"
    "Sicilian Dragon|rnbqkb1r/pp2pp1p/3p1np1/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6|13|13|10"
    "Kiwipete|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1|12|12|8"
    "QGD|rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4|13|13|10"
)

work=$(mktemp -d)
engine_pid=""
trap '[ -n "$engine_pid" ] && kill "$engine_pid" 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM
cd "$work"

# Each runner prints "nodes seconds" for one search. After its move the
# engine may start a search on the opponent's time (a report of 0 nodes, as
# input has ended); the search asked for is the largest.
run_yarvo() {   # fen depth
    printf 'mp 1\nforce\nsetboard %s\nsd %s\ngo\n' "$1" "$2" | "${pin[@]}" "$yarvo" 2>&1 |
        awk '/^search: nodes=/ { for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
                                 if (v["nodes"] + 0 > best) { best = v["nodes"] + 0; line = v["nodes"] " " v["time"] } }
             END { print line }'
}

# A UCI engine: the search ends with "bestmove"; its last "info ... nodes ...
# time ..." line gives the totals.
run_glaurung() {   # fen depth
    local out="$work/glaurung.out"
    rm -f "$out"
    mkfifo "$work/glaurung.in"
    "${pin[@]}" /usr/games/glaurung < "$work/glaurung.in" > "$out" 2>&1 &
    engine_pid=$!
    exec 3> "$work/glaurung.in"
    printf 'uci\nsetoption name Threads value 1\nsetoption name OwnBook value false\nisready\nucinewgame\nposition fen %s\ngo depth %s\n' "$1" "$2" >&3
    until grep -q '^bestmove' "$out" 2>/dev/null; do sleep 0.2; done
    printf 'quit\n' >&3
    exec 3>&-
    wait "$engine_pid" || true
    engine_pid=""
    rm -f "$work/glaurung.in"
    awk '/^info .*nodes .* time / { for (i = 1; i < NF; i++) { if ($i == "nodes") n = $(i + 1); if ($i == "time") t = $(i + 1) } }
         END { print n, t / 1000 }' "$out"
}

# hoichess in its own console mode: every finished iteration prints a line
# "depth. depth/seldepth time/limit score nodes pv", the nodes with a k or M
# suffix once large.
run_hoichess() {   # fen depth
    local out="$work/hoichess.out"
    rm -f "$out"
    mkfifo "$work/hoichess.in"
    "${pin[@]}" /usr/games/hoichess < "$work/hoichess.in" > "$out" 2>&1 &
    engine_pid=$!
    exec 3> "$work/hoichess.in"
    printf 'book close\ncores 1\nst 1000\nforce\nsetboard %s\nsd %s\npost\ngo\n' "$1" "$2" >&3
    # It goes on past the depth limit, so it is stopped once that depth is done.
    until grep -qE "^ *$2[.] " "$out" 2>/dev/null; do sleep 0.2; done
    printf 'quit\n' >&3
    exec 3>&-
    wait "$engine_pid" || true
    engine_pid=""
    rm -f "$work/hoichess.in"
    awk '$1 ~ /^[0-9]+[.]$/ && $2 ~ /\// {
             split($3, t, "/"); time = t[1]
             if (time ~ /:/) { split(time, ms, ":"); time = ms[1] * 60 + ms[2] }
             n = $5
             if (n ~ /k$/) n = substr(n, 1, length(n) - 1) * 1000
             else if (n ~ /M$/) n = substr(n, 1, length(n) - 1) * 1000000
             last = n " " time }
         END { print last }' "$out"
}

engines=(yarvo glaurung hoichess)
for ((r = 1; r <= rounds; r++)); do
    for p in "${!positions[@]}"; do
        IFS='|' read -r name fen dy dg dh <<< "${positions[$p]}"
        depths=("$dy" "$dg" "$dh")
        for e in 0 1 2; do
            result=$("run_${engines[$e]}" "$fen" "${depths[$e]}")
            echo "$p ${engines[$e]} $result" >> "$work/results"
            echo "round $r: $name, ${engines[$e]} depth ${depths[$e]}: $result (nodes seconds)" >&2
        done
    done
done

# Medians per engine and position, then the table.
awk -v names="$(printf '%s\n' "${positions[@]}" | cut -d'|' -f1 | paste -sd'|')" '
    function median(list,    a, n, i, j, x) {
        n = split(list, a, " ")
        for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { if ($4 > 0) rate[$1, $2] = rate[$1, $2] " " ($3 / $4 / 1e6) }
    END {
        split(names, name, "|")
        printf "%-17s %8s %9s %9s %12s %12s\n", "position", "YARVO", "glaurung", "hoichess", "YARVO/glaur", "YARVO/hoich"
        for (p = 0; p < length(name); p++) {
            y = median(rate[p, "yarvo"]); g = median(rate[p, "glaurung"]); h = median(rate[p, "hoichess"])
            printf "%-17s %8.2f %9.2f %9.2f %12.2f %12.2f\n", name[p + 1], y, g, h, g ? y / g : 0, h ? y / h : 0
            sy += y; sg += g; sh += h
        }
        printf "%-17s %8.2f %9.2f %9.2f %12.2f %12.2f\n", "mean", sy / length(name), sg / length(name), sh / length(name), sg ? sy / sg : 0, sh ? sy / sh : 0
        print "(Mnps, median of the rounds; ratios of the medians)"
    }' "$work/results"
