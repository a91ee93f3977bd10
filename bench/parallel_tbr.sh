#!/usr/bin/env bash
# Parallel TBR on one tree: the time a job of 1, 2, 4 and 6 tasks sharing
# the TBR swap of a start tree takes to reach its final length, side by
# side with the serial swap (bbreak of the same tree, one tree kept) and
# the length each reaches. Two start trees: a Wagner tree (close to the
# optimum, where few moves are exchanged) and a random tree (far from it).
# The times are wall-clock seconds of the whole program less those of
# reading the data and the tree; a job's include spawning its tasks, sending
# them the data and gathering the result. The rows take turns, a run of
# each in every pass, so that a slower spell of the machine falls on all
# rows alike. The rows "N ctrl" run the swap
# with task 0 clipping nothing: it only tests and passes on the moves that
# the other N - 1 tasks find (`swap +0`). The bench starts a PVM daemon of
# its own (as the tests do) and halts it at the end.
#
#   bench/parallel_tbr.sh [data file]
#     (default: the 200-taxon simulated DNA set of the shared data, whose
#     best known length is 30286)
#   TASKS="2 4" RUNS=3 bench/parallel_tbr.sh ...
#     other job sizes, and runs of each (the least and the median shown)
#   CPUS=2-7 bench/...: every process of the bench, the PVM daemon and the
#     tasks it spawns included, runs on those cores only
#
# XOL names the build (default build/bin/xol, the Release build:
# cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release).
set -euo pipefail

runs=${RUNS:-3}
. "$(dirname "$0")/parallel_common.sh"

# The last length of the first row of a length table.
table_length='s/^│ *0│\(.*│\)\? *\([0-9.][0-9.]*\)│ *$/\2/p'
for start in "wagner:mult = wagner replications 1" "random:randtrees 1"; do
  # The start tree, made once from a fixed seed.
  "$xol" "$data" ",hold 10;rseed 1;${start#*:};tsave *start.tre;save;tsave /;quit;" > start.out 2>&1
  [ -s start.tre ] || {
    cat start.out
    exit 1
  }
  start_length=$("$xol" "$data" ",hold 10;proc start.tre;length;quit;" 2> /dev/null | sed -n "$table_length")
  # Reading the data and the tree alone, taken off every row.
  : > base.times
  for _ in $(seq "$runs"); do timed ",hold 10;proc start.tre;quit;" 'p' | cut -d' ' -f1 >> base.times; done
  read -r base _ < <(least_median < base.times)
  echo
  echo "${start%%:*} start tree, length $start_length; reading data and tree: $base s (taken off below)"
  printf '%-10s %-10s %-10s %s\n' swap "least s" "median s" length
  table_row "$(printf '%-10s' serial)" ",hold 1;proc start.tre;bbreak;quit;" 's/^Best score (TBR): \([0-9.]*[0-9]\).*/\1/p'
  for n in "${tasks[@]}"; do
    table_row "$(printf '%-10s' "$n tasks")" ",hold 10;proc start.tre;pxol begin S $n / swap 0 = return;pxol get S;length 1;quit;" "$table_length"
  done
  # The same with task 0 only checking and passing on the others' moves.
  for n in "${tasks[@]}"; do
    [ "$n" -ge 3 ] || continue
    table_row "$(printf '%-10s' "$n ctrl")" ",hold 10;proc start.tre;pxol begin S $n / swap +0 = return;pxol get S;length 1;quit;" "$table_length"
  done
  table_rows
done
