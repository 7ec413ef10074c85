#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (and the address and
# undefined behaviour sanitizers) and runs each for a bounded time, starting
# from its seed corpus in tests/fuzz/corpus. New inputs the fuzzer keeps go
# to build/fuzz/corpus; crashes to build/fuzz/crashes.
# Usage: scripts/fuzz.sh [seconds per target (default 60)] [target...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true

missing=()
for p in clang libclang-rt-dev cmake make; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

build="$root/build/fuzz"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DYARVO_FUZZ=ON -DYARVO_TESTS=OFF >/dev/null
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
cmake --build "$build" -j"$jobs" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$root"/tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
fi

status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  crashes="$build/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  echo "== fuzzing $t for ${seconds}s"
  # -timeout: an input that runs this long is a hang; 2 GB is room enough.
  if ! "$build/${t}_fuzz" "$corpus" "$root/tests/fuzz/corpus/$t" -max_total_time="$seconds" \
       -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$crashes/" -print_final_stats=1 \
       2> "$build/$t.log"; then
    status=1
    echo "$t: the fuzzer found a fault; see $build/$t.log and $crashes"
    tail -40 "$build/$t.log"
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$build/$t.log" || true
  fi
done
exit $status
