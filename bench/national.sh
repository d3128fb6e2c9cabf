#!/usr/bin/env bash
# National study: one batch run over a generated national mix of wirecenters, the way a
# planner runs a whole country from one folder.
#
#   bench/national.sh [BUILD_DIR]                    (default: build)
#   COUNTS="2000 20000" SEED=1 OPTIONS="" FSYNC=1 STRACE=0 bench/national.sh build
#
# The mix: 55 % rural wirecenters of 40-1500 populated cells, 30 % suburban of 150-2600,
# 15 % urban of 400-4500, sizes log-uniform within each range, drawn from SEED. The
# wirecenters are generated once, in parallel, into a pool in WCLUSTER_NATIONAL_CACHE
# (default ${XDG_CACHE_HOME:-$HOME/.cache}/wcluster-national) and reused; the mix of a
# smaller count is the beginning of a larger one. Each count runs in a fresh folder holding
# only its own location files (linked from the pool) and an infiles.lst naming them all,
# with divisive and AutoSelect, `wcluster --jobs 0 -q OPTIONS`, under /usr/bin/time -v. The
# default time budget stays: AutoSelect runs the full optimisation only up to 1000 cells,
# where it ends long before 2.5 minutes, so the budget never decides a result here.
#
# Prints per count: wall, CPU (user + system), kernel (system) time, CPU per wirecenter and
# the peak resident memory; then the ratio of CPU per wirecenter of the last count to the
# first. FSYNC=1 (the default) runs the first count FSYNC_REPEAT (3) more times each way,
# ordinarily and with fsync made a no-op through a preloaded library, and prints the
# syncs' share of the wall, CPU and kernel time from the medians. A preloaded library
# reaches only a program that the dynamic loader starts, so where wcluster is linked
# statically both sides of that comparison run bench/wcluster-dynamic, the same program
# linked with the shared libraries. STRACE=1 adds a
# `strace -c -w -f` summary (calls and time per system call: read, getdents64, fsync...) of
# a run of STRACE_COUNT (default 500) wirecenters.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
wcluster="$build/wcluster"
generator="${GENERATOR:-$build/tools/wcluster-gen}"
read -r -a counts <<<"${COUNTS:-2000 20000}"
seed="${SEED:-1}"
read -r -a options <<<"${OPTIONS:-}"
cache="${WCLUSTER_NATIONAL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/wcluster-national}"
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 2; }
[ -x "$wcluster" ] && [ -x "$generator" ] || { echo "national: no wcluster or wcluster-gen in $build" >&2; exit 2; }

max=0
for n in "${counts[@]}"; do [ "$n" -gt "$max" ] && max="$n"; done
strace_count="${STRACE_COUNT:-500}"
[ "${STRACE:-0}" = 1 ] && [ "$strace_count" -gt "$max" ] && max="$strace_count"

# The pool: plan line i is wirecenter i, so a pool of any size begins with the same mix.
pool="$cache/pool-$seed"
mkdir -p "$pool"
exec 9>"$pool/lock"
flock 9
have="$(cat "$pool/complete" 2>/dev/null || echo 0)"
if [ "$have" -lt "$max" ]; then
  echo "national: generating wirecenters $((have + 1)) to $max into $pool" >&2
  awk -v n="$max" -v seed="$seed" 'BEGIN {
    srand(seed)
    for (i = 1; i <= n; i++) {
      r = rand(); u = rand()
      if (r < 0.55) { shape = "rural"; lo = 40; hi = 1500 }
      else if (r < 0.85) { shape = "suburban"; lo = 150; hi = 2600 }
      else { shape = "urban"; lo = 400; hi = 4500 }
      cells = int(lo * exp(u * log(hi / lo)) + 0.5)
      printf "--shape %s --seed %d --cells %d --code NM%06d\n", shape, i, cells, i
    }
  }' >"$pool/plan.txt"
  tail -n +"$((have + 1))" "$pool/plan.txt" | xargs -P "$(nproc)" -L 1 "$generator" -C "$pool" >/dev/null
  echo "$max" >"$pool/complete"
fi
flock -u 9

work="$(mktemp -d "$cache/run.XXXXXX")"
trap 'rm -rf "$work"' EXIT
preload="$work/nofsync.so"

# folder N: a fresh folder with the first N wirecenters of the pool and their list.
folder() {
  local n="$1" dir="$work/run-$1"
  rm -rf "$dir"
  mkdir "$dir"
  awk -v n="$n" 'NR <= n { print $NF ".in" }' "$pool/plan.txt" >"$dir/infiles.lst"
  (cd "$pool" && xargs -a "$dir/infiles.lst" cp -l -t "$dir")
  echo "$dir"
}

# measure N [ENV...]: one timed run; sets wall, cpu, sys, rss_kb.
measure() {
  local n="$1" dir
  shift
  dir="$(folder "$n")"
  sync
  env "$@" /usr/bin/time -v -o "$work/time.txt" "${program:-$wcluster}" -C "$dir" -q --jobs 0 "${options[@]}"
  wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')"
  cpu="$(awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { s += $2 } END { print s }' "$work/time.txt")"
  sys="$(awk -F': ' '/System time \(seconds\)/ { print $2 }' "$work/time.txt")"
  rss_kb="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")"
  local written
  written="$(find "$dir" -name '*.clu' | wc -l)"
  [ "$written" -eq "$n" ] || { echo "national: $written cluster files for $n wirecenters" >&2; exit 1; }
  rm -rf "$dir"
}

echo "national mix: seed $seed, options: --jobs 0 -q ${options[*]:-(divisive, AutoSelect)}, $(nproc) processors, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%8s %9s %9s %10s %14s %14s\n' count "wall s" "CPU s" "kernel s" "CPU ms per wc" "peak RSS MiB"
first=""
for n in "${counts[@]}"; do
  measure "$n"
  per="$(awk -v c="$cpu" -v n="$n" 'BEGIN { printf "%.2f", c * 1000 / n }')"
  awk -v n="$n" -v w="$wall" -v c="$cpu" -v s="$sys" -v p="$per" -v kb="$rss_kb" \
    'BEGIN { printf "%8d %9.2f %9.2f %10.2f %14.2f %14.1f\n", n, w, c, s, p, kb / 1024 }'
  [ -n "$first" ] || { first="$per"; first_n="$n"; first_wall="$wall"; first_cpu="$cpu"; first_sys="$sys"; }
  last="$per"; last_n="$n"
done
if [ "${#counts[@]}" -gt 1 ]; then
  awk -v a="$first" -v b="$last" -v na="$first_n" -v nb="$last_n" \
    'BEGIN { printf "CPU per wirecenter at %d / at %d: %.2f\n", nb, na, b / a }'
fi

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

if [ "${FSYNC:-1}" = 1 ]; then
  # The syncs' share: runs of the first count with fsync and fdatasync answering at once,
  # alternating with ordinary runs, so that a change in the machine's other load falls on
  # both; the medians count.
  printf 'int fsync(int fd) { (void)fd; return 0; }\nint fdatasync(int fd) { (void)fd; return 0; }\n' >"$work/nofsync.c"
  cc -shared -fPIC -O2 -o "$preload" "$work/nofsync.c"
  shared="$wcluster"
  if ! readelf -l "$wcluster" 2>/dev/null | grep -q INTERP; then
    shared="$build/bench/wcluster-dynamic"
    [ -x "$shared" ] || { echo "national: $wcluster is static and $shared is missing" >&2; exit 2; }
  fi
  program="$shared"
  walls=(); cpus=(); syss=(); nwalls=(); ncpus=(); nsyss=()
  for r in $(seq 1 "${FSYNC_REPEAT:-3}"); do
    measure "$first_n"
    walls+=("$wall"); cpus+=("$cpu"); syss+=("$sys")
    measure "$first_n" LD_PRELOAD="$preload"
    nwalls+=("$wall"); ncpus+=("$cpu"); nsyss+=("$sys")
  done
  awk -v n="$first_n" -v r="${FSYNC_REPEAT:-3}" -v w0="$(median "${walls[@]}")" -v c0="$(median "${cpus[@]}")" \
    -v s0="$(median "${syss[@]}")" -v w="$(median "${nwalls[@]}")" -v c="$(median "${ncpus[@]}")" \
    -v s="$(median "${nsyss[@]}")" -v prog="$(basename "$shared")" 'BEGIN {
    printf "fsync share at %d (median of %d runs each, with fsync and with fsync a no-op, %s):\n", n, r, prog
    printf "  wall %.2f -> %.2f s (%.0f %%), CPU %.2f -> %.2f s (%.0f %%), kernel %.2f -> %.2f s (%.0f %%)\n",
      w0, w, 100 * (w0 - w) / w0, c0, c, 100 * (c0 - c) / c0, s0, s, 100 * (s0 - s) / s0
  }'
fi

if [ "${STRACE:-0}" = 1 ]; then
  command -v strace >/dev/null || { echo "national: STRACE=1 needs strace" >&2; exit 2; }
  dir="$(folder "$strace_count")"
  # -w: the time inside each call as the caller waits for it, summed over the threads.
  start="$(date +%s.%N)"
  strace -c -w -f -o "$work/strace.txt" "$wcluster" -C "$dir" -q --jobs 0 "${options[@]}"
  traced="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')"
  echo "strace -c -w -f of $strace_count wirecenters, $traced s wall traced (seconds in each call as its thread waits, summed over the threads):"
  awk 'NR <= 2 || /fsync|fdatasync|getdents64|openat|read$|write$|rename|newfstatat|total/' "$work/strace.txt"
  echo
  rm -rf "$dir"
fi
