#!/usr/bin/env bash
# Configures and builds into build/ (or the directory given as $1, with extra CMake arguments after
# it; targets to build, instead of everything, after a "--").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
options=()
while (($#)) && [[ $1 != -- ]]; do options+=("$1"); shift; done
shift || true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
ninja -C "$build" "$@"
