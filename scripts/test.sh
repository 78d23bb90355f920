#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/stages.sh"
stage bootstrap bash "$root/scripts/bootstrap.sh"
stage build bash "$root/scripts/build.sh" "$root/build"
stage tests ctest --test-dir "$root/build" --output-on-failure -j2
