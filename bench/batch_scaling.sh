#!/usr/bin/env bash
# Batch scaling: the wall time of one list of generated wirecenters run with --jobs 1, 2, 4
# and one per core, with the speed-up and parallel efficiency against one job, and the
# peak memory (maximum resident set, from /usr/bin/time -v) of the process and per job.
# Every run's cluster files are checked against the one-job run's (time lines masked).
#
#   bench/batch_scaling.sh [BUILD_DIR]        (default: build)
#   COUNT=150 REPEAT=3 JOBS="1 2 4 15" OPTIONS="--optimization full" bench/batch_scaling.sh
#
# COUNT wirecenters (at least 16) of the three shapes, 1000 to 3000 populated cells each;
# each configuration runs REPEAT times and its median wall time counts. "CPU s" is the
# median user and system time: when it stays level while the wall time stops falling, the
# cores were busy with other work, not the run contending with itself. Figures are only
# as good as the machine is quiet: other work on its cores lowers the efficiency.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
wcluster="$build/wcluster"
generator="$build/tools/wcluster-gen"
count="${COUNT:-150}"
repeat="${REPEAT:-3}"
cores="$(nproc)"
jobs_list="${JOBS:-1 2 4 $cores}"
read -r -a options <<<"${OPTIONS:---optimization full}"
[ "$count" -ge 16 ] || { echo "COUNT must be at least 16" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/inputs"
shapes=(rural suburban urban)
: >"$work/inputs/infiles.lst"
for i in $(seq 1 "$count"); do
  code="$(printf 'SCL%05d' "$i")"
  "$generator" -C "$work/inputs" --shape "${shapes[$((i % 3))]}" --seed "$i" \
    --cells $((1000 + (i * 389) % 2001)) --code "$code" >/dev/null
  echo "$code.in" >>"$work/inputs/infiles.lst"
done

masked() {
  local f
  for f in "$1"/*.clu; do
    sed -E 's/^(Run-time in Minutes: |Minutes spent optimizing: ).*/\1#/' "$f"
  done
}

echo "batch scaling: $count wirecenters, options: ${options[*]}, $cores cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%6s %10s %9s %11s %8s %14s %13s\n' jobs "wall s" speed-up efficiency "CPU s" "peak RSS MiB" "MiB per job"
base=""
for jobs in $jobs_list; do
  walls=()
  cpus=()
  rss=0
  for r in $(seq 1 "$repeat"); do
    run="$work/run-$jobs-$r"
    mkdir "$run" && cp "$work/inputs/"* "$run/"
    /usr/bin/time -v -o "$work/time.txt" "$wcluster" -C "$run" -q --jobs "$jobs" "${options[@]}"
    wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt" |
      awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')"
    kb="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")"
    cpu="$(awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { s += $2 } END { print s }' "$work/time.txt")"
    walls+=("$wall")
    cpus+=("$cpu")
    [ "$kb" -gt "$rss" ] && rss="$kb"
    if [ ! -f "$work/reference.txt" ]; then
      masked "$run" >"$work/reference.txt"
    elif ! masked "$run" | cmp -s - "$work/reference.txt"; then
      echo "batch scaling: --jobs $jobs gave other cluster files than --jobs 1" >&2
      exit 1
    fi
    rm -rf "$run"
  done
  median="$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
  cpu="$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
  [ -n "$base" ] || base="$median"
  awk -v j="$jobs" -v w="$median" -v b="$base" -v c="$cpu" -v kb="$rss" 'BEGIN {
    s = b / w
    printf "%6d %10.2f %9.2f %11.2f %8.2f %14.1f %13.1f\n", j, w, s, s / j, c, kb / 1024, kb / 1024 / j
  }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
