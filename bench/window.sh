#!/usr/bin/env bash
# The window under a real X server (Xvfb) on a generated application of N dylibs: how long
# after start the first paint comes (target: under 0.3 s, before any inspection), and how
# long the window's event loop pauses at most while the walk runs and its result is shown
# (the window answers input no later than that). Several runs; each line is one run. With
# xdotool installed (for this benchmark only: apt-get install xdotool), one run types
# "sys/libSystem" into the filter field once the result is shown, a key every 0.3 s, and says
# how long the window was busy with each keystroke at most (target: 50 ms); one more types
# into the field 3 s into the walk and quits with Ctrl+Q: how long the window took to close,
# and whether a display tool was left.
# Usage: bench/window.sh [BUILD_DIR]   (default: build)
# Environment: N=1000, RUNS=3, OBRELLE_OTOOL (default: obrelle-otool of the build),
# VIEW=outline or tree (the results tab shown while the walk runs and its result is shown).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
app_binary="$PWD/$build/bin/obrelle"
n=${N:-1000}
runs=${RUNS:-3}
[ -x "$app_binary" ] || { echo "missing $app_binary (build first: cmake --build $build --target obrelle)" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is needed (apt-get install xvfb)" >&2; exit 2; }
work="$PWD/$build/bench-apps"
mkdir -p "$work"
[ -d "$work/window-$n/Bench.app" ] || bash bench/make_app.sh "$n" "$work/window-$n" >/dev/null
export OBRELLE_OTOOL=${OBRELLE_OTOOL:-$PWD/$build/bin/obrelle-otool}
view=${VIEW:-outline}
# The bench's settings hold only the tab to show.
mkdir -p "$work/window-config/Obrelle"
printf '[General]\nresultsView=%s\n' "$view" > "$work/window-config/Obrelle/Obrelle.ini"

# One run in a fresh process (its file info cache empty), settings in a folder of its own.
run_once() {
  local log=$work/window-run.log
  rm -f "$log"
  XDG_CONFIG_HOME="$work/window-config" OBRELLE_TRACE_TIMING=1 OBRELLE_SDK= \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    bash -c '"$0" "$1" 2>"$2" & pid=$!
             for _ in $(seq 1 1200); do grep -q "inspected and shown" "$2" 2>/dev/null && break; sleep 0.25; done
             kill $pid; wait $pid 2>/dev/null || true' "$app_binary" "$work/window-$n/Bench.app" "$log"
  local paint walk pause
  paint=$(sed -n 's/.*first paint \([0-9]*\) ms.*/\1/p' "$log")
  walk=$(sed -n 's/.*inspected and shown in \([0-9]*\) ms.*/\1/p' "$log")
  pause=$(sed -n 's/.*longest pause of the window \([0-9]*\) ms.*/\1/p' "$log")
  printf '%6s ms first paint   %8s ms walk and show   %6s ms longest pause\n' "${paint:-?}" "${walk:-?}" "${pause:-?}"
}

echo "obrelle on $n dylibs under Xvfb ($OBRELLE_OTOOL), the $view shown:"
for _ in $(seq 1 "$runs"); do run_once; done

if command -v xdotool >/dev/null; then
  log=$work/window-filter.log
  XDG_CONFIG_HOME="$work/window-config" OBRELLE_TRACE_TIMING=1 OBRELLE_SDK= xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$0" "$1" 2>"$2" & pid=$!
    for _ in $(seq 1 1200); do grep -q "inspected and shown" "$2" 2>/dev/null && break; sleep 0.25; done
    wid=$(xdotool search --sync --pid $pid --name Obrelle | head -1)
    xdotool mousemove --window "$wid" 300 300 click 1
    xdotool key ctrl+f; xdotool type --delay 300 "sys/libSystem"
    sleep 1; kill $pid; wait $pid 2>/dev/null || true' "$app_binary" "$work/window-$n/Bench.app" "$log" 2>&1 |
    grep -v XGetInputFocus || true
  longest=$(sed -n 's/.*obrelle: filter ".*" took \([0-9]*\) ms.*/\1/p' "$log" | sort -n | tail -1)
  keys=$(grep -c 'obrelle: filter ' "$log" || true)
  echo "typing sys/libSystem into the filter: $keys keystrokes, the longest kept the window busy ${longest:-?} ms"
  XDG_CONFIG_HOME="$work/window-config" OBRELLE_SDK= xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$0" "$1" 2>/dev/null & pid=$!
    sleep 3
    wid=$(xdotool search --sync --pid $pid --name Obrelle | head -1)
    xdotool mousemove --window "$wid" 300 300 click 1
    xdotool key ctrl+f; xdotool type lib0001
    start=$(date +%s%N)
    xdotool key ctrl+q
    status=0; wait $pid || status=$?
    end=$(date +%s%N)
    left=$(pgrep -c -f "$(dirname "$0")/obrelle-otool" || true)
    echo "quit with Ctrl+Q during the walk: exit status $status after $(( (end - start) / 1000000 )) ms, display tools left: $left"
  ' "$app_binary" "$work/window-$n/Bench.app" 2>&1 | grep -v XGetInputFocus
fi
