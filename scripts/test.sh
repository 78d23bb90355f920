#!/usr/bin/env bash
# Installs what is needed and runs every test: the logic and process tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), the tests that render views in an
# ordinary build (build/), which also holds the program itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/stages.sh"
stage bootstrap bash "$root/scripts/bootstrap.sh"
stage build bash "$root/scripts/build.sh" "$root/build" -- rendering_tests
stage rendering-tests ctest --test-dir "$root/build" --output-on-failure -j2 -L rendering
stage sanitizer-build bash "$root/scripts/build.sh" "$root/build-asan" -DLUMORA_SANITIZE=ON
stage sanitizer-tests env ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
  LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j2
