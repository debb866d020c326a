#!/bin/sh
# The real obx-collector on a private 1024 x 600 X server, driven from the keyboard, bare and under
# openbox: the window fits the screen with its footer in view; in the confirmation sheet, Return on
# the focused Cancel cancels after Space ticked "Collect prompts"; Return then Return begins; a
# sample completes; the collection ends by the quit alert's Return ("Package & Quit") or by
# SIGTERM (logout). Each time one package must lie in Downloads, open as a ZIP file, pass
# obx-inspect's checks and audit, and no collection folder may be left behind.
# usage: collector_end_to_end.sh OBX_COLLECTOR SCRIPTS_DIR OBX_INSPECT
set -eu
collector=$1
scripts=$2
inspector=$3
scratch=$(mktemp -d)
xvfb_pid=""
wm_pid=""
collector_pid=""
cleanup() {
  [ -z "$collector_pid" ] || kill "$collector_pid" 2>/dev/null || true
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "end-to-end ($run): $*" >&2
  [ ! -s "$run_dir/collector.log" ] || sed 's/^/obx-collector: /' "$run_dir/collector.log" >&2
  exit 1
}
. "$scripts/lib-xvfb.sh"
start_xvfb 1024x600x24 || { echo "end-to-end: Xvfb did not start" >&2; exit 1; }

# One collection from launch to package. $1 names the run, $2 is how it ends: alert or sigterm.
collect() {
  run=$1
  ending=$2
  run_dir="$scratch/$run"
  mkdir -p "$run_dir/home/Downloads" "$run_dir/tmp" "$run_dir/runtime"
  chmod 700 "$run_dir/runtime"
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$run_dir/home" TMPDIR="$run_dir/tmp" \
    XDG_RUNTIME_DIR="$run_dir/runtime" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: \
    "$collector" >"$run_dir/collector.log" 2>&1 &
  collector_pid=$!

  window=$(wait_for_window "Corvantide Obrexa Collector") || fail "the window did not appear"
  sleep 0.5
  # The window's own edges, inside any frame: the footer with its action button is in view.
  set -- $(python3 "$scripts/window-bottom" "$window")
  [ "$1" -le 1024 ] && [ "$2" -le 600 ] || fail "the window reaches $1,$2, beyond the 1024 x 600 screen"

  # Consent: Tab to the checkbox, Space ticks it, Tab to Cancel, Return cancels: nothing begins.
  xdotool windowfocus --sync "$window"
  xdotool key Return
  sheet=$(wait_for_window "Begin a collection") || fail "Return did not open the confirmation sheet"
  xdotool windowfocus --sync "$sheet"
  xdotool key Tab space Tab Return
  timeout 10 sh -c 'while xdotool search --onlyvisible --name "^Begin a collection\$" >/dev/null 2>&1; do sleep 0.1; done' ||
    fail "Return on the focused Cancel did not close the sheet"
  sleep 0.5
  ! ls "$run_dir/tmp" | grep -q '^Corvantide-OBX-' || fail "Return on the focused Cancel began a collection"

  # Return opens the sheet with the checkbox off again; Return on "Begin" begins.
  xdotool windowfocus --sync "$window"
  xdotool key Return
  sheet=$(wait_for_window "Begin a collection") || fail "Return did not open the sheet again"
  xdotool windowfocus --sync "$sheet"
  xdotool key Return
  timeout 60 sh -c 'until cat "$1"/Corvantide-OBX-*/collection-timeline.jsonl 2>/dev/null | grep -q .; do sleep 0.2; done' \
    sh "$run_dir/tmp" || fail "no sample completed"
  xdotool search --onlyvisible --name '^Begin a collection$' >/dev/null 2>&1 && fail "the sheet stayed open"

  case $ending in
  alert)
    python3 "$scripts/close-window" "$window" || fail "could not ask the window to close"
    alert=$(wait_for_window "Quit Corvantide Obrexa Collector") || fail "closing the window did not ask"
    xdotool windowfocus --sync "$alert"
    xdotool key Return
    ;;
  sigterm)
    kill -TERM "$collector_pid"
    ;;
  esac

  status=0
  timeout 120 sh -c 'while kill -0 "$1" 2>/dev/null; do sleep 0.2; done' sh "$collector_pid" || fail "it did not quit"
  wait "$collector_pid" || status=$?
  collector_pid=""
  [ "$status" -eq 0 ] || fail "it exited with status $status"

  set -- "$run_dir"/home/Downloads/Corvantide-OBX-*.cvdiag
  [ "$#" -eq 1 ] && [ -f "$1" ] || fail "expected one package in Downloads, found: $*"
  python3 - "$1" <<'PYTHON' || fail "the package is not a complete ZIP file"
import json
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None, "a damaged entry"
    names = archive.namelist()
    folders = {name.split("/")[0] for name in names}
    assert len(folders) == 1 and folders.pop().startswith("Corvantide-OBX-"), names
    manifest = [name for name in names if name.endswith("/manifest.json")]
    assert manifest, names
    assert any(name.endswith("/collection-timeline.jsonl") for name in names), names
    # The cancelled sheet's tick must not have turned saved prompts on.
    assert json.loads(archive.read(manifest[0]))["collectPromptsConsent"] is False, "prompts on"
PYTHON
  "$inspector" --audit "$1" >"$run_dir/audit.txt" 2>&1 || fail "obx-inspect --audit: $(cat "$run_dir/audit.txt")"
  ! ls "$run_dir/tmp" | grep -q '^Corvantide-OBX-' || fail "the collection folder was left behind"
  echo "end-to-end ($run): packaged $(basename "$1") and quit" >&2
}

collect bare-quit-alert alert
collect bare-sigterm sigterm
if command -v openbox >/dev/null 2>&1; then
  openbox >"$scratch/openbox.log" 2>&1 &
  wm_pid=$!
  sleep 1
  collect openbox-sigterm sigterm
  collect openbox-quit-alert alert
else
  echo "end-to-end: openbox is not installed (scripts/install-deps installs it); the window manager runs were skipped" >&2
fi
