#!/usr/bin/env bash
# Divide counts of yarvo's perft against stockfish's "go perft" on positions
# reached by random legal moves from a few start positions; prints every
# mismatching position with the differing moves. Builds nothing.
# Usage: bench/perft_oracle.sh [path/to/perftbench] [positions] [depth]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$(realpath "${1:-$root/build/release/perftbench}")
count=${2:-200}
depth=${3:-3}
stockfish=${STOCKFISH:-$(command -v stockfish || echo /usr/games/stockfish)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

starts=(
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
)

mismatches=0
for ((i = 0; i < count; i++)); do
    start=${starts[$((i % ${#starts[@]}))]}
    fen=$("$bench" walk "$((i + 1))" "$((i % 80))" "$start" | tail -1)
    "$bench" divide "$depth" "$fen" | { grep -E '^[a-h][1-8][a-h][1-8][nbrq]?: ' || true; } | sort > "$work/yarvo"
    printf 'position fen %s\ngo perft %s\nquit\n' "$fen" "$depth" | "$stockfish" \
        | { grep -E '^[a-h][1-8][a-h][1-8][nbrq]?: ' || true; } | sort > "$work/stockfish"
    if ! cmp -s "$work/yarvo" "$work/stockfish"; then
        mismatches=$((mismatches + 1))
        echo "MISMATCH: $fen"
        diff "$work/yarvo" "$work/stockfish" | sed 's/^/    /' || true
    fi
done
echo "$count positions, depth $depth: $mismatches mismatches"
[ "$mismatches" -eq 0 ]
