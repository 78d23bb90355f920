# Sourced by the build and CI scripts: `stage NAME command...` runs a command and records how long
# it took. The script that sourced this first prints every stage's time when it ends, its
# children's stages included.
if [ -z "${LUMORA_STAGE_TIMES:-}" ]; then
  LUMORA_STAGE_TIMES=$(mktemp)
  export LUMORA_STAGE_TIMES
  lumora_print_stage_times() {
    local status=$?
    echo "--- stage times ---"
    awk '{ printf "%-24s %5d s  (%d min %02d s)\n", $1, $2, $2 / 60, $2 % 60; total += $2 }
         END { printf "%-24s %5d s  (%d min %02d s)\n", "total", total, total / 60, total % 60 }' \
      "$LUMORA_STAGE_TIMES"
    rm -f "$LUMORA_STAGE_TIMES"
    return $status
  }
  trap lumora_print_stage_times EXIT
fi

stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "$name $((SECONDS - start))" >>"$LUMORA_STAGE_TIMES"
}
