#!/usr/bin/env bash
# The long perft totals (start position depth 6, kiwipete depth 5, positions
# 3 to 6), checked and timed by the perftbench program. Builds nothing.
# Usage: bench/perft_deep.sh [path/to/perftbench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$(realpath "${1:-$root/build/release/perftbench}")
"$bench" deep | grep -v '^YARVO\|^$'
