#!/usr/bin/env bash
# The shipped scheduler recipes used for real: GNU parallel runs 4 shards of a list at once
# on this machine (through its --sshlogin ":"), and the union of their cluster files must
# equal a sequential run's byte for byte, the two time lines aside; run again, nothing is
# redone. A list grown by six lines, a changed number of shards and a failed shard run
# again with -r each end with every cluster file there, each computed once. The Slurm
# array script is run as Slurm would run its tasks (the array variables set by hand):
# the whole array, and tasks picked out of an array of other shape.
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
  rm -rf "$out"
  mkdir "$out"
  for f in "$folder"/*.clu; do
    sed -E 's/^(Run-time in Minutes: |Minutes spent optimizing: ).*/\1#/' "$f" >"$out/$(basename "$f")"
  done
}

copy_inputs "$work/sequential"
"$wcluster" -C "$work/sequential" -q "${options[@]}"
masked "$work/sequential" "$work/expected"
[ "$(ls "$work/expected" | wc -l)" -eq 22 ] || fail "the sequential run wrote $(ls "$work/expected" | wc -l) cluster files"

# The wirecenters whose run the shard logs of one joblog show, sorted.
ran() {
  cat "$work/logs/shard-"*"-of-$1" 2>/dev/null | sed -n 's/^Wirecenter: //p' | sort | tr '\n' ' '
}
joblog_of() { ls "$work/logs/joblog-$1-"* 2>/dev/null | grep -v "$2" | head -n 1; }
run_parallel() {
  WCLUSTER="$wcluster" "$contrib/parallel/wcluster-parallel.sh" -l "$work/logs" "$@"
}
list_sum() { (printf '%s\n' "$1"; cat "$1/infiles.lst") | sha256sum | cut -c1-12; }

# GNU parallel: 4 shards at once in one shared folder.
copy_inputs "$work/parallel"
run_parallel -n 4 -S 4/: "$work/parallel" -- "${options[@]}" >"$work/status.txt" ||
  fail "wcluster-parallel.sh exited $?"
grep -q "22 done, 0 failed, 0 missing" "$work/status.txt" || fail "the recipe did not end with the study's status: $(cat "$work/status.txt")"
masked "$work/parallel" "$work/parallel-masked"
diff -r "$work/expected" "$work/parallel-masked" >/dev/null || fail "the shards' cluster files differ from the sequential run's"
sum="$(list_sum "$work/parallel")"
joblog="$work/logs/joblog-4-$sum"
[ "$(tail -n +2 "$joblog" | wc -l)" -eq 4 ] || fail "the joblog does not have 4 shards"
tail -n +2 "$joblog" | awk -F'\t' '$7 != 0 { exit 1 }' || fail "a shard failed: $(cat "$joblog")"
# Each shard ran exactly its own list lines: position K modulo 4.
for k in 1 2 3 4; do
  expected_codes="$(for i in $(seq 1 22); do if [ $((i % 4)) -eq $((k % 4)) ]; then printf 'PAR%05d\n' "$i"; fi; done)"
  got_codes="$(sed -n 's/^Wirecenter: //p' "$work/logs/shard-$k-of-4-$sum")"
  [ "$got_codes" = "$expected_codes" ] || fail "shard $k ran: $got_codes"
  [ "$(tail -n 1 "$work/logs/shard-$k-of-4-$sum")" = "Done!" ] || fail "shard $k did not end with Done!"
done
[ ! -e "$work/parallel/tmp.lst" ] || fail "a shard left tmp.lst"

# Resumed with the same joblog: every shard is done, none runs again, no file changes.
cp -a "$work/parallel" "$work/parallel-before"
run_parallel -n 4 -S 4/: "$work/parallel" -- "${options[@]}" >/dev/null || fail "the resumed run exited $?"
[ "$(tail -n +2 "$joblog" | wc -l)" -eq 4 ] || fail "the resumed run ran shards again"
diff -r "$work/parallel-before" "$work/parallel" >/dev/null || fail "the resumed run changed files"

# Six lines added to the finished study's list: the same command processes exactly those.
for i in $(seq 23 28); do
  code="$(printf 'PAR%05d' "$i")"
  "$generator" -C "$work/parallel" --shape "${shapes[$((i % 3))]}" --seed "$i" \
    --cells $((40 + (i * 131) % 900)) --code "$code" >/dev/null
  printf '%s.in\r\n' "$code" >>"$work/parallel/infiles.lst"
done
run_parallel -n 4 -S 4/: "$work/parallel" -- "${options[@]}" >/dev/null || fail "the run of the grown list exited $?"
sum="$(list_sum "$work/parallel")"
[ "$(ran "4-$sum")" = "PAR00023 PAR00024 PAR00025 PAR00026 PAR00027 PAR00028 " ] ||
  fail "the grown list ran: $(ran "4-$sum")"
[ "$(ls "$work/parallel"/*.clu | wc -l)" -eq 28 ] || fail "the grown list has $(ls "$work/parallel"/*.clu | wc -l) of 28 cluster files"
"$wcluster" -C "$work/parallel" status >/dev/null || fail "status after the grown list: $("$wcluster" -C "$work/parallel" status)"

# Another number of shards after two files are lost: a joblog of its own, and exactly
# the two lost wirecenters are computed again.
rm "$work/parallel/PAR00005.clu" "$work/parallel/PAR00026.clu"
run_parallel -n 3 -S 3/: "$work/parallel" -- "${options[@]}" >/dev/null || fail "the run with 3 shards exited $?"
[ "$(tail -n +2 "$work/logs/joblog-3-$sum" | wc -l)" -eq 3 ] || fail "the run with 3 shards did not run 3 shards"
[ "$(ran "3-$sum")" = "PAR00005 PAR00026 " ] || fail "the run with 3 shards ran: $(ran "3-$sum")"
masked "$work/parallel" "$work/parallel-masked"
for f in "$work/expected"/*.clu; do
  cmp -s "$f" "$work/parallel-masked/$(basename "$f")" || fail "$(basename "$f") differs from the sequential run's"
done

# A failed shard: one wirecenter's location file is unreadable. The run exits non-zero
# and status names it; once it is readable, a plain rerun leaves the failed shard alone
# (and still exits non-zero), and -r redoes it.
copy_inputs "$work/failing"
mv "$work/failing/PAR00007.in" "$work/PAR00007.in.saved"
if run_parallel -n 4 -S 4/: "$work/failing" -- "${options[@]}" >"$work/status.txt" 2>"$work/err.txt"; then
  fail "a run with a failing wirecenter exited 0"
fi
grep -q "21 done, 1 failed, 0 missing" "$work/status.txt" || fail "status after the failure: $(cat "$work/status.txt")"
grep -q "PAR00007" "$work/status.txt" || fail "status does not name the failed wirecenter"
sum="$(list_sum "$work/failing")"
mv "$work/PAR00007.in.saved" "$work/failing/PAR00007.in"
if run_parallel -n 4 -S 4/: "$work/failing" -- "${options[@]}" >/dev/null 2>&1; then
  fail "a rerun without -r exited 0 with a wirecenter still failed"
fi
[ "$(tail -n +2 "$work/logs/joblog-4-$sum" | wc -l)" -eq 4 ] || fail "the rerun without -r ran shards again"
cp -a "$work/logs" "$work/logs-before"
run_parallel -n 4 -S 4/: -r --retries 2 "$work/failing" -- "${options[@]}" >/dev/null || fail "the rerun with -r exited $?"
# Shard 3 alone ran again, and of its wirecenters only the one that had failed.
[ "$(sed -n 's/^Wirecenter: //p' "$work/logs/shard-3-of-4-$sum")" = "PAR00007" ] ||
  fail "the rerun with -r ran: $(cat "$work/logs/shard-3-of-4-$sum")"
for k in 1 2 4; do
  cmp -s "$work/logs-before/shard-$k-of-4-$sum" "$work/logs/shard-$k-of-4-$sum" || fail "-r ran shard $k again"
done
masked "$work/failing" "$work/failing-masked"
diff -r "$work/expected" "$work/failing-masked" >/dev/null || fail "after -r the cluster files differ from the sequential run's"

# The Slurm array script, its 4 tasks at once as Slurm would start them.
copy_inputs "$work/slurm"
mkdir "$work/slurm-logs"
slurm_task() {
  SLURM_ARRAY_TASK_ID="$1" SLURM_ARRAY_TASK_COUNT="$2" SLURM_ARRAY_TASK_MIN="$3" \
    SLURM_ARRAY_TASK_MAX="$4" SLURM_CPUS_PER_TASK=2 WCLUSTER="$wcluster" \
    bash "$contrib/slurm/wcluster-array.sbatch" "${@:5}"
}
pids=()
for task in 1 2 3 4; do
  slurm_task "$task" 4 1 4 "$work/slurm" "${options[@]}" \
    >"$work/slurm-logs/$task.out" 2>"$work/slurm-logs/$task.err" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "a Slurm task failed: $(cat "$work"/slurm-logs/*.err)"; done
masked "$work/slurm" "$work/slurm-masked"
diff -r "$work/expected" "$work/slurm-masked" >/dev/null || fail "the Slurm tasks' cluster files differ from the sequential run's"
# Each task ends with the study's status, as far as the tasks had got.
for task in 1 2 3 4; do
  grep -A1 "the study after shard $task/4:" "$work/slurm-logs/$task.err" | grep -q "^22 wirecenters in infiles.lst: " ||
    fail "task $task does not end with the study's status: $(cat "$work/slurm-logs/$task.err")"
done

# Tasks picked out of other arrays run the shard of their number given --shards:
# --array=2,4 (count 2, from 2 to 4) runs shards 2 and 4 of 4, --array=3 shard 3 of 4.
rm "$work/slurm/"*.clu
slurm_task 4 2 2 4 --shards 4 "$work/slurm" "${options[@]}" >"$work/slurm-logs/a.out" 2>/dev/null ||
  fail "task 4 of --array=2,4 failed"
WCLUSTER_SHARDS=4 slurm_task 3 1 3 3 "$work/slurm" "${options[@]}" >"$work/slurm-logs/b.out" 2>/dev/null ||
  fail "task 3 of --array=3 failed"
[ "$(sed -n 's/^Wirecenter: //p' "$work/slurm-logs/a.out" | tr '\n' ' ')" = "PAR00004 PAR00008 PAR00012 PAR00016 PAR00020 " ] ||
  fail "task 4 of --array=2,4 ran: $(cat "$work/slurm-logs/a.out")"
[ "$(sed -n 's/^Wirecenter: //p' "$work/slurm-logs/b.out" | tr '\n' ' ')" = "PAR00003 PAR00007 PAR00011 PAR00015 PAR00019 " ] ||
  fail "task 3 of --array=3 ran: $(cat "$work/slurm-logs/b.out")"
# Without --shards, only a whole array 1-N says what N is; any other array is refused,
# never cut into the wrong shards.
for shape in "3 1 3 3" "4 2 2 4" "3 4 1 7"; do
  # shellcheck disable=SC2086
  if slurm_task $shape "$work/slurm" "${options[@]}" >/dev/null 2>&1; then
    fail "the Slurm script without --shards accepted task/count/min/max $shape"
  fi
done
if slurm_task 5 4 1 4 --shards 4 "$work/slurm" >/dev/null 2>&1; then
  fail "the Slurm script accepted task 5 of 4 shards"
fi

echo "GNU parallel (grown list, changed N, failed shard with -r) and the Slurm array script match the sequential run"
