#!/usr/bin/env bash
# Whole runs side by side: `wcluster -f CODE` of one generated wirecenter with a base
# revision's build and with this build, timed in one hyperfine run each, so that the
# machine's other load falls on both alike.
#
#   bench/whole_run_compare.sh [BASE_REV [BUILD_DIR]]    (defaults: bafb495601b6..., build)
#   RUNS=30 CELLS="1000 3000" SHAPES="rural urban" bench/whole_run_compare.sh
#
# For each shape and size: divisive with AutoSelect, and agglomerative (AutoSelect), each a
# fresh process reading the location file and writing the cluster file, as a planner's
# single run does. The base is built by bench/baseline.sh. Prints the median wall time and
# the mean CPU time of both, and how many times faster this build is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
base_rev="${1:-bafb495601b69fc9db5c86b5c02d33c04e0c9b13}"
new_build="$(cd "${2:-$root/build}" && pwd)"
runs="${RUNS:-20}"
read -r -a cells_list <<<"${CELLS:-1000 3000}"
read -r -a shapes <<<"${SHAPES:-rural urban}"
command -v hyperfine >/dev/null || { echo "needs hyperfine (Debian package hyperfine)" >&2; exit 2; }
base_build="$("$root/bench/baseline.sh" "$base_rev")"
base="$base_build/wcluster"
new="$new_build/wcluster"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "whole runs: base ${base_rev:0:12} against $new_build, $runs runs each, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %6s %-14s %9s %9s %8s %9s %9s %8s\n' shape cells method "before" "after" faster "CPU bef." "CPU aft." faster
echo "  (wall: the median in ms; CPU: the mean of user + system in ms)"
for shape in "${shapes[@]}"; do
  for cells in "${cells_list[@]}"; do
    code="$(printf '%.3s%05d' "${shape^^}" "$cells")"
    "$base_build/tools/wcluster-gen" -C "$work" --shape "$shape" --seed "$cells" --cells "$cells" --code "$code" >/dev/null
    for method in divisive agglomerative; do
      hyperfine -N --style none --warmup 3 --runs "$runs" --export-json "$work/h.json" \
        -n before "$base -C $work -q -f $code --method $method" \
        -n after "$new -C $work -q -f $code --method $method" >/dev/null 2>"$work/h.err" ||
        { cat "$work/h.err" >&2; exit 1; }
      # The median wall time and the mean CPU time (user + system) of both, from the JSON.
      read -r bw bu bs aw au as <<<"$(tr -d ' \n' <"$work/h.json" |
        grep -o '"\(median\|user\|system\)":[0-9.e-]*' | cut -d: -f2 | tr '\n' ' ')"
      awk -v s="$shape" -v c="$cells" -v m="$method" -v bw="$bw" -v bc="$(awk "BEGIN { print $bu + $bs }")" \
        -v aw="$aw" -v ac="$(awk "BEGIN { print $au + $as }")" 'BEGIN {
        printf "%-9s %6d %-14s %9.1f %9.1f %7.2fx %9.1f %9.1f %7.2fx\n", s, c, m, bw * 1000, aw * 1000, bw / aw,
          bc * 1000, ac * 1000, bc / ac
      }'
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
