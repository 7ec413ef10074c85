#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# pgn-extract is the PGN oracle of one end-to-end test; without it that test
# skips, so a failed install of it does not stop the build.
set -euo pipefail
packages=(cmake g++ make libgtest-dev man-db)
optional=(pgn-extract)
missing=()
for p in "${packages[@]}" "${optional[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q || true
  if ! DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"; then
    for p in "${optional[@]}"; do
      [[ " ${missing[*]} " == *" $p "* ]] || continue
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$p" || echo "setup: could not install $p; the tests that use it will skip"
    done
    required=()
    for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || required+=("$p"); done
    [ ${#required[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${required[@]}"
  fi
fi
