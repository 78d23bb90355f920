#!/usr/bin/env bash
# Prints the cold build time of a commit: a clean clone, no compiler cache, no build folder, the
# optimised build of everything (scripts/build.sh). Usage: bench/cold_build.sh [commit ...]
# (default HEAD).
# Give two commits to compare them in one run on the same machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/bootstrap.sh"
(($#)) || set -- HEAD
for commit in "$@"; do
  work=$(mktemp -d)
  git clone -q --no-checkout "$root" "$work/src"
  git -C "$work/src" checkout -q "$commit"
  CCACHE_DISABLE=1 /usr/bin/time -f '%e %U %S' -o "$work/times" \
    bash "$work/src/scripts/build.sh" "$work/src/build" >/dev/null
  awk -v commit="$(git -C "$work/src" rev-parse --short HEAD)" \
      -v commands="$(ninja -C "$work/src/build" -t commands | wc -l)" \
      '{ printf "%s  wall %.0f s  cpu %.0f s  %d build commands\n", commit, $1, $2 + $3, commands }' "$work/times"
  rm -rf "$work"
done
