#!/usr/bin/env bash
# Builds the release engine and starts it in the current directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
# The release folder is shared with the test command: its tests stay on, and
# only the engine is built here.
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DYARVO_TESTS=ON >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" --target yarvo >/dev/null
exec "$root/build/release/yarvo"
