# shellcheck shell=sh
# Shared by scripts/run and scripts/test: one line per stage on standard error, and each stage's
# output in a log under build/logs, shown (its end, with the log's path) only when the stage fails.
stages_started=$(date +%s)
logs="$PWD/build/logs"
mkdir -p "$logs"

# stage NAME COMMAND...: runs COMMAND with its output in build/logs/NAME.log.
stage() {
  name=$1
  shift
  echo "== $name ($(($(date +%s) - stages_started)) s)" >&2
  log="$logs/$(echo "$name" | tr ' ' '-').log"
  "$@" >"$log" 2>&1 || {
    status=$?
    tail -n 200 "$log" >&2
    echo "== $name failed (exit $status); its whole output is in $log" >&2
    exit "$status"
  }
}
