#!/bin/sh
# Opens the HTML report of a package that the collector made from the full fixtures in headless
# Chromium with the network cut off, and reads the rendered DOM back: the summary values, the
# stall marker and the waits highlighted at it. Leaves a screenshot beside the report.
#
# Usage: browser-check.sh OBX-INSPECT PACKAGE WORK-DIRECTORY
set -eu
inspect=$1
package=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

"$inspect" --audit --html "$work/report.html" "$package" >"$work/summary.txt"

chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || { echo "chromium is not installed (scripts/install-deps installs it)" >&2; exit 1; }

# A network namespace of its own when the machine allows one; the resolver rule and the proxy
# to a closed loopback port stand in where it does not.
isolate=""
if unshare --net true 2>/dev/null; then
  isolate="unshare --net"
fi
browse() {
  # shellcheck disable=SC2086
  timeout 120 $isolate "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --host-resolver-rules="MAP * ~NOTFOUND" --proxy-server="http://127.0.0.1:9" \
    --user-data-dir="$(mktemp -d "$work/profile.XXXXXX")" "$@" "file://$work/report.html" 2>>"$work/chromium.log"
}

browse --dump-dom >"$work/dom.html"
status=0
expect() {
  if ! grep -q -- "$1" "$work/dom.html"; then
    echo "the rendered report lacks: $1" >&2
    status=1
  fi
}
collection=$(sed -n 's/^Collection ID *//p' "$work/summary.txt")
expect "<dd id=\"summary-collection-id\">$collection</dd>"
expect '<dd id="summary-samples">3</dd>'
expect '<dd id="summary-stalls">1</dd>'
expect '<dd id="summary-log-coverage">18 logs: 18 observed'
expect '<span id="result" class="badge passed">Passed</span>'
expect '<g class="marker">'
expect 'class="wait [a-z]* open-at-marker'
expect '<table class="waits" id="marker-1-waits">'
expect '<table class="waits" id="verdict-marker-1">'
expect '<svg role="img"'
if grep -q '<script' "$work/dom.html"; then
  echo "the rendered report holds a script element" >&2
  status=1
fi

browse --screenshot="$work/report.png" --window-size=1280,1800 --hide-scrollbars >/dev/null
if [ ! -s "$work/report.png" ]; then
  echo "no screenshot was taken" >&2
  status=1
fi
[ "$status" -eq 0 ] || cat "$work/chromium.log" >&2
exit "$status"
