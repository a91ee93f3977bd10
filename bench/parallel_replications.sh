#!/usr/bin/env bash
# Independent replications: REPS random-addition replications of `mult`
# (one tree kept each) done by one process, by N separate processes of REPS/N
# replications each started together, and by a job of N tasks doing REPS/N
# each (`pxol begin J N = mult=rep REPS/N hold 1; return;` then `pxol wait;
# pxol get J`), task k with the random seed of separate process k+1, so that
# the job and the processes do the same replications; the two take turns,
# run after run. Shown: wall-clock seconds to the end of the last process
# (least and median of the runs), and the job's time over that of the
# separate processes, of the least and of the median runs (and, for one
# task, the least over the serial command's). A job pays off when it ends
# within about a fifth of the separate processes. All
# runs are pinned to the cores CPUS. The bench starts a PVM daemon of its
# own (as the tests do) and halts it at the end.
#
#   bench/parallel_replications.sh [data file]
#     (default: 1000 simulated taxa x 1500 sites, made by simulate_dna.py)
#   TASKS="1 2 4 6" REPS=12 RUNS=3 CPUS=0-5 bench/parallel_replications.sh ...
#
# XOL names the build (default build/bin/xol, the Release build:
# cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release).
# XOL_PXOL_PHASES=FILE makes the master and the tasks append timed phase
# lines (spawn, data, return, status, results) to FILE.
set -euo pipefail

runs=${RUNS:-3}
reps=${REPS:-12}
cpus=${CPUS:-0-5}
export CPUS=$cpus
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${1:-}" ] && [ "${XOL_BENCH_INSIDE_PVMD:-}" != yes ]; then
  sim=${TMPDIR:-/tmp}/xol-bench-sim1000.nex
  [ -f "$sim" ] || python3 "$here/simulate_dna.py" "$sim" 1000
  set -- "$sim"
fi
TASKS=${TASKS:-1 2 4 6}
export TASKS
. "$here/parallel_common.sh"

# Seconds from the start of the commands $@ (run in the background
# together) to the end of the last of them.
together() {
  local begin end pids=()
  begin=$(date +%s.%N)
  for c in "$@"; do
    taskset -c "$cpus" "$xol" "$data" "$c" > /dev/null 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]}"
  end=$(date +%s.%N)
  awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

# The least and the median seconds of $runs runs of together "$@".
measure() {
  : > runs.times
  for _ in $(seq "$runs"); do together "$@" >> runs.times; done
  least_median < runs.times
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "$reps replications of mult (hold 1) on $(basename "$data"), cores $cpus, load $(cut -d' ' -f1-3 /proc/loadavg)"
read -r serial serial_median < <(measure ",hold 100;rseed 1;mult=rep $reps hold 1;quit;")
printf '%-8s %-22s %-22s %s\n' tasks "separate least/median" "job least/median" \
  "job/separate, least/median (1 task: job/serial, least)"
printf '%-8s %-22s %-22s %s\n' serial "$serial / $serial_median" - -
for n in "${tasks[@]}"; do
  each=$((reps / n))
  separate=()
  for i in $(seq "$n"); do separate+=(",hold 100;rseed $i;mult=rep $each hold 1;quit;"); done
  # Task k takes the seed of separate process k+1: both do the same work.
  seeds=""
  for i in $(seq 0 $((n - 1))); do seeds+="if (slavenum==$i) rseed $((i + 1)); end; "; done
  job_commands=",hold 100;macro=;pxol begin J $n = macro=; ${seeds}mult=rep $each hold 1; return;pxol wait;pxol get J;quit;"
  # The separate processes and the job take turns, run after run, so that a
  # slower spell of the machine (a busy neighbour on some cores) falls on
  # both alike.
  : > separate.times
  : > job.times
  for _ in $(seq "$runs"); do
    together "${separate[@]}" >> separate.times
    together "$job_commands" >> job.times
  done
  read -r sep sep_median < <(least_median < separate.times)
  read -r job job_median < <(least_median < job.times)
  against="$(ratio "$job" "$sep") / $(ratio "$job_median" "$sep_median")"
  [ "$n" = 1 ] && against="$against ($(ratio "$job" "$serial"))"
  printf '%-8s %-22s %-22s %s\n' "$n" "$sep / $sep_median" "$job / $job_median" "$against"
done
