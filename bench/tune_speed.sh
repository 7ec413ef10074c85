#!/usr/bin/env bash
# Tuner speed of a release build: passes per minute over a database of games
# (by default the first 100 games of the checkout's tests/data/games.pgn), one
# processor.
# Usage: bench/tune_speed.sh [seconds, default 60] [path/to/yarvo] [games.pgn]
# The score of each pass is also kept as a table and drawn as a PNG
# (bench/plot.sh) in bench/out/, or in $PLOT_DIR when set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
plot_dir=$(mkdir -p "${PLOT_DIR:-$root/bench/out}" && cd "${PLOT_DIR:-$root/bench/out}" && pwd)
seconds=${1:-60}
yarvo=$(realpath "${2:-$root/build/release/yarvo}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -ge 3 ]; then
  cp "$3" "$work/games.pgn"
else
  awk '/^\[Event /{n++} n <= 100' "$root/tests/data/games.pgn" > "$work/games.pgn"
fi
cd "$work"

# "exit" is read at the end of the pass that is running when it arrives.
start=$(date +%s.%N)
{ printf 'mp 1\ntune games.pgn\n'; sleep "$seconds"; printf 'exit\n'; } | "$yarvo" > out.txt
end=$(date +%s.%N)
grep -m1 'games loaded' out.txt
passes=$(grep -c '^Score delta=' out.txt || true)
grep '^Score delta=' out.txt | tail -1
awk -v p="$passes" -v a="$start" -v b="$end" \
  'BEGIN { printf "passes=%d time=%.1f s passes per minute=%.2f\n", p, b - a, p * 60 / (b - a) }'

# The tuner's score by pass: the text table is the record, the picture is
# drawn from it.
table="$plot_dir/tuner_score.txt"
{ echo "# pass score best-so-far (lower is better)"
  grep '^Score delta=' out.txt | sed 's/Score delta=//; s/ best=/ /' | awk '{ print NR, $1, $2 }'; } > "$table"
if [ "$passes" -gt 0 ]; then
  "$root/bench/plot.sh" "$table" "$plot_dir/tuner_score.png" \
    "Tuner score by pass" pass "score (lower is better)" "this pass" "best so far"
  echo "table: $table"
fi
