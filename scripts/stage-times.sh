# Times the stages of a run, for the table scripts/test.sh prints at its end.
# Sourced by the scripts that run stages; a stage is recorded only when
# WENDLE_STAGE_TIMES names a file, so each script also runs on its own.

# run_stage NAME COMMAND...: runs the command as the stage NAME, records its
# time and outcome, and returns the command's status. The command runs in a
# subshell that stops at the first failing step, as the calling script would
# (a function called as "f || ..." would run on past a failure). So that this
# holds, run_stage itself is not called as a condition.
run_stage() {
  local name="$1"
  shift
  local start=$SECONDS status=0 errexit=
  [[ $- == *e* ]] && errexit=1
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  [ -n "$errexit" ] && set -e
  if [ -n "${WENDLE_STAGE_TIMES:-}" ]; then
    local outcome=ok
    [ "$status" = 0 ] || outcome=failed
    printf '%s\t%d\t%s\n' "$name" "$((SECONDS - start))" "$outcome" >> "$WENDLE_STAGE_TIMES"
  fi
  return "$status"
}

# print_stage_table FILE: the stages recorded in FILE with their times, and the total.
print_stage_table() {
  [ -s "$1" ] || return 0
  awk -F '\t' '
    BEGIN { printf "\n%-44s %9s  %s\n", "stage", "time", "outcome" }
    { printf "%-44s %5d:%02d  %s\n", $1, $2 / 60, $2 % 60, $3; total += $2 }
    END { printf "%-44s %5d:%02d\n", "total", total / 60, total % 60 }' "$1"
}
