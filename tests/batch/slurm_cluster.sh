#!/usr/bin/env bash
# The Slurm array script under a real Slurm: a one-node cluster (munged, slurmctld and
# slurmd started here, with their own key, configuration, ports and state folders) runs
# contrib/slurm/wcluster-array.sbatch as an array of 4 tasks over 40 generated
# wirecenters; every cluster file must equal a sequential run's, the two time lines aside.
# Then three cluster files are deleted and first task 2 alone, then the whole array is
# submitted again: each lost wirecenter is computed exactly once more, by its own shard,
# and nothing else is. Last, a finished task requeued by Slurm redoes only a file lost since.
# Arguments: the wcluster binary, the wcluster-gen binary, the contrib folder.
# Exit 77 (skipped) without root or without Debian's slurmctld, slurmd and munge.
set -euo pipefail
wcluster="$(realpath "$1")"
generator="$(realpath "$2")"
contrib="$(cd "$3" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  echo "a Slurm cluster of one node needs root (its daemons run as root); skipped"
  exit 77
fi
for tool in munged mungekey slurmctld slurmd sbatch sinfo scontrol; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (scripts/install-deps installs slurmctld, slurmd and munge); skipped"
    exit 77
  fi
done

work="$(mktemp -d /tmp/wcluster-slurm.XXXXXX)"
chmod 700 "$work"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$work"/state/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}
elapsed() { echo "$SECONDS s"; }

# Three free TCP ports for slurmctld and slurmd (one more is kept for srun's range).
free_port() {
  local port
  while true; do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}
ctld_port="$(free_port)"
slurmd_port="$(free_port)"
while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port="$(free_port)"; done

node="$(hostname -s)"
mkdir -p "$work/munge" "$work/state/ctld" "$work/state/spool/$node"
mungekey --create --keyfile="$work/munge/munge.key"
chmod 400 "$work/munge/munge.key"
socket="$work/munge/munge.socket"
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/state/munged.log" \
  --seed-file="$work/munge/munged.seed" >/dev/null 2>&1 &
pids+=($!)

# The node is this machine, with its CPUs and memory as slurmd itself finds them.
hardware="$(slurmd -C | head -n 1 | sed -E 's/^NodeName=[^ ]+ //; s/ Boards=[^ ]+//')"
export SLURM_CONF="$work/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=wctest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
# cred_expire is also how long a requeued job waits before it may start again.
AuthInfo=socket=$socket,cred_expire=5
StateSaveLocation=$work/state/ctld
SlurmdSpoolDir=$work/state/spool/%n
SlurmctldPidFile=$work/state/slurmctld.pid
SlurmdPidFile=$work/state/slurmd.pid
SlurmctldLogFile=$work/state/slurmctld.log
SlurmdLogFile=$work/state/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
SchedulerType=sched/builtin
# Pending jobs (a requeued one once it may start again) are looked at every second.
SchedulerParameters=sched_interval=1
MinJobAge=300
NodeName=$node NodeAddr=127.0.0.1 $hardware State=UNKNOWN
PartitionName=wctest Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

for _ in $(seq 1 50); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || fail "munged did not start"
slurmctld -D -c -f "$SLURM_CONF" >/dev/null 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$node" >/dev/null 2>&1 &
pids+=($!)
up=""
for _ in $(seq 1 100); do
  if [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = "idle" ]; then up=1; break; fi
  sleep 0.2
done
[ -n "$up" ] || fail "the node did not come up idle: $(sinfo 2>&1)"
echo "one-node Slurm cluster up after $(elapsed)"

# 40 wirecenters of all three shapes and varied sizes, two in the old block format.
mkdir "$work/inputs"
shapes=(rural suburban urban)
: >"$work/inputs/infiles.lst"
for i in $(seq 1 40); do
  code="$(printf 'SLU%05d' "$i")"
  old=()
  if [ $((i % 17)) -eq 0 ]; then old=(--old-format); fi
  "$generator" -C "$work/inputs" --shape "${shapes[$((i % 3))]}" --seed "$i" \
    --cells $((30 + (i * 97) % 500)) --code "$code" "${old[@]}" >/dev/null
  printf '%s.in\r\n' "$code" >>"$work/inputs/infiles.lst"
done
options=(--optimization full --opt-passes 30)

masked() {
  local folder="$1" out="$2" f
  rm -rf "$out"
  mkdir "$out"
  for f in "$folder"/*.clu; do
    sed -E 's/^(Run-time in Minutes: |Minutes spent optimizing: ).*/\1#/' "$f" >"$out/$(basename "$f")"
  done
}

mkdir "$work/sequential"
cp "$work/inputs/"* "$work/sequential/"
"$wcluster" -C "$work/sequential" -q "${options[@]}"
masked "$work/sequential" "$work/expected"
[ "$(ls "$work/expected" | wc -l)" -eq 40 ] || fail "the sequential run wrote $(ls "$work/expected" | wc -l) cluster files"

study="$work/study"
mkdir "$study" "$study/logs"
cp "$work/inputs/"* "$study/"
script="$contrib/slurm/wcluster-array.sbatch"
# Submitted from the study folder, as the script's usage says; the job's environment
# names the binary.
submit() {
  (cd "$study" && WCLUSTER="$wcluster" sbatch --wait --parsable --cpus-per-task=2 \
    --mem-per-cpu=100M "$@") || fail "sbatch $* failed: $(cat "$study"/logs/*.err 2>/dev/null)"
}
# The wirecenters whose run a job's task logs show, sorted.
ran() {
  local job="$1"
  cat "$study/logs/wcluster-${job}"_*.out | sed -n 's/^Wirecenter: //p' | sort
}

# The whole array of 4, its size taken as the number of shards.
job="$(submit --array=1-4 "$script" "$study" "${options[@]}")"
masked "$study" "$work/got"
diff -r "$work/expected" "$work/got" >/dev/null || fail "the array's cluster files differ from the sequential run's"
[ "$(ran "$job" | uniq | wc -l)" -eq 40 ] && [ "$(ran "$job" | wc -l)" -eq 40 ] ||
  fail "the array did not run each wirecenter once: $(ran "$job" | uniq -c | tr '\n' ' ')"
for task in 1 2 3 4; do
  grep -q "^Done!" "$study/logs/wcluster-${job}_$task.out" || fail "task $task did not end with Done!"
done
"$wcluster" status -C "$study" >/dev/null || fail "status does not report the study done: $("$wcluster" status -C "$study")"
echo "array of 4 tasks matches the sequential run after $(elapsed)"

# A loss: three cluster files, of shards 2, 2 and 3 (positions 6, 10 and 7).
rm "$study/SLU00006.clu" "$study/SLU00010.clu" "$study/SLU00007.clu"
if "$wcluster" status -C "$study" >"$work/status.txt"; then fail "status reports a study with lost files done"; fi
grep -q "SLU00006" "$work/status.txt" || fail "status does not name a missing code: $(cat "$work/status.txt")"
# Task 2 alone, with the study's number of shards: it reruns shard 2/4, not the list.
job="$(submit --array=2 "$script" --shards 4 "$study" "${options[@]}")"
[ "$(ran "$job" | tr '\n' ' ')" = "SLU00006 SLU00010 " ] ||
  fail "task 2 alone ran: $(ran "$job" | tr '\n' ' ')"
[ ! -e "$study/SLU00007.clu" ] || fail "task 2 alone wrote shard 3's file"
# Then the whole array again: only the one still missing is computed.
job="$(submit --array=1-4 "$script" --shards 4 "$study" "${options[@]}")"
[ "$(ran "$job" | tr '\n' ' ')" = "SLU00007 " ] || fail "the whole array again ran: $(ran "$job" | tr '\n' ' ')"
masked "$study" "$work/got"
diff -r "$work/expected" "$work/got" >/dev/null || fail "after the reruns the cluster files differ from the sequential run's"
"$wcluster" status -C "$study" >/dev/null || fail "status after the reruns: $("$wcluster" status -C "$study")"
echo "the lost files were computed once each, by their own shards, after $(elapsed)"

# A task requeued by Slurm after it finished (as after a node failure): it runs its shard
# again, computes only the one file lost since, and gives the same file.
rm "$study/SLU00005.clu"
scontrol requeue "${job}_1" || fail "scontrol requeue ${job}_1 failed"
requeued=""
for _ in $(seq 1 150); do
  state="$(scontrol show job "${job}_1" -o 2>/dev/null)"
  if [[ "$state" == *"JobState=COMPLETED"* && "$state" == *"Restarts=1"* ]]; then requeued=1; break; fi
  sleep 0.2
done
[ -n "$requeued" ] || fail "the requeued task did not complete: $(scontrol show job "${job}_1" -o)"
[ "$(sed -n 's/^Wirecenter: //p' "$study/logs/wcluster-${job}_1.out" | tr '\n' ' ')" = "SLU00005 " ] ||
  fail "the requeued task ran: $(cat "$study/logs/wcluster-${job}_1.out")"
masked "$study" "$work/got"
diff -r "$work/expected" "$work/got" >/dev/null || fail "after the requeue the cluster files differ from the sequential run's"
echo "a requeued task redid only its lost file after $(elapsed)"
