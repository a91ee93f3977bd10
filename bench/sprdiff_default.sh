#!/usr/bin/env bash
# The default SPR-distance estimate (`sprdiff 0 1`) of two builds of the
# program (a reference build, e.g. of the main branch, and this one) beside
# the stratified estimate of the reference build (`sprdiff 0 1 10 +5`), on
# pairs of trees of growing size: close pairs (two trees made from one
# random tree by exchanging SWAPS pairs of labels each, so that at most
# 4 x SWAPS taxa are out of place) and pairs of random trees
# (bench/varied_trees.py). Per pair: the moves and the seconds of user time
# of each estimate, the ratio of this build's time to the reference's
# default, and n - 3, the count that any two trees stay within.
#
#   bench/sprdiff_default.sh REFERENCE_XOL
#   CLOSE="250 500" RANDOM_PAIRS="100" SWAPS=5 CPU=3 bench/sprdiff_default.sh ...
#     other sizes of close pairs (default 250 500 1000 2000) and of random
#     pairs (default 50 200 500), label exchanges per tree (default 5) and
#     core (default 0)
#
# XOL names this side's build (default build/bin/xol, made by build.sh
# when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:?usage: bench/sprdiff_default.sh REFERENCE_XOL}
xol=${XOL:-$root/build/bin/xol}
if [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi
read -r -a close <<< "${CLOSE:-250 500 1000 2000}"
read -r -a random_pairs <<< "${RANDOM_PAIRS:-50 200 500}"
swaps=${SWAPS:-5}
cpu=${CPU:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "moves seconds" of BUILD on the pair BASE with the sprdiff command COMMAND.
estimate() {
  local out
  out=$({ /usr/bin/time -f "TIME %U" taskset -c "$cpu" "$1" ",proc $2.xol;hold 10;proc $2.tre;rseed 1;$3;quit;" \
    < /dev/null; } 2>&1 || true)
  printf '%s %s\n' "$(printf '%s\n' "$out" | sed -n 's/^From tree 0 to tree 1: \([0-9.]*\) SPR moves.*/\1/p')" \
    "$(printf '%s\n' "$out" | sed -n 's/^TIME //p')"
}

printf '%-12s | %-13s | %-13s | %-13s | %-10s | %s\n' "" "ref default" "ref +5" "this default" "time" ""
printf '%-12s | %-5s %-7s | %-5s %-7s | %-5s %-7s | %-10s | %s\n' pair moves secs moves secs moves secs "this/ref" "n - 3"
row() {
  local label=$1 base=$2 n=$3 rm rs sm ss tm ts
  read -r rm rs < <(estimate "$reference" "$base" "sprdiff 0 1")
  read -r sm ss < <(estimate "$reference" "$base" "sprdiff 0 1 10 +5")
  read -r tm ts < <(estimate "$xol" "$base" "sprdiff 0 1")
  printf '%-12s | %-5s %-7s | %-5s %-7s | %-5s %-7s | %-10s | %s\n' "$label" "$rm" "$rs" "$sm" "$ss" "$tm" "$ts" \
    "$(awk -v a="$ts" -v b="$rs" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }')" $((n - 3))
}
for n in "${close[@]}"; do
  python3 "$root/bench/varied_trees.py" "$work/close$n" "$n" 2 "$swaps" numbers
  row "close $n" "$work/close$n" "$n"
done
for n in "${random_pairs[@]}"; do
  python3 "$root/bench/varied_trees.py" "$work/random$n" "$n" 2 -1 numbers
  row "random $n" "$work/random$n" "$n"
done
