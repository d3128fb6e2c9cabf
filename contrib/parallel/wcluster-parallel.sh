#!/usr/bin/env bash
# wcluster over GNU parallel: the study folder's infiles.lst cut into N shards, run on
# this machine and on others over ssh, with a joblog so an interrupted or partly failed
# study resumes where it stopped, and a check at the end that nothing is missing.
#
#   wcluster-parallel.sh -n 200 -S 8/node1,8/node2,: /shared/study -- --opt-passes 400
#
# Options:
#   -n N         number of shards (required); many more shards than slots balance the
#                load and make a failed shard cheap to redo
#   -S LOGINS    GNU parallel --sshlogin list (default ":", this machine with one slot per
#                core); "8/node1" runs up to 8 shards at once on node1
#   -j JOBS      --jobs of each wcluster (default 1: parallel already fills the cores)
#   -l DIR       folder of the joblogs and the per-shard logs (default FOLDER/parallel-logs)
#   -r           also run again the shards that failed (--resume-failed); without it only
#                the shards never finished are run (--resume)
#   --retries K  try a failed shard up to K times before counting it failed (for nodes
#                that drop out); default 1
# After "--": wcluster options (settings, --method, --opt-passes N ...). Every shard runs
#   wcluster -C FOLDER --shard K/N --jobs JOBS --keep-going --skip-existing OPTIONS
# so a run started again redoes only the wirecenters whose cluster file is missing.
# The joblog belongs to one N, one folder and one content of infiles.lst (its name
# carries N and a checksum SUM of the other two), so
# after lines are added to the list, or with another N, every shard runs again, passing
# over the wirecenters already done, instead of the old joblog reporting all done.
# The folder must have the same path on every machine (a shared file system); WCLUSTER
# names the binary where it is not "wcluster" on PATH.
# Logs: DIR/joblog-N-SUM has one line per shard with host,
# time and exit status; DIR/shard-K-of-N-SUM holds the shard's log lines and
# DIR/shard-K-of-N-SUM.err its errors and the summary of its failures.
# At the end, "wcluster status" reports the study: every list line must have its cluster
# file or a recorded error (CODE.log); the missing ones are named.
# Exit status: the number of shards that failed, as GNU parallel counts them; when none
# failed, that of "wcluster status": 0 only when every wirecenter is done.
set -euo pipefail

usage() {
  echo "usage: wcluster-parallel.sh -n SHARDS [-S LOGINS] [-j JOBS] [-l DIR] [-r] [--retries K] FOLDER [-- wcluster options]" >&2
  exit 2
}

shards=""
logins=":"
jobs=1
logs=""
resume="--resume"
retries=1
folder=""
while [ $# -gt 0 ]; do
  case "$1" in
    -n) [ $# -ge 2 ] || usage; shards="$2"; shift 2 ;;
    -S) [ $# -ge 2 ] || usage; logins="$2"; shift 2 ;;
    -j) [ $# -ge 2 ] || usage; jobs="$2"; shift 2 ;;
    -l) [ $# -ge 2 ] || usage; logs="$2"; shift 2 ;;
    -r) resume="--resume-failed"; shift ;;
    --retries) [ $# -ge 2 ] || usage; retries="$2"; shift 2 ;;
    --retries=*) retries="${1#--retries=}"; shift ;;
    --) shift; break ;;
    -*) usage ;;
    *)
      [ -z "$folder" ] || break
      folder="$1"
      shift
      ;;
  esac
done
[ -n "$folder" ] || usage
[ "${1:-}" = "--" ] && shift
[[ "$shards" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$jobs" =~ ^[0-9]+$ ]] || usage
[[ "$retries" =~ ^[1-9][0-9]*$ ]] || usage
folder="$(cd "$folder" && pwd)"
logs="${logs:-$folder/parallel-logs}"
mkdir -p "$logs"
logs="$(cd "$logs" && pwd)"
wcluster="${WCLUSTER:-wcluster}"

# The list is found ignoring case, as wcluster finds it.
list="$(find "$folder" -maxdepth 1 -iname infiles.lst -type f -print -quit)"
if [ -z "$list" ]; then
  echo "wcluster-parallel: $folder has no infiles.lst" >&2
  exit 2
fi
sum="$( (printf '%s\n' "$folder"; cat "$list") | sha256sum | cut -c1-12)"
run="$shards-$sum"

# The command runs under a shell on each machine: quote every word but the shard, whose
# {} parallel replaces.
q() { printf '%q' "$1"; }
command="$(q "$wcluster") -C $(q "$folder") --shard {}/$shards --jobs $jobs"
command+=" --keep-going --skip-existing"
for word in "$@"; do command+=" $(q "$word")"; done

status=0
parallel --will-cite "$resume" --retries "$retries" --joblog "$logs/joblog-$run" \
  --sshlogin "$logins" --results "$logs/shard-{}-of-$run" "$command" \
  ::: $(seq 1 "$shards") >/dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "wcluster-parallel: $status of $shards shards failed; see $logs/joblog-$run and the shards' .err files" >&2
fi

# Completeness: a shard that exited 0 on a list that changed under it, or a joblog that
# says done while files were deleted since, would otherwise go unnoticed.
complete=0
"$wcluster" status -C "$folder" || complete=$?
if [ "$status" -eq 0 ] && [ "$complete" -ne 0 ]; then
  echo "wcluster-parallel: the study is not complete (see above); run again, with -r to redo failed shards" >&2
  status="$complete"
fi
exit "$status"
