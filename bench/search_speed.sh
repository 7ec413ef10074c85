#!/usr/bin/env bash
# Search speed of a release build: the `bench` command's node rate, and the
# time to finish depth 10 from the start position.
# Usage: bench/search_speed.sh [path/to/yarvo]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
yarvo=${1:-$root/build/release/yarvo}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "== bench"
printf 'bench\n' | "$yarvo" | grep -E '^(Total|Nodes)'

echo "== depth 10 from the start position"
start=$(date +%s.%N)
printf 'sd 10\ngo\n' | "$yarvo" | grep -E '^(\[10/|search:)'
end=$(date +%s.%N)
awk -v a="$start" -v b="$end" 'BEGIN { printf "wall time: %.3f s\n", b - a }'
