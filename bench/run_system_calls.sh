#!/usr/bin/env bash
# The system calls of one planner's run: `wcluster -q -f CODE --method divisive` of a
# generated wirecenter, in a folder that holds only its location file, under strace. Prints
# each call the run makes after the process has started (the first getcwd on), counted by
# name, and their total; the memory calls of the allocator are left out.
#
#   bench/run_system_calls.sh [BUILD_DIR]                 (default build)
#   CELLS=3000 SHAPES="rural urban" bench/run_system_calls.sh
#   SHOW=1 bench/run_system_calls.sh                      (each call as strace shows it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cells="${CELLS:-3000}"
read -r -a shapes <<<"${SHAPES:-rural urban}"
command -v strace >/dev/null || { echo "needs strace (Debian package strace)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for shape in "${shapes[@]}"; do
  code="$(echo "${shape:0:3}" | tr a-z A-Z)$(printf '%05d' "$cells")"
  folder="$work/$shape"
  mkdir -p "$folder"
  "$build/tools/wcluster-gen" --shape "$shape" --seed "$cells" --cells "$cells" \
    --code "$code" -C "$folder" >/dev/null
  (cd "$folder" && strace -o "$work/$shape.trace" "$build/wcluster" -q -f "$code" --method divisive)
  calls="$(awk '/^getcwd/{f=1} f' "$work/$shape.trace" |
    grep -vE '^(mmap|munmap|mprotect|brk|madvise|futex|exit_group|\+\+\+)')"
  echo "$shape $cells ($code): $(echo "$calls" | wc -l) calls"
  echo "$calls" | sed -E 's/\(.*//' | sort | uniq -c | sort -rn | awk '{printf "  %-16s %s\n", $2, $1}'
  if [ "${SHOW:-0}" = "1" ]; then echo "$calls" | cut -c1-150 | sed 's/^/    /'; fi
done
