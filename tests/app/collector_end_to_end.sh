#!/bin/sh
# The real obx-collector on a private X server, driven from the keyboard: Return opens the sheet,
# Return begins, a sample completes, closing the window asks, Return packages and quits; the
# package must lie in the Downloads folder of the test's home and open as a ZIP file.
# usage: collector_end_to_end.sh OBX_COLLECTOR SCRIPTS_DIR
set -eu
collector=$1
scripts=$2
scratch=$(mktemp -d)
xvfb_pid=""
collector_pid=""
cleanup() {
  [ -z "$collector_pid" ] || kill "$collector_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "end-to-end: $*" >&2
  [ ! -s "$scratch/collector.log" ] || sed 's/^/obx-collector: /' "$scratch/collector.log" >&2
  exit 1
}
. "$scripts/lib-xvfb.sh"

mkdir -p "$scratch/home/Downloads" "$scratch/tmp" "$scratch/runtime"
chmod 700 "$scratch/runtime"
start_xvfb 1024x768x24 || fail "Xvfb did not start"

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$scratch/home" TMPDIR="$scratch/tmp" \
  XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: \
  "$collector" >"$scratch/collector.log" 2>&1 &
collector_pid=$!

window=$(wait_for_window "Corvantide Obrexa Collector") || fail "the window did not appear"
xdotool windowfocus --sync "$window"
xdotool key Return
sheet=$(wait_for_window "Begin a collection") || fail "Return did not open the confirmation sheet"
xdotool windowfocus --sync "$sheet"
xdotool key Return

# The first sample lands in the collection timeline.
timeout 60 sh -c 'until cat "$1"/Corvantide-OBX-*/collection-timeline.jsonl 2>/dev/null | grep -q .; do sleep 0.2; done' \
  sh "$scratch/tmp" || fail "no sample completed"
# Sheet gone and the collection open: closing the window now asks before quitting.
xdotool search --onlyvisible --name '^Begin a collection$' >/dev/null 2>&1 && fail "the sheet stayed open"

python3 "$scripts/close-window" "$window" || fail "could not ask the window to close"
alert=$(wait_for_window "Quit Corvantide Obrexa Collector") || fail "closing the window did not ask"
xdotool windowfocus --sync "$alert"
xdotool key Return

status=0
timeout 120 sh -c 'while kill -0 "$1" 2>/dev/null; do sleep 0.2; done' sh "$collector_pid" || fail "it did not quit"
wait "$collector_pid" || status=$?
collector_pid=""
[ "$status" -eq 0 ] || fail "it exited with status $status"

set -- "$scratch"/home/Downloads/Corvantide-OBX-*.cvdiag
[ "$#" -eq 1 ] && [ -f "$1" ] || fail "expected one package in Downloads, found: $*"
python3 - "$1" <<'PYTHON'
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None, "a damaged entry"
    names = archive.namelist()
    folders = {name.split("/")[0] for name in names}
    assert len(folders) == 1 and folders.pop().startswith("Corvantide-OBX-"), names
    assert any(name.endswith("/manifest.json") for name in names), names
    assert any(name.endswith("/collection-timeline.jsonl") for name in names), names
PYTHON
ls "$scratch"/tmp | grep -q '^Corvantide-OBX-' && fail "the collection folder was left behind"
echo "end-to-end: packaged $(basename "$1") and quit" >&2
