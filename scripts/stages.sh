# Sourced by the build and CI scripts: `stage NAME command...` runs a command and records how long
# it took. The script that sourced this first prints every stage's time when it ends, its
# children's stages included (a stage that did not finish failed, and shows as such), and then the
# tests that were skipped, with their reasons.
if [ -z "${LUMORA_STAGE_TIMES:-}" ]; then
  LUMORA_STAGE_TIMES=$(mktemp)
  LUMORA_SKIPPED_TESTS=$(mktemp)
  export LUMORA_STAGE_TIMES LUMORA_SKIPPED_TESTS
  lumora_print_stage_times() {
    local status=$?
    echo "--- stage times ---"
    awk -v now="$(date +%s)" '
      { took = $3 == "-" ? now - $2 : $3
        printf "%-28s %5d s  (%d min %02d s)%s\n", $1, took, took / 60, took % 60, $3 == "-" ? "  FAILED" : ""
        if (first == "" || $2 < first) first = $2 }
      END { wall = now - first
            printf "%-28s %5d s  (%d min %02d s)\n", "wall (stages overlap)", wall, wall / 60, wall % 60 }' \
      "$LUMORA_STAGE_TIMES"
    if [ -s "$LUMORA_SKIPPED_TESTS" ]; then
      echo "--- skipped tests ($(wc -l <"$LUMORA_SKIPPED_TESTS")) ---"
      cat "$LUMORA_SKIPPED_TESTS"
    else
      echo "--- no test was skipped ---"
    fi
    rm -f "$LUMORA_STAGE_TIMES" "$LUMORA_SKIPPED_TESTS"
    return $status
  }
  trap lumora_print_stage_times EXIT
fi

# Under `set -e` a failing command ends the script inside the stage, which then stays open.
stage() {
  local name=$1 start
  start=$(date +%s)
  shift
  echo "$name $start -" >>"$LUMORA_STAGE_TIMES"
  "$@"
  sed -i "s/^$name $start -\$/$name $start $(($(date +%s) - start))/" "$LUMORA_STAGE_TIMES"
}
