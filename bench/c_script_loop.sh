#!/usr/bin/env bash
# Speed of C scripts: a loop of 10^7 simple iterations run by `runc`, beside
# the same loop compiled by cc (the reference), in one run on this machine.
# Prints each one's seconds (wall clock, best of RUNS runs) and the ratio.
#
#   bench/c_script_loop.sh            (RUNS=3 by default)
#   XOL=path/to/xol bench/c_script_loop.sh
#
# XOL names the build to measure (default build/bin/xol, made by build.sh
# when missing). N sets the iterations (default 10000000).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
xol=${XOL:-$root/build/bin/xol}
if [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi
runs=${RUNS:-3}
n=${N:-10000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/loop.c" << PROG
#include <stdio.h>
int main() {
  int i;
  long sum = 0;
  for (i = 0; i < $n; i++)
    sum += i % 7;
  printf("%ld\n", sum);
  return 0;
}
PROG
cc -O2 -o "$work/loop" "$work/loop.c"

# The best wall-clock seconds of the runs of a command; its output is
# checked against the compiled program's.
best() {
  local best_s="" s start end out
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    out=$("$@")
    end=$(date +%s.%N)
    [ "$out" = "$want" ] || {
      echo "wrong output: $out (expected $want)" >&2
      exit 1
    }
    s=$(echo "$end - $start" | bc -l)
    if [ -z "$best_s" ] || [ "$(echo "$s < $best_s" | bc -l)" = 1 ]; then best_s=$s; fi
  done
  printf '%.3f' "$best_s"
}

want=$("$work/loop")
cd "$work"
compiled=$(best "$work/loop")
script=$(best "$xol" ",runc loop.c;")
printf '%-28s %10s %10s %10s\n' "loop of $n iterations" "runc (s)" "cc -O2 (s)" "ratio"
printf '%-28s %10s %10s %10.0f\n' "sum += i % 7" "$script" "$compiled" "$(echo "$script / $compiled" | bc -l)"
