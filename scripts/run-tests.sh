#!/usr/bin/env bash
# Runs every test of a build folder (build-asan/ by default) with the sanitizers' settings, fails on
# a leak, and lists the tests that skipped with their reasons (collected for the end of the run).
# With --isolated (root) the suite runs in network and mount namespaces of its own, with its own
# /run and /tmp: its network tests, fixed ports, locks and tunnel records cannot meet those of
# another suite running beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
isolated=
[ "${1:-}" != --isolated ] || { isolated=1; shift; }
build=${1:-"$root/build-asan"}
log=$build/Testing/Temporary/LastTest.log
status=0

suite=(ctest --test-dir "$build" --output-on-failure -j2
  --test-output-size-passed 4000000 --test-output-size-failed 4000000)
# Its network has loopback and a default route into a link nobody answers on, as a machine
# whose uplink does not answer: what no test may reach stays unanswered instead of refused.
if [ -n "$isolated" ]; then
  suite=(unshare --net --mount --propagation private bash -c '
    mount -t tmpfs lumora-run /run && mount -t tmpfs lumora-tmp /tmp && ip link set lo up &&
      ip link add lumora-uplink type veth peer name lumora-uplink1 && ip link set lumora-uplink1 up &&
      ip address add 100.127.255.2/30 dev lumora-uplink &&
      ip link set lumora-uplink up && ip route add default via 100.127.255.1 && exec "$@"' - "${suite[@]}")
fi

# A leak fails the run when LeakSanitizer finds memory nothing points to, outside the libraries
# tests/lsan.supp names. Tasks still suspended when a test ends (a reply, a timer or an engine that
# never answers) are coroutine frames that point at each other: they show as indirect leaks only
# and are not counted.
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1 \
  LSAN_OPTIONS=exitcode=0:suppressions="$root/tests/lsan.supp":print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  "${suite[@]}" || status=$?

# QtTest prints "SKIP   : tst_x::case() reason" for each skipped case.
skipped=$(grep -E '^SKIP +: ' "$log" | sed -E "s/^SKIP +: /$(basename "$build"): /" || true)
if [ -n "$skipped" ]; then
  echo "--- skipped in $(basename "$build") ---"
  echo "$skipped"
  [ -z "${LUMORA_SKIPPED_TESTS:-}" ] || echo "$skipped" >>"$LUMORA_SKIPPED_TESTS"
fi
if grep -q '^Direct leak of' "$log"; then
  grep -A14 '^Direct leak of' "$log"
  echo "LeakSanitizer found direct leaks (above; each test's whole output is in $log)"
  exit 1
fi
exit $status
