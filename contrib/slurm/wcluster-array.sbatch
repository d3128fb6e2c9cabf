#!/bin/bash
# wcluster over a Slurm job array: task K of an array of N runs shard K/N of the study
# folder's infiles.lst, so the N tasks together process every wirecenter once, each on
# the cores Slurm gives it.
#
#   cd /shared/study && mkdir -p logs
#   sbatch --array=1-200 /usr/share/wcluster/contrib/slurm/wcluster-array.sbatch \
#          /shared/study --opt-passes 400
#
# Arguments: the study folder (seen at the same path by every node), then any wcluster
# options (settings, --method, --opt-passes N ...). Each task adds --shard K/N,
# --jobs <its CPUs>, --keep-going and --skip-existing: a failed wirecenter does not stop
# its shard, and submitting the same array again after a failure, a timeout or a
# pre-emption redoes only the wirecenters whose cluster file is missing.
# Per-task logs: logs/wcluster-<job>_<task>.out (log lines, "Done!") and .err (errors and
# the summary of failures), beside each wirecenter's own CODE.log in the study folder.
# Set WCLUSTER to the binary's path when it is not on PATH on the nodes.
#
#SBATCH --job-name=wcluster
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=200M
#SBATCH --time=24:00:00
#SBATCH --output=logs/wcluster-%A_%a.out
#SBATCH --error=logs/wcluster-%A_%a.err
set -euo pipefail

usage="usage: sbatch --array=1-N wcluster-array.sbatch FOLDER [wcluster options]"
folder="${1:?$usage}"
shift

task="${SLURM_ARRAY_TASK_ID:?not in a job array: $usage}"
count="${SLURM_ARRAY_TASK_COUNT:?not in a job array: $usage}"
first="${SLURM_ARRAY_TASK_MIN:-1}"
last="${SLURM_ARRAY_TASK_MAX:-$((first + count - 1))}"
# Shards are numbered 1..N, so the task numbers must be a range without gaps
# (--array=1-N, or 0-N-1; a limit such as %20 is fine, a step such as :2 is not).
if [ $((last - first + 1)) -ne "$count" ]; then
  echo "wcluster-array: the array must be a range without gaps such as --array=1-$count" >&2
  exit 2
fi
shard=$((task - first + 1))

echo "wcluster-array: shard $shard/$count of $folder on $(hostname)" >&2
exec "${WCLUSTER:-wcluster}" -C "$folder" --shard "$shard/$count" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --keep-going --skip-existing "$@"
