#!/usr/bin/env bash
# Parallel sectorial searches: how fast jobs of 1, 2, 4 and 6 tasks improve
# a Wagner tree by searching sectors of it on the tasks. Each round
# launches one job on the best tree so far, gathers its trees and keeps the
# shortest (for exclusive sectors that is usually the tree that combines the
# resolutions of all sectors); rounds go on until the target length is
# reached or the round limit. Two kinds of sectors:
#   random     N tasks, each searching a random sector of SIZE taxa
#              (`sectors SIZE 0`);
#   exclusive  N tasks, the tree cut into N exclusive sectors (`sectors *N 0`,
#              2 tasks at least).
# Every task analyses its sector with `mult=tbr rep 3`. Shown per row: the
# seconds to the end (wall clock of the whole program less reading the data
# and the tree; a job's include spawning its tasks, sending them the sectors
# and gathering their trees), the milliseconds of a round (the median seconds
# over the rounds run), the rounds run and the best length reached. Two
# comparisons follow the table: a round of N tasks against a round of one
# task (N times the sectors searched in the time of one sector's round
# pays off fully at 1.0), and an exclusive round of N tasks against a
# random round of N tasks whose sectors are as large as the exclusive ones
# (each a 1/N part of the tree: `sectors T/N 0`, the random rows marked
# "random 1/N").
# The rounds of one row run on the same task processes: once a sector job
# is gathered its tasks wait for the next sector job of the same kind and
# instructions, so that only the first round (and a round with more tasks)
# spawns any. The start tree is a Wagner tree (no swapping), made once from a fixed
# seed. The bench starts a PVM daemon of its own (as the tests do) and halts
# it at the end.
#
#   bench/parallel_sectors.sh [data file [target length]]
#     (default: the 200-taxon simulated DNA set of the shared data, whose
#     best known length is 30286)
#   TASKS="2 4" ROUNDS=40 SIZE=50 RUNS=3 bench/parallel_sectors.sh ...
#     other job sizes, round limit (default 30), random sector size
#     (default 40) and runs of each row (default 1; the least and the
#     median seconds are shown, with the length of the last run; the rows
#     take turns, a run of each in every pass)
#   CPUS=2-7 bench/...: every process of the bench, the PVM daemon and the
#     tasks it spawns included, runs on those cores only
#   XOL_PXOL_PHASES=FILE bench/...: the master and the tasks append timed
#     phase lines to FILE, and a third table tells where the milliseconds of
#     a round go, by row (medians over its rounds, bench/phase_rounds.py):
#     the round; the first sector cut (the whole data packed for searching,
#     the tree scored, the sector drawn); all sectors cut and sent; a task's
#     setting up of its sector and its search (mean over the tasks / the
#     slowest); gathering after the last task's return; and, with a 1-task
#     row, a fourth: each random row's round against the least a round of
#     its N tasks can take as rounds run (the master cutting the sectors one
#     after another, the round ending with its slowest task), drawn from the
#     1-task row's rounds
#
# XOL names the build (default build/bin/xol, the Release build:
# cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release).
set -euo pipefail

target=${2:-30286}
rounds=${ROUNDS:-30}
size=${SIZE:-40}
runs=${RUNS:-1}
. "$(dirname "$0")/parallel_common.sh"

# The rounds of one kind of job, as a user would write them.
rounds_of() {
  printf '%s' ",hold 100;proc start.tre;macro=;var: shortest r;set r 0;set shortest length[0];" \
    "loop 1 $rounds if ('shortest' > $target) " \
    "pxol begin $1 = mult=tbr rep 3; return; pxol get ${1%% *}; sort; keep 1; set shortest length[0]; set r ++; rseed 'r'; end stop;" \
    "quote RESULT 'r' 'shortest';quit;"
}

# The rounds run and the shortest length, from the line the rounds end with.
result='s/^RESULT \(.*\)/\1/p'
table_length='s/^│ *0│\(.*│\)\? *\([0-9.][0-9.]*\)│ *$/\2/p'
"$xol" "$data" ",hold 10;rseed 1;mult = wagner replications 1;tsave *start.tre;save 0;tsave /;quit;" \
  > start.out 2>&1
[ -s start.tre ] || {
  cat start.out
  exit 1
}
start_length=$("$xol" "$data" ",hold 10;proc start.tre;length;quit;" 2> /dev/null | sed -n "$table_length")
: > base.times
for _ in $(seq "$runs"); do timed ",hold 10;proc start.tre;quit;" 'p' | cut -d' ' -f1 >> base.times; done
read -r base _ < <(least_median < base.times)
taxa=$("$xol" "$data" ",macro=;var: n;set n ntax+1;quote TAXA 'n';quit;" 2> /dev/null | sed -n 's/^TAXA \([0-9]*\)$/\1/p')
echo "start tree (Wagner), length $start_length; target $target; at most $rounds rounds;"
echo "reading data and tree: $base s (taken off below)"
printf '%-12s %-8s %-10s %-10s %-10s %s\n' sectors tasks "least s" "median s" "ms/round" "rounds, length"
# The rows: a kind of sectors, a task count and the job. Their runs take
# turns, a run of each in every pass, so that a slower spell of the machine
# falls on all rows alike; with phase lines asked for, each run's lines go
# to its row's file.
kinds=()
counts=()
sector_row() {
  kinds+=("$1")
  counts+=("$2")
  table_row "" "$(rounds_of "$3")" "$result"
}
for n in "${tasks[@]}"; do
  sector_row random "$n" "R $n / sectors $size 0"
done
for n in "${tasks[@]}"; do
  [ "$n" -ge 2 ] || continue
  part=$((taxa / n))
  if [ "$part" -le 5 ] || [ "$part" -gt $((taxa / 2)) ]; then continue; fi
  sector_row "random 1/$n" "$n" "R $n / sectors $part 0"
done
for n in "${tasks[@]}"; do
  [ "$n" -ge 2 ] || continue
  sector_row exclusive "$n" "X $n / sectors *$n 0"
done
phases=${XOL_PXOL_PHASES:-}
if [ -n "$phases" ]; then
  for i in "${!kinds[@]}"; do : > "row$i.phases"; done
  before_run() { : > "$phases"; }
  after_run() { cat "$phases" >> "row$1.phases"; }
fi
mapfile -t lines < <(table_rows)
# Each row with the milliseconds of a round appended after the median
# seconds; the milliseconds are also kept, by kind and task count, for the
# comparisons.
declare -A per_round
breakdown=()
for i in "${!kinds[@]}"; do
  kind=${kinds[$i]} n=${counts[$i]}
  read -r least median rest <<< "${lines[$i]}"
  r=${rest%% *}
  ms=-
  [[ "$r" =~ ^[0-9]+$ ]] && [ "$r" -gt 0 ] && ms=$(awk -v s="$median" -v r="$r" 'BEGIN { printf "%.1f", 1000 * s / r }')
  per_round[$kind:$n]=$ms
  printf '%-12s %-8s %-10s %-10s %-10s %s\n' "$kind" "$n" "$least" "$median" "$ms" "$rest"
  [ -z "$phases" ] || breakdown+=("$(python3 "$root/bench/phase_rounds.py" "row$i.phases" "$(printf '%-12s %-8s' "$kind" "$n")")")
done
# The time of a round of one kind over that of another ("-" when either is missing).
ratio() { awk -v a="${per_round[$1]:--}" -v b="${per_round[$2]:--}" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }
echo
printf '%-8s %-28s %s\n' tasks "random round / 1-task round" "exclusive round / random 1/N round"
for n in "${tasks[@]}"; do
  printf '%-8s %-28s %s\n' "$n" "$(ratio "random:$n" "random:${tasks[0]}")" "$(ratio "exclusive:$n" "random 1/$n:$n")"
done
if [ -n "$phases" ]; then
  echo
  printf '%-12s %-8s %7s %7s %8s %12s %12s %7s\n' sectors tasks round first sending setup search gather
  printf '%s\n' "${breakdown[@]}"
  # What the way a round runs allows: the random rows against rounds drawn
  # from the 1-task row's (bench/phase_rounds.py --floor).
  declare -A row_of
  for i in "${!kinds[@]}"; do row_of[${kinds[$i]}:${counts[$i]}]=$i; done
  one=${row_of[random:1]:-}
  if [ -n "$one" ]; then
    echo
    echo "random round / 1-task round (as the rounds of the table above), measured, and the least that rounds run this"
    echo "way allow: N task times drawn from the 1-task rounds, the slowest ending the round, the sectors after the"
    echo "first cut free or each in the ms the N-task rounds took to cut and send one:"
    printf '%-8s %8s %10s %12s %8s\n' tasks measured "cut free" "cut as run" "ms/cut"
    for n in "${tasks[@]}"; do
      if [ "$n" -lt 2 ] || [ -z "${row_of[random:$n]:-}" ]; then continue; fi
      python3 "$root/bench/phase_rounds.py" --floor "row$one.phases" "row${row_of[random:$n]}.phases" "$n" "$(printf '%-8s' "$n")"
    done
  fi
fi
