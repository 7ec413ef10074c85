#!/usr/bin/env bash
# Parallel speed-up: the time to finish a fixed depth with 1, 2, 3 and 4
# processors, on middle-game positions of the Kaufman suite, each searched
# from an empty transposition table. Prints each position's depth and times,
# then per processor count (geometric means over the positions):
#   speed-up    the time of one processor / the time of p
#   rate        the node rate / one processor's (what p processors deliver)
#   overhead    the nodes / one processor's for the same depth
#   idle        the share of the processors' time without a node (mean)
#   busy        the node rate of a processor while it has a node / one
#               processor's alone: rate / (p * (1 - idle))
#   cpu         the processes' CPU time during the search / (p * its wall
#               time): below 0.95 another program took the cores and the run
#               says so (kept out of the means, "*" in the table)
# The speed-up and the node rates are also kept as tables and drawn as PNGs
# (bench/plot.sh) in bench/out/, or in $PLOT_DIR when set. Run it on a quiet
# machine with at least five free cores; the load average is printed with it.
#
# Usage: bench/smp_speedup.sh [depth] [path/to/yarvo] [positions] [suite.epd]
#   depth      a fixed depth for every position, or "auto" (the default): per
#              position, the first depth one processor needs MIN_MS or more
#              for (a position that takes longer than PROBE_S seconds to get
#              there is left out)
#   positions  how many (default 12); the release build and the checkout's
#              bench/data/kaufman.epd are the defaults for the others
# Environment: HASH (table size, default 64M), CPUS (taskset list for the
# engine's processes, e.g. 10-14), REPEAT (rounds over the positions, default
# 1), MIN_MS (default 5000), PROBE_S (default 40), PROCESSORS (default
# "1 2 3 4"; 1 must be among them), DEPTHS (the positions' depths, as the
# depth column of an earlier run printed them, instead of probing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
depth=${1:-auto}
yarvo=$(realpath "${2:-$root/build/release/yarvo}")
count=${3:-12}
plot_dir=$(mkdir -p "${PLOT_DIR:-$root/bench/out}" && cd "${PLOT_DIR:-$root/bench/out}" && pwd)
suite=$(realpath "${4:-$root/bench/data/kaufman.epd}")
hash=${HASH:-64M}
repeat=${REPEAT:-1}
min_ms=${MIN_MS:-5000}
probe_s=${PROBE_S:-40}
read -r -a counts <<< "${PROCESSORS:-1 2 3 4}"
read -r -a depths <<< "${DEPTHS:-}"
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The start-up file of one search: the search reads no line of it while it
# thinks, and the table is made before the pool.
setup() {
  local mp=$1 fen=$2 limit=$3
  printf 'easy\nhash trans %s\nmp %s\nnew\nforce\nsetboard %s\n%s\ngo\n' "$hash" "$mp" "$fen" "$limit" > YARVO.ini
}

# The first depth one processor finishes after min_ms or more, from the
# iteration lines of a search given probe_s seconds; 0 if none.
probe_depth() {
  setup 1 "$1" "st $probe_s"
  # awk leaves at the line it wants; the engine ends on its next write.
  { "${pin[@]}" "$yarvo" < /dev/null || true; } |
    awk -v min="$min_ms" '/^\[ *[0-9]+\/ *[0-9]+\] +[0-9.]+ / {
           split($0, a, /[][ \/]+/)
           d = a[2]; t = $0; sub(/^\[[^]]*\] +/, "", t); split(t, b, " ")
           if (b[1] * 1000 >= min) { print d; found = 1; exit }
         }
         END { if (!found) print 0 }'
}

# One search to a fixed depth; prints "time_ms nodes idle_percent cpu_share".
# With CPUS each processor is pinned to a core of its own (the master to the
# first, the children to the next ones) once the pool is made, before the
# search starts: left to the scheduler, two processors sometimes share a
# core while another runs a program of lower priority. The CPU share is the
# processes' CPU time during the search / (p * its wall time).
search() {
  local mp=$1 fen=$2 d=$3
  printf 'easy\nhash trans %s\nmp %s\nnew\nforce\nsetboard %s\nsd %s\nmoves\n' "$hash" "$mp" "$fen" "$d" > YARVO.ini
  rm -f in.fifo
  mkfifo in.fifo
  "${pin[@]}" "$yarvo" < in.fifo > out.txt &
  local master=$!
  exec 3> in.fifo
  until grep -q ' moves\?: ' out.txt 2>/dev/null; do sleep 0.01; done
  local pids=("$master" $(pgrep -P "$master"))
  if [ -n "${CPUS:-}" ]; then
    local cores i
    IFS=, read -r -a cores <<< "$(expand_cpus "$CPUS")"
    for i in "${!pids[@]}"; do taskset -pc "${cores[$i]}" "${pids[$i]}" > /dev/null; done
  fi
  local before after start end
  before=$(cpu_ticks "${pids[@]}")
  start=$(date +%s%N)
  echo go >&3
  until grep -q '^smp: ' out.txt 2>/dev/null; do sleep 0.01; done
  end=$(date +%s%N)
  after=$(cpu_ticks "${pids[@]}")
  exec 3>&-
  wait "$master"
  awk -v mp="$mp" -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v wall=$((end - start)) '
       /^search: nodes=/ {
         split($0, a, /[= ]+/)
         for (i = 1; i < length(a); i++) {
           if (a[i] == "nodes") n = a[i + 1]
           if (a[i] == "time") t = a[i + 1]
         }
       }
       /^smp: / { if (match($0, /\(([0-9.]+)%\)$/)) idle = substr($0, RSTART + 1, RLENGTH - 3) }
       END { printf "%d %d %.1f %.3f\n", t * 1000, n, idle, (ticks / hz) / (mp * wall / 1e9) }' out.txt
}

# User and system ticks of the processes named, summed.
cpu_ticks() {
  local sum=0 pid f
  for pid in "$@"; do
    read -r -a f < "/proc/$pid/stat" || continue
    sum=$((sum + f[13] + f[14]))
  done
  echo "$sum"
}

# 9-11,13 -> 9,10,11,13
expand_cpus() {
  local out=() part a b
  IFS=, read -r -a parts <<< "$1"
  for part in "${parts[@]}"; do
    a=${part%-*}; b=${part#*-}
    for ((c = a; c <= b; c++)); do out+=("$c"); done
  done
  (IFS=,; echo "${out[*]}")
}

echo "engine: $yarvo; table $hash; depth $depth; cores ${CPUS:-any}; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# rows: position, depth, then for each processor count: time, nodes, idle share, cpu share
rows=$work/rows.txt
: > "$rows"
fens=()
while IFS= read -r line && [ "${#fens[@]}" -lt "$count" ]; do
  fen=$(echo "$line" | awk '{print $1, $2, $3, $4}')
  # Middle-game positions: enough material on the board on both sides.
  pieces=$(echo "$fen" | awk '{print $1}' | tr -cd 'nbrqNBRQ' | wc -c)
  [ "$pieces" -ge 8 ] && fens+=("$fen")
done < "$suite"

header="pos  depth"
for mp in "${counts[@]}"; do header="$header $(printf '%10s' "t$mp(ms)")"; done
echo "$header"
for round in $(seq "$repeat"); do
  n=0
  for fen in "${fens[@]}"; do
    n=$((n + 1))
    d=$depth
    if [ "${#depths[@]}" -ge "$n" ]; then
      d=${depths[$((n - 1))]}
    elif [ "$d" = auto ]; then
      d=$(probe_depth "$fen")
      if [ "$d" = 0 ]; then echo "$n: no depth within ${probe_s} s, left out"; continue; fi
    fi
    row="$n $d"
    shown=$(printf '%-4d %5d' "$n" "$d")
    for mp in "${counts[@]}"; do
      read -r t nodes idle cpu < <(search "$mp" "$fen" "$d")
      row="$row $t $nodes $idle $cpu"
      mark=" "
      awk -v c="$cpu" 'BEGIN { exit !(c < 0.95) }' && mark="*"
      shown="$shown $(printf '%9d%s' "$t" "$mark")"
    done
    echo "$row" >> "$rows"
    echo "$shown"
  done
done

speedup="$plot_dir/smp_speedup.txt"
rate="$plot_dir/smp_node_rate.txt"
awk -v speedup="$speedup" -v rate="$rate" -v depth="$depth" -v hash="$hash" -v counts="${counts[*]}" '
  { k = split(counts, mp, " ")
    t1 = $3; n1 = $4
    if (t1 <= 0 || $6 < 0.95) next
    for (j = 1; j <= k; j++) {
      t = $(4 * j - 1); nodes = $(4 * j); idle = $(4 * j + 1); cpu = $(4 * j + 2)
      if (t <= 0 || cpu < 0.95) { dropped[j]++; continue }
      used[j]++
      s[j] += log(t1 / t)
      r[j] += log((nodes / t) / (n1 / t1))
      o[j] += log(nodes / n1)
      idl[j] += idle
      if (idle < 100) b[j] += log((nodes / t) / (mp[j] * (1 - idle / 100)) / (n1 / t1))
      nps[j] += nodes / t / 1000
    }
  }
  END {
    print "# processors speed-up (geometric mean, depth " depth ", table " hash ")" > speedup
    print "# processors Mnps (mean)" > rate
    for (j = 1; j <= k; j++) {
      m = used[j]
      if (m == 0) continue
      printf "%d %.2f\n", mp[j], exp(s[j] / m) >> speedup
      printf "%d %.3f\n", mp[j], nps[j] / m >> rate
      printf "processors=%d positions=%d speed-up=%.2f rate=%.2f overhead=%.2f idle=%.1f%% busy=%.2f Mnps=%.3f%s\n",
             mp[j], m, exp(s[j] / m), exp(r[j] / m), exp(o[j] / m), idl[j] / m, exp(b[j] / m), nps[j] / m,
             dropped[j] ? " (" dropped[j] " runs without their cores left out)" : ""
    }
  }' "$rows"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
cp "$rows" "$plot_dir/smp_rows.txt"

PLOT_DIAGONAL=1 "$root/bench/plot.sh" "$speedup" "$plot_dir/smp_speedup.png" \
  "Time-to-depth speed-up (depth $depth, table $hash)" processors speed-up >/dev/null 2>&1 || true
"$root/bench/plot.sh" "$rate" "$plot_dir/smp_node_rate.png" \
  "Node rate by processor count (depth $depth, table $hash)" processors "million nodes per second" >/dev/null 2>&1 || true
echo "tables: $speedup $rate $plot_dir/smp_rows.txt"
