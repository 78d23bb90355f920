#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs every test there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/stages.sh"
build=$root/build-asan

[ -n "${LUMORA_BOOTSTRAPPED:-}" ] || stage bootstrap bash "$root/scripts/bootstrap.sh"
stage build bash "$root/scripts/build.sh" "$build" -DLUMORA_SANITIZE=ON
stage tests bash "$root/scripts/run-tests.sh" "$build"
