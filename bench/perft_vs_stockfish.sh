#!/usr/bin/env bash
# Perft speed against Debian's stockfish, which serves only as a yardstick:
# yarvo's console "perft D" beside stockfish's "go perft D" from the start
# position. Builds nothing; takes the yarvo binary (or the perftbench program).
# Usage: bench/perft_vs_stockfish.sh [path/to/yarvo] [depth]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
yarvo=$(realpath "${1:-$root/build/release/yarvo}")
depth=${2:-6}
stockfish=${STOCKFISH:-$(command -v stockfish || echo /usr/games/stockfish)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }

run_yarvo() {
    if [ "$(basename "$yarvo")" = perftbench ]; then
        "$yarvo" "$1" | grep -o 'nodes=[0-9]*' | cut -d= -f2
    else
        # The end of input would stop the count: input stays open until the
        # total has been printed.
        : > out
        { printf 'perft %s\n' "$1"; until grep -q 'moves=' out; do sleep 0.01; done; echo exit; } |
            "$yarvo" > out
        grep -o 'moves=[0-9]*' out | head -1 | cut -d= -f2
    fi
}
run_stockfish() {
    printf 'position startpos\ngo perft %s\nquit\n' "$1" | "$stockfish" | grep 'Nodes searched' | awk '{print $3}'
}

# Start-up costs (tables, hash allocation, network loading) are measured with
# a depth-1 run and taken off.
t0=$(now); run_yarvo 1 > /dev/null; t1=$(now)
y_nodes=$(run_yarvo "$depth"); t2=$(now)
t3=$(now); run_stockfish 1 > /dev/null; t4=$(now)
s_nodes=$(run_stockfish "$depth"); t5=$(now)

awk -v d="$depth" -v yn="$y_nodes" -v sn="$s_nodes" \
    -v yb="$(echo "$t1 - $t0" | bc)" -v yt="$(echo "$t2 - $t1" | bc)" \
    -v sb="$(echo "$t4 - $t3" | bc)" -v st="$(echo "$t5 - $t4" | bc)" 'BEGIN {
    y = yt - yb; s = st - sb;
    if (y <= 0) y = 0.001; if (s <= 0) s = 0.001;
    printf "perft %d from the start position\n", d;
    printf "yarvo:     %12s nodes %8.3f s %8.1f Mnps\n", yn, y, yn / y / 1e6;
    printf "stockfish: %12s nodes %8.3f s %8.1f Mnps\n", sn, s, sn / s / 1e6;
    printf "speed ratio yarvo/stockfish: %.2f (yarvo takes %.2fx the time)\n", s / y, y / s;
    if (yn != sn) { print "NODE COUNTS DIFFER"; exit 1 }
}'
