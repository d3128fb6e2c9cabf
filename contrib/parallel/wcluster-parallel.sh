#!/usr/bin/env bash
# wcluster over GNU parallel: the study folder's infiles.lst cut into N shards, run on
# this machine and on others over ssh, with a joblog so an interrupted or partly failed
# study resumes where it stopped.
#
#   wcluster-parallel.sh -n 200 -S 8/node1,8/node2,: /shared/study -- --opt-passes 400
#
# Options:
#   -n N       number of shards (required); many more shards than slots balance the load
#              and make a failed shard cheap to redo
#   -S LOGINS  GNU parallel --sshlogin list (default ":", this machine with one slot per
#              core); "8/node1" runs up to 8 shards at once on node1
#   -j JOBS    --jobs of each wcluster (default 1: parallel already fills the cores)
#   -l DIR     folder of the joblog and the per-shard logs (default FOLDER/parallel-logs)
#   -r         also run again the shards that failed (--resume-failed); without it only
#              the shards never finished are run (--resume)
# After "--": wcluster options (settings, --method, --opt-passes N ...). Every shard runs
#   wcluster -C FOLDER --shard K/N --jobs JOBS --keep-going --skip-existing OPTIONS
# so a run started again, even with a new joblog, redoes only the wirecenters whose
# cluster file is missing. The folder must have the same path on every machine (a shared
# file system); WCLUSTER names the binary where it is not "wcluster" on PATH.
# Per-shard logs: DIR/shard-K-of-N (log lines) and DIR/shard-K-of-N.err (errors and the
# summary of failures); DIR/joblog has one line per shard with host, time and exit status.
# Exit status: that of GNU parallel, the number of shards that failed (0 when all ran).
set -euo pipefail

usage() {
  echo "usage: wcluster-parallel.sh -n SHARDS [-S LOGINS] [-j JOBS] [-l DIR] [-r] FOLDER [-- wcluster options]" >&2
  exit 2
}

shards=""
logins=":"
jobs=1
logs=""
resume="--resume"
while getopts "n:S:j:l:rh" opt; do
  case "$opt" in
    n) shards="$OPTARG" ;;
    S) logins="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    l) logs="$OPTARG" ;;
    r) resume="--resume-failed" ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
folder="$(cd "$1" && pwd)"
shift
[ "${1:-}" = "--" ] && shift
[[ "$shards" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$jobs" =~ ^[0-9]+$ ]] || usage
logs="${logs:-$folder/parallel-logs}"
mkdir -p "$logs"
logs="$(cd "$logs" && pwd)"

# The command runs under a shell on each machine: quote every word but the shard, whose
# {} parallel replaces.
q() { printf '%q' "$1"; }
command="$(q "${WCLUSTER:-wcluster}") -C $(q "$folder") --shard {}/$shards --jobs $jobs"
command+=" --keep-going --skip-existing"
for word in "$@"; do command+=" $(q "$word")"; done

status=0
parallel --will-cite "$resume" --joblog "$logs/joblog" --sshlogin "$logins" \
  --results "$logs/shard-{}-of-$shards" "$command" ::: $(seq 1 "$shards") >/dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "wcluster-parallel: $status of $shards shards failed; see $logs/joblog and the shards' .err files" >&2
fi
exit "$status"
