#!/usr/bin/env bash
# The shipped scheduler recipes used for real: GNU parallel runs 4 shards of a list at once
# on this machine (through its --sshlogin ":"), and the union of their cluster files must
# equal a sequential run's byte for byte, the two time lines aside; run again with the
# same joblog, nothing is redone. The Slurm array script is run as Slurm would run its 4
# tasks (the array variables set by hand) and must give the same.
# Arguments: the wcluster binary, the wcluster-gen binary, the contrib folder.
# Exit 77 (skipped) when GNU parallel is not installed.
set -euo pipefail
wcluster="$1"
generator="$2"
contrib="$3"

if ! command -v parallel >/dev/null 2>&1; then
  echo "GNU parallel is not installed (scripts/install-deps installs it); skipped"
  exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# 22 wirecenters of all three shapes and varied sizes, two in the old block format.
mkdir "$work/inputs"
shapes=(rural suburban urban)
: >"$work/inputs/infiles.lst"
for i in $(seq 1 22); do
  code="$(printf 'PAR%05d' "$i")"
  old=()
  if [ $((i % 9)) -eq 0 ]; then old=(--old-format); fi
  "$generator" -C "$work/inputs" --shape "${shapes[$((i % 3))]}" --seed "$i" \
    --cells $((40 + (i * 131) % 900)) --code "$code" "${old[@]}" >/dev/null
  printf '%s.in\r\n' "$code" >>"$work/inputs/infiles.lst"
done
options=(--optimization full --opt-passes 40)

copy_inputs() { mkdir "$1" && cp "$work/inputs/"* "$1/"; }
# The cluster files of a folder with the time values masked, one listing per file.
masked() {
  local folder="$1" out="$2" f
  mkdir "$out"
  for f in "$folder"/*.clu; do
    sed -E 's/^(Run-time in Minutes: |Minutes spent optimizing: ).*/\1#/' "$f" >"$out/$(basename "$f")"
  done
}

copy_inputs "$work/sequential"
"$wcluster" -C "$work/sequential" -q "${options[@]}"
masked "$work/sequential" "$work/expected"
[ "$(ls "$work/expected" | wc -l)" -eq 22 ] || fail "the sequential run wrote $(ls "$work/expected" | wc -l) cluster files"

# GNU parallel: 4 shards at once in one shared folder.
copy_inputs "$work/parallel"
WCLUSTER="$wcluster" "$contrib/parallel/wcluster-parallel.sh" -n 4 -S 4/: -l "$work/logs" \
  "$work/parallel" -- "${options[@]}" || fail "wcluster-parallel.sh exited $?"
masked "$work/parallel" "$work/parallel-masked"
diff -r "$work/expected" "$work/parallel-masked" >/dev/null || fail "the shards' cluster files differ from the sequential run's"
[ "$(tail -n +2 "$work/logs/joblog" | wc -l)" -eq 4 ] || fail "the joblog does not have 4 shards"
tail -n +2 "$work/logs/joblog" | awk -F'\t' '$7 != 0 { exit 1 }' || fail "a shard failed: $(cat "$work/logs/joblog")"
# Each shard ran exactly its own list lines: position K modulo 4.
for k in 1 2 3 4; do
  expected_codes="$(for i in $(seq 1 22); do if [ $((i % 4)) -eq $((k % 4)) ]; then printf 'PAR%05d\n' "$i"; fi; done)"
  got_codes="$(sed -n 's/^Wirecenter: //p' "$work/logs/shard-$k-of-4")"
  [ "$got_codes" = "$expected_codes" ] || fail "shard $k ran: $got_codes"
  [ "$(tail -n 1 "$work/logs/shard-$k-of-4")" = "Done!" ] || fail "shard $k did not end with Done!"
done
[ ! -e "$work/parallel/tmp.lst" ] || fail "a shard left tmp.lst"

# Resumed with the same joblog: every shard is done, none runs again, no file changes.
cp -a "$work/parallel" "$work/parallel-before"
WCLUSTER="$wcluster" "$contrib/parallel/wcluster-parallel.sh" -n 4 -S 4/: -l "$work/logs" \
  "$work/parallel" -- "${options[@]}" || fail "the resumed run exited $?"
[ "$(tail -n +2 "$work/logs/joblog" | wc -l)" -eq 4 ] || fail "the resumed run ran shards again"
diff -r "$work/parallel-before" "$work/parallel" >/dev/null || fail "the resumed run changed files"

# The Slurm array script, its 4 tasks at once as Slurm would start them.
copy_inputs "$work/slurm"
mkdir "$work/slurm-logs"
pids=()
for task in 1 2 3 4; do
  SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_COUNT=4 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=4 \
    SLURM_CPUS_PER_TASK=2 WCLUSTER="$wcluster" \
    bash "$contrib/slurm/wcluster-array.sbatch" "$work/slurm" "${options[@]}" \
    >"$work/slurm-logs/$task.out" 2>"$work/slurm-logs/$task.err" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "a Slurm task failed: $(cat "$work"/slurm-logs/*.err)"; done
masked "$work/slurm" "$work/slurm-masked"
diff -r "$work/expected" "$work/slurm-masked" >/dev/null || fail "the Slurm tasks' cluster files differ from the sequential run's"
# An array with gaps cannot be cut into shards 1..N.
if SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_COUNT=4 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=7 \
  WCLUSTER="$wcluster" bash "$contrib/slurm/wcluster-array.sbatch" "$work/slurm" 2>/dev/null; then
  fail "the Slurm script accepted an array with gaps"
fi

echo "GNU parallel (4 shards) and the Slurm array script (4 tasks) match the sequential run"
