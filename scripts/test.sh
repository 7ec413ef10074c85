#!/usr/bin/env bash
# Builds the engine twice (optimised, and with the address and undefined
# behaviour sanitizers) and runs every unit and end-to-end test in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)
for flavour in release sanitize; do
  build="$root/build/$flavour"
  if [ "$flavour" = release ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DYARVO_TESTS=ON
  else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYARVO_SANITIZE=ON -DYARVO_TESTS=ON
  fi
  cmake --build "$build" -j"$jobs"
  echo "== tests: $flavour build"
  # Every target is rebuilt above, so no test runs a stale binary; a run
  # that finds no tests is a failure, not a pass.
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" </dev/null
done
