#!/usr/bin/env bash
# Draws a benchmark's figure as a PNG from the text table the benchmark
# printed, so the text stays the source of truth and the picture follows it:
# speed-up or node rate by processor count, tuner score by pass, match time
# use. Installs Debian's gnuplot (no X needed) when it is missing.
#
# Usage: bench/plot.sh TABLE OUT.png TITLE XLABEL YLABEL [SERIES...]
#   TABLE   whitespace-separated columns, one row per x value: x y1 y2 ...;
#           lines starting with # and lines whose first field is not a number
#           are left out, so a benchmark can hand over its own output
#   SERIES  names of the y columns in order (default: the YLABEL)
# Environment: PLOT_STYLE=linespoints (default) | boxes; PLOT_DIAGONAL=1 adds
# the line y = x (ideal speed-up).
#
# From a benchmark script:
#   printf '%s %s\n' 1 1.00 2 1.85 4 3.10 > "$out/speedup.txt"
#   "$root/bench/plot.sh" "$out/speedup.txt" "$out/speedup.png" \
#       "Time-to-depth speed-up" processors speed-up
set -euo pipefail
if [ $# -lt 5 ]; then
    sed -n '/^# Usage/,/^# Environment/p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
table=$1 out=$2 title=$3 xlabel=$4 ylabel=$5
shift 5
series=("$@")
[ ${#series[@]} -gt 0 ] || series=("$ylabel")

if ! command -v gnuplot >/dev/null 2>&1; then
    echo "plot: installing gnuplot-nox" >&2
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q gnuplot-nox >&2
fi

# Only the numeric rows reach gnuplot: a benchmark's headings and remarks
# around its table are dropped here.
data=$(mktemp)
trap 'rm -f "$data"' EXIT
awk '$1 ~ /^-?[0-9]+(\.[0-9]+)?$/' "$table" > "$data"
if [ ! -s "$data" ]; then
    echo "plot: no numeric rows in $table" >&2
    exit 1
fi

style=${PLOT_STYLE:-linespoints}
quote() { printf "'%s'" "${1//\'/\'\'}"; }
plots=()
for i in "${!series[@]}"; do
    col=$((i + 2))
    if [ "$style" = boxes ]; then
        plots+=("$(quote "$data") using 1:$col with boxes title $(quote "${series[$i]}")")
    else
        plots+=("$(quote "$data") using 1:$col with linespoints lw 2 pt 7 title $(quote "${series[$i]}")")
    fi
done
[ "${PLOT_DIAGONAL:-0}" = 1 ] && plots+=("x with lines dashtype 2 lc rgb 'gray' title 'ideal'")

gnuplot <<EOF
set terminal pngcairo size 800,500 font ',11' noenhanced
set output $(quote "$out")
set title $(quote "$title")
set xlabel $(quote "$xlabel")
set ylabel $(quote "$ylabel")
set grid
set xtics 1
set key left top
set style fill solid 0.5
set boxwidth 0.6
set offsets 0.3, 0.3, 0, 0
set yrange [0:*]
plot $(IFS=,; echo "${plots[*]}")
EOF
echo "plot: wrote $out"
