#!/usr/bin/env bash
# Test-suite score of a release build: the `test` command on EPD suites at a
# fixed time per position, with one and with four processors.
# Usage: bench/epd_suite.sh [milliseconds per position] [path/to/yarvo] [suite.epd ...]
# (default 1000 ms, the release build, and the checkout's bench/data/bk.epd and
# bench/data/kaufman.epd)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ms=${1:-1000}
yarvo=$(realpath "${2:-$root/build/release/yarvo}")
shift $(( $# > 2 ? 2 : $# ))
suites=(); for s in "$@"; do suites+=("$(realpath "$s")"); done
if [ ${#suites[@]} -eq 0 ]; then
  suites=("$root/bench/data/bk.epd" "$root/bench/data/kaufman.epd")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for suite in "${suites[@]}"; do
  for mp in 1 4; do
    echo "== $(basename "$suite"), mp $mp, $ms ms per position"
    # No "exit" after the run: typed during it, it would end the engine at
    # once; the end of input ends it once the suite is done.
    printf 'mp %s\ntest %s %s\n' "$mp" "$suite" "$ms" | "$yarvo" > out.txt
    grep -E '^(score=|avg\.depth=)' out.txt || echo "(no summary: see the run's output)"
    grep -q '^Invalid number of processors\|Illegal move (unrecognizable): mp' out.txt \
      && echo "(this build has no mp command: the run used the default processors)"
  done
done
