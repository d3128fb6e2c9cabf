#!/usr/bin/env bash
# The window against the command line: the wall time of one list run of COUNT copies of a
# generated 3000-cell wirecenter with the agglomerative method, with and without the plot,
# in the window (under Xvfb when it is there, so that painting is real; offscreen otherwise)
# and on the command line; the median of REPEAT runs each, and the window's time as a
# multiple of the command line's.
#
#   bench/gui_list_run.sh [BUILD_DIR]                 (default: build)
#   COUNT=30 REPEAT=3 CELLS=3000 METHOD=agglomerative bench/gui_list_run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count="${COUNT:-30}"
repeat="${REPEAT:-3}"
cells="${CELLS:-3000}"
method="${METHOD:-agglomerative}"
gui="$build/bench/wcluster-gui-list-run"
[ -x "$gui" ] || { echo "needs $gui (a build with Qt6 and the benchmarks)" >&2; exit 2; }

work="$(mktemp -d)"
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null && wait "$xvfb" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
"$build/tools/wcluster-gen" -C "$work" --shape suburban --seed 1 --cells "$cells" \
  --code GUIB0000 > /dev/null
: > "$work/infiles.lst"
for i in $(seq 1 "$count"); do
  code="$(printf 'GUIB%04d' "$i")"
  sed "s/GUIB0000/$code/" "$work/GUIB0000.in" > "$work/$code.in"
  echo "$code.in" >> "$work/infiles.lst"
done
rm "$work/GUIB0000.in"

platform=offscreen
if command -v Xvfb > /dev/null; then
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n 1 "$work/display")"
  platform=xcb
fi
export XDG_RUNTIME_DIR="$work"

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
cli_time() {
  local start end
  start=$(date +%s.%N)
  "$build/wcluster" -C "$work" --method "$method" -q "$@" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

echo "$count copies of a $cells-cell wirecenter, $method method; window on $platform"
printf '%-12s %10s %10s %8s\n' "" "window s" "cli s" "ratio"
for plot in "" "--plot"; do
  gui_runs=() cli_runs=()
  for _ in $(seq 1 "$repeat"); do
    gui_runs+=("$(QT_QPA_PLATFORM=$platform "$gui" "$work" --method "$method" $plot 2> /dev/null)")
    cli_runs+=("$(cli_time $plot)")
  done
  g="$(printf '%s\n' "${gui_runs[@]}" | median)"
  c="$(printf '%s\n' "${cli_runs[@]}" | median)"
  printf '%-12s %10.2f %10.2f %8.2f\n' "${plot:-no plot}" "$g" "$c" "$(awk -v g="$g" -v c="$c" 'BEGIN { print g / c }')"
done
