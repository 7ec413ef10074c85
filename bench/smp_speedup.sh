#!/usr/bin/env bash
# Parallel speed-up: the time to finish a fixed depth with four processors
# against one, on middle-game positions of the shared Kaufman suite, each
# searched from an empty hash table. Prints each position's times and node
# rates, then the geometric mean of the time ratios. Run it on a quiet
# machine with at least four cores; the load average is printed with it.
# Usage: bench/smp_speedup.sh [depth] [path/to/yarvo] [positions]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
depth=${1:-12}
yarvo=$(realpath "${2:-$root/build/release/yarvo}")
count=${3:-12}
suite=$root/../shared/data/kaufman.epd
[ -f "$suite" ] || suite=/work/shared/data/kaufman.epd
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# One search; prints "time_ms nodes".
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
         END { printf "%d %d\n", t * 1000, n }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-4s %10s %12s %10s %12s %8s\n' pos "t1(ms)" "nps1" "t4(ms)" "nps4" ratio
sum_log=0; n=0
# Middle-game positions: enough material on the board on both sides.
while IFS= read -r line && [ "$n" -lt "$count" ]; do
  fen=$(echo "$line" | awk '{print $1, $2, $3, $4}')
  pieces=$(echo "$fen" | awk '{print $1}' | tr -cd 'nbrqNBRQ' | wc -c)
  [ "$pieces" -ge 8 ] || continue
  read -r t1 n1 < <(search 1 "$fen")
  read -r t4 n4 < <(search 4 "$fen")
  [ "$t1" -gt 0 ] && [ "$t4" -gt 0 ] || continue
  n=$((n + 1))
  awk -v p="$n" -v t1="$t1" -v n1="$n1" -v t4="$t4" -v n4="$n4" \
    'BEGIN { printf "%-4d %10d %12d %10d %12d %8.2f\n", p, t1, n1 * 1000 / t1, t4, n4 * 1000 / t4, t1 / t4 }'
  sum_log=$(awk -v s="$sum_log" -v a="$t1" -v b="$t4" 'BEGIN { print s + log(a / b) }')
done < "$suite"
awk -v s="$sum_log" -v n="$n" 'BEGIN { printf "geometric-mean speed-up over %d positions: %.2f\n", n, exp(s / n) }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
