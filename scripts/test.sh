#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs every test there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/stages.sh"
build=$root/build-asan

# A leak fails the run when LeakSanitizer finds memory nothing points to, outside the libraries
# tests/lsan.supp names. Tasks still suspended when a test ends (a reply, a timer or an engine that
# never answers) are coroutine frames that point at each other: they show as indirect leaks only
# and are not counted.
tests() {
  local log=$build/Testing/Temporary/LastTest.log status=0
  ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
    LSAN_OPTIONS=exitcode=0:suppressions="$root/tests/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$build" --output-on-failure -j2 \
    --test-output-size-passed 4000000 --test-output-size-failed 4000000 || status=$?
  if grep -q '^Direct leak of' "$log"; then
    grep -A14 '^Direct leak of' "$log"
    echo "LeakSanitizer found direct leaks (above; each test's whole output is in $log)"
    return 1
  fi
  return $status
}

stage bootstrap bash "$root/scripts/bootstrap.sh"
stage build bash "$root/scripts/build.sh" "$build" -DLUMORA_SANITIZE=ON
stage tests tests
