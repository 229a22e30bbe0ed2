#!/usr/bin/env bash
# The workflow through Snakemake's SLURM executor on a one-node cluster that
# this test starts on the loopback address (munge and SLURM daemons with
# their own key, sockets, ports and spool in a temporary directory), then
# stops. The jobs must have gone through sbatch (the job completion log
# lists them) and the results must equal those of a local run. Where the
# daemons cannot start, the test says why and is skipped (status 77).
set -u
root=$1
bin=$2
work=$(mktemp -d /tmp/slurm-test.XXXXXX)
pids=()
stop_cluster() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  pids=()
}
trap 'stop_cluster; rm -rf "$work"' EXIT
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
for tool in munged mungekey slurmctld slurmd sbatch scontrol sinfo snakemake samtools; do
  command -v $tool >/dev/null || skip "$tool is not installed (scripts/install-deps.sh --tests installs it)"
done

# Munge: its own key and socket. --force lets it run as root and with a key
# in a world-readable temporary tree.
c="$work/slurm"
mkdir -p "$c/munge" "$c/spool/ctld" "$c/spool/d" "$c/log"
chmod 700 "$c/munge"
mungekey --create --keyfile="$c/munge/munge.key" 2>"$c/log/mungekey" ||
  skip "mungekey cannot create a key: $(cat "$c/log/mungekey")"
socket="$c/munge/munge.socket"
munged --force --key-file="$c/munge/munge.key" --socket="$socket" \
  --pid-file="$c/munge/munged.pid" --log-file="$c/log/munged.log" \
  --seed-file="$c/munge/munged.seed" 2>"$c/log/munged.err" ||
  skip "munged does not start: $(cat "$c/log/munged.err")"
pids+=("$(cat "$c/munge/munged.pid")")

# Two free ports on the loopback address, so that two runs at once do not meet.
read -r ctld_port node_port < <(python3 - <<'PY'
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks:
    s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in socks))
PY
)
host=$(hostname -s)
user=$(id -un)
export SLURM_CONF="$c/slurm.conf"
cat >"$SLURM_CONF" <<CONF
ClusterName=test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$c/spool/ctld
SlurmdSpoolDir=$c/spool/d
SlurmctldPidFile=$c/slurmctld.pid
SlurmdPidFile=$c/slurmd.pid
SlurmctldLogFile=$c/log/slurmctld.log
SlurmdLogFile=$c/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$c/log/jobcomp.txt
ReturnToService=2
MinJobAge=600
SchedulerParameters=sched_interval=1
NodeName=$host NodeAddr=127.0.0.1 CPUs=2 RealMemory=4000 State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -f "$SLURM_CONF" -i 2>"$c/log/slurmctld.err" || skip "slurmctld does not start: $(cat "$c/log/slurmctld.err")"
for _ in $(seq 50); do [ -s "$c/slurmctld.pid" ] && break; sleep 0.1; done
[ -s "$c/slurmctld.pid" ] || skip "slurmctld does not start: $(tail -3 "$c/log/slurmctld.log" 2>/dev/null)"
pids+=("$(cat "$c/slurmctld.pid")")
slurmd -f "$SLURM_CONF" 2>"$c/log/slurmd.err" || skip "slurmd does not start: $(cat "$c/log/slurmd.err")"
for _ in $(seq 50); do [ -s "$c/slurmd.pid" ] && break; sleep 0.1; done
[ -s "$c/slurmd.pid" ] || skip "slurmd does not start: $(tail -3 "$c/log/slurmd.log" 2>/dev/null)"
pids+=("$(cat "$c/slurmd.pid")")
state=""
for _ in $(seq 100); do
  state=$(sinfo -h -N -o %t 2>/dev/null)
  [ "$state" = idle ] && break
  sleep 0.2
done
[ "$state" = idle ] || skip "the node does not come up (state '$state'): $(tail -3 "$c/log/slurmd.log")"

# Two samples, one of them a coordinate-sorted BAM.
data="$work/data"
mkdir -p "$data"
cp "$root/examples/reference.fa" "$root/examples/sites.txt" "$root/examples/variants.txt" "$data/"
cp "$root/examples/reads.sam" "$data/a.sam"
samtools sort -o "$data/b.bam" "$root/examples/reads2.sam" 2>/dev/null
printf 'sample\talignments\tvariants\tsites\nA\t%s\t%s\t%s\nB\t%s\t\t%s\n' \
  "$data/a.sam" "$data/variants.txt" "$data/sites.txt" "$data/b.bam" "$data/sites.txt" >"$work/samples.tsv"
for run in local sbatch; do
  cat >"$work/$run.yaml" <<YAML
bin: $bin
reference: $data/reference.fa
genes: $root/examples/genes.bed
chromosome: segment1
samples: $work/samples.tsv
results: $work/$run
threads: 2
YAML
done
(cd "$work" && snakemake -s "$root/workflow/Snakefile" --configfile "$work/local.yaml" --cores 2 --quiet \
  >"$work/local.log" 2>&1) || { tail -30 "$work/local.log"; fail "the local run failed"; }
# The project's profile, with this cluster's partition and without the
# account (its check needs SLURM's database, which this cluster lacks).
mkdir -p "$work/profile"
sed -e '/slurm_account=/d' -e 's/slurm_partition=.*/slurm_partition=debug/' -e 's/^latency-wait:.*/latency-wait: 5/' \
  "$root/workflow/profiles/slurm/config.yaml" >"$work/profile/config.yaml"
(cd "$work" && USER=$user snakemake -s "$root/workflow/Snakefile" --configfile "$work/sbatch.yaml" \
  --profile "$work/profile" >"$work/sbatch.log" 2>&1) ||
  { tail -30 "$work/sbatch.log"; tail -5 "$c/log/slurmctld.log"; fail "the SLURM run failed"; }

# Every rule but the target ran as a SLURM job that completed.
jobs=$(grep -c 'JobState=COMPLETED' "$c/log/jobcomp.txt" 2>/dev/null)
expected=$(grep -c 'has been submitted with SLURM jobid' "$work/sbatch.log")
[ "$expected" -ge 9 ] || { tail -30 "$work/sbatch.log"; fail "only $expected jobs were submitted"; }
[ "$jobs" = "$expected" ] || fail "$expected jobs submitted, $jobs completed in SLURM's job log"
# The same results as the local run (MultiQC's report carries dates and
# paths; its table is compared instead).
diff -r -x multiqc -x '*.log' -x '*.svg' -x '*.png' "$work/local" "$work/sbatch" >"$work/diff" ||
  { head -20 "$work/diff"; fail "the SLURM run's results differ from the local run's"; }
[ -s "$work/sbatch/multiqc/multiqc_report.html" ] || fail "no MultiQC report from the SLURM run"
for f in "$work"/sbatch/plots/*.png; do
  [ -s "$f" ] || fail "plot $f missing"
done
echo "1 passed, 0 failed ($jobs SLURM jobs)"
