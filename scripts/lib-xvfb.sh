# shellcheck shell=sh
# Shared by the scripts that drive obx-collector on a private X server: starts Xvfb and sets DISPLAY.
# The caller sets "$scratch", removes it and stops "$xvfb_pid" when it ends.
# shellcheck disable=SC2154,SC2034
start_xvfb() {
  geometry=$1
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -br 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  xvfb_pid=$!
  tries=0
  while [ ! -s "$scratch/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { cat "$scratch/xvfb.log" >&2; return 1; }
    sleep 0.1
  done
  DISPLAY=":$(cat "$scratch/display")"
  export DISPLAY
}

# Prints the id of the first mapped window whose title is exactly $1, waiting up to 30 seconds.
wait_for_window() {
  # shellcheck disable=SC2016 # $1 expands in the inner shell
  timeout 30 sh -c 'until xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep .; do sleep 0.1; done' sh "$1"
}
