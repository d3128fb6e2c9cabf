#!/bin/bash
# wcluster over a Slurm job array: task K runs shard K/N of the study folder's
# infiles.lst, so the tasks 1..N together process every wirecenter once, each on the
# cores Slurm gives it.
#
#   cd /shared/study && mkdir -p logs
#   sbatch --array=1-200 /usr/share/wcluster/contrib/slurm/wcluster-array.sbatch \
#          --shards 200 /shared/study --opt-passes 400
#
# Arguments: --shards N (or WCLUSTER_SHARDS=N), the study folder (seen at the same path by
# every node), then any wcluster options (settings, --method, --opt-passes N ...).
# N is the number of shards the list is cut into, fixed for the study. Task K always runs
# shard K/N whatever else is in the array, so --array=3 reruns shard 3 alone,
# --array=2,4 shards 2 and 4, --array=1-200%20 every shard, 20 at a time. Without
# --shards, N is the array's size, which is right only for a whole array 1-N: any other
# array is refused rather than cut into the wrong shards.
# Each task adds --shard K/N, --jobs <its CPUs>, --keep-going and --skip-existing: a failed
# wirecenter does not stop its shard, and submitting any task again (or after --requeue,
# a timeout or a pre-emption) redoes only the wirecenters whose cluster file is missing.
# Cluster files are renamed into place only when complete, so a task killed half-way
# leaves no half-written one. With --opt-passes, a redone wirecenter gets the same file
# on any node.
# Per-task logs: logs/wcluster-<job>_<task>.out (log lines, "Done!") and .err (errors, the
# summary of failures and, at the end, "wcluster status" of the whole study), beside each
# wirecenter's own CODE.log in the study folder.
# Set WCLUSTER to the binary's path when it is not on PATH on the nodes.
#
#SBATCH --job-name=wcluster
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=200M
#SBATCH --time=24:00:00
#SBATCH --output=logs/wcluster-%A_%a.out
#SBATCH --error=logs/wcluster-%A_%a.err
set -euo pipefail

usage="usage: sbatch --array=1-N wcluster-array.sbatch [--shards N] FOLDER [wcluster options]"
fail() {
  echo "wcluster-array: $*" >&2
  exit 2
}

shards="${WCLUSTER_SHARDS:-}"
if [ "${1:-}" = "--shards" ]; then
  [ $# -ge 2 ] || fail "$usage"
  shards="$2"
  shift 2
elif [[ "${1:-}" == --shards=* ]]; then
  shards="${1#--shards=}"
  shift
fi
[ $# -ge 1 ] || fail "$usage"
folder="$1"
shift

task="${SLURM_ARRAY_TASK_ID:-}"
[ -n "$task" ] || fail "not in a job array: $usage"
if [ -z "$shards" ]; then
  # Without --shards the array itself must be 1-N: its size is then N.
  count="${SLURM_ARRAY_TASK_COUNT:-}"
  if [ "${SLURM_ARRAY_TASK_MIN:-}" != 1 ] || [ "${SLURM_ARRAY_TASK_MAX:-}" != "$count" ]; then
    fail "task $task of an array other than 1-N: give the study's number of shards, e.g. --shards 200"
  fi
  shards="$count"
fi
[[ "$shards" =~ ^[1-9][0-9]*$ ]] || fail "--shards takes a whole number of at least 1, not '$shards'"
if ! [[ "$task" =~ ^[0-9]+$ ]] || [ "$task" -lt 1 ] || [ "$task" -gt "$shards" ]; then
  fail "task $task is not a shard of 1-$shards: the array's task numbers are the shards"
fi

wcluster="${WCLUSTER:-wcluster}"
echo "wcluster-array: shard $task/$shards of $folder on $(hostname)" >&2
status=0
"$wcluster" -C "$folder" --shard "$task/$shards" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --keep-going --skip-existing "$@" || status=$?
# The state of the whole study, which the other tasks may still be filling in: for the
# operator to read, not part of this task's status.
echo "wcluster-array: the study after shard $task/$shards:" >&2
"$wcluster" status -C "$folder" >&2 || true
exit "$status"
