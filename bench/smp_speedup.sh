#!/usr/bin/env bash
# Parallel speed-up: the time to finish a fixed depth with 1, 2, 3 and 4
# processors, on middle-game positions of the Kaufman suite, each
# searched from an empty hash table. Prints each position's times, then per
# processor count the geometric mean of the time ratios against one
# processor, the mean node rate and the mean idle share (the processors' time
# without a node, which shows when the others find no work to share). The
# first two are also kept as tables and drawn as PNGs (bench/plot.sh) in
# bench/out/, or in $PLOT_DIR when set. Run it on a quiet machine with at
# least four cores; the load average is printed with it.
# Usage: bench/smp_speedup.sh [depth] [path/to/yarvo] [positions] [suite.epd]
# (default depth 12, the release build, 12 positions of the checkout's
# bench/data/kaufman.epd)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
depth=${1:-12}
yarvo=$(realpath "${2:-$root/build/release/yarvo}")
count=${3:-12}
plot_dir=$(mkdir -p "${PLOT_DIR:-$root/bench/out}" && cd "${PLOT_DIR:-$root/bench/out}" && pwd)
suite=$(realpath "${4:-$root/bench/data/kaufman.epd}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# One search; prints "time_ms nodes idle_percent" (idle: the share of the
# processors' time spent without a node, from the smp report line).
search() {
  local mp=$1 fen=$2
  # From the start-up file: the search reads no line of it while it thinks.
  printf 'easy\nmp %s\nnew\nforce\nsetboard %s\nsd %s\ngo\n' "$mp" "$fen" "$depth" > YARVO.ini
  "$yarvo" < /dev/null |
    awk '/^search: nodes=/ {
           split($0, a, /[= ]+/)
           for (i = 1; i < length(a); i++) {
             if (a[i] == "nodes") n = a[i + 1]
             if (a[i] == "time") t = a[i + 1]
           }
         }
         /^smp: / { if (match($0, /\(([0-9.]+)%\)$/)) idle = substr($0, RSTART + 1, RLENGTH - 3) }
         END { printf "%d %d %.1f\n", t * 1000, n, idle }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-4s %10s %10s %10s %10s\n' pos "t1(ms)" "t2(ms)" "t3(ms)" "t4(ms)"
# rows: position, then time, nodes and idle share for each processor count
rows=$work/rows.txt
: > "$rows"
n=0
# Middle-game positions: enough material on the board on both sides.
while IFS= read -r line && [ "$n" -lt "$count" ]; do
  fen=$(echo "$line" | awk '{print $1, $2, $3, $4}')
  pieces=$(echo "$fen" | awk '{print $1}' | tr -cd 'nbrqNBRQ' | wc -c)
  [ "$pieces" -ge 8 ] || continue
  row=""
  ok=1
  for mp in 1 2 3 4; do
    read -r t nodes idle < <(search "$mp" "$fen")
    [ "$t" -gt 0 ] || ok=0
    row="$row $t $nodes $idle"
  done
  [ "$ok" = 1 ] || continue
  n=$((n + 1))
  echo "$n$row" >> "$rows"
  echo "$n$row" | awk '{ printf "%-4d %10d %10d %10d %10d\n", $1, $2, $5, $8, $11 }'
done < "$suite"

# Per processor count: geometric-mean speed-up against one processor, and
# the mean node rate in millions of nodes a second.
speedup="$plot_dir/smp_speedup.txt"
rate="$plot_dir/smp_node_rate.txt"
awk -v speedup="$speedup" -v rate="$rate" -v depth="$depth" '
  { for (p = 1; p <= 4; p++) {
      t = $(3 * p - 1); nodes = $(3 * p); idle[p] += $(3 * p + 1)
      logsum[p] += log($2 / t); nps[p] += nodes / t / 1000
    }
    n++ }
  END {
    print "# processors speed-up (geometric mean, depth " depth ", " n " positions)" > speedup
    print "# processors Mnps (mean)" > rate
    for (p = 1; p <= 4; p++) {
      printf "%d %.2f\n", p, exp(logsum[p] / n) >> speedup
      printf "%d %.3f\n", p, nps[p] / n >> rate
      printf "processors=%d geometric-mean speed-up=%.2f mean node rate=%.3f Mnps mean idle=%.1f%%\n",
             p, exp(logsum[p] / n), nps[p] / n, idle[p] / n
    }
  }' "$rows"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

PLOT_DIAGONAL=1 "$root/bench/plot.sh" "$speedup" "$plot_dir/smp_speedup.png" \
  "Time-to-depth speed-up (depth $depth, $n positions)" processors speed-up
"$root/bench/plot.sh" "$rate" "$plot_dir/smp_node_rate.png" \
  "Node rate by processor count (depth $depth, $n positions)" processors "million nodes per second"
echo "tables: $speedup $rate"
