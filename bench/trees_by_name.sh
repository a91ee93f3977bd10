#!/usr/bin/env bash
# Side-by-side timing of `tread` on random trees that name their taxa, for
# two builds of the program (a reference build, e.g. of the main branch,
# and this one), beside the same trees giving the taxon numbers read by this
# build as the control (bench/varied_trees.py). Per number of taxa: the least
# seconds of user time over the runs (the reading of the data alone
# subtracted; every run saves the trees it read), the ratio of each build's
# reading by name to its reading by number, the seconds of reading back the
# program's own file of the trees by name (taxname=; tsave *), and whether
# both builds saved the same trees by name, by number and from that file.
#
#   bench/trees_by_name.sh REFERENCE_XOL
#   TAXA="500 4000" TREES=200 RUNS=3 CPU=3 bench/trees_by_name.sh ...
#     other numbers of taxa (default 500 1000 2000), trees (default 500),
#     runs per build (default 1) and core (default 0)
#
# XOL names this side's build (default build/bin/xol, made by build.sh
# when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:?usage: bench/trees_by_name.sh REFERENCE_XOL}
xol=${XOL:-$root/build/bin/xol}
if [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi
read -r -a sizes <<< "${TAXA:-500 1000 2000}"
trees=${TREES:-500}
runs=${RUNS:-1}
cpu=${CPU:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The least user seconds of RUNS runs of BUILD reading the data BASE.xol and
# then COMMANDS.
least() {
  local build=$1 base=$2 commands=$3 best="" s
  for _ in $(seq "$runs"); do
    s=$(cd "$work" && { /usr/bin/time -f "%U" taskset -c "$cpu" "$build" ",proc $base.xol;hold $((trees + 10));$commands quit;" \
      < /dev/null > /dev/null; } 2>&1 | tail -1)
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$s; fi
  done
  echo "$best"
}
less() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; printf "%.2f", (d > 0 ? d : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else printf "-" }'; }

printf '%-6s | %-9s | %-17s | %-12s | %-17s | %s\n' "" "control" "by name" "name/number" "own file by name" ""
printf '%-6s | %-9s | %-8s %-8s | %-5s %-6s | %-8s %-8s | %s\n' taxa "by number" ref this ref this ref this "same trees"
for n in "${sizes[@]}"; do
  python3 "$root/bench/varied_trees.py" "$work/names$n" "$n" "$trees" -1 names
  python3 "$root/bench/varied_trees.py" "$work/numbers$n" "$n" "$trees" -1 numbers
  data=$(least "$xol" "names$n" "")
  number=$(less "$(least "$xol" "numbers$n" "proc numbers$n.tre;tsave number.tre;save;tsave/;")" "$data")
  name_ref=$(less "$(least "$reference" "names$n" "proc names$n.tre;tsave ref.tre;save;tsave/;")" "$data")
  name=$(less "$(least "$xol" "names$n" "proc names$n.tre;tsave this.tre;save;tsave/;")" "$data")
  number_ref=$(less "$(least "$reference" "numbers$n" "proc numbers$n.tre;tsave number.tre;save;tsave/;")" "$data")
  # The program's own file of the trees by name (taxname=; tsave *), read back.
  least "$xol" "numbers$n" "proc numbers$n.tre;taxname=;tsave *own.tre;save;tsave/;" > /dev/null
  own_ref=$(less "$(least "$reference" "names$n" "proc own.tre;taxname-;tsave own_ref.tre;save;tsave/;")" "$data")
  own=$(less "$(least "$xol" "names$n" "proc own.tre;taxname-;tsave own_this.tre;save;tsave/;")" "$data")
  same=no
  cmp -s "$work/ref.tre" "$work/this.tre" && cmp -s "$work/number.tre" "$work/this.tre" &&
    cmp -s "$work/own_ref.tre" "$work/number.tre" && cmp -s "$work/own_this.tre" "$work/number.tre" && same=yes
  printf '%-6s | %-9s | %-8s %-8s | %-5s %-6s | %-8s %-8s | %s\n' "$n" "$number" "$name_ref" "$name" \
    "$(ratio "$name_ref" "$number_ref")" "$(ratio "$name" "$number")" "$own_ref" "$own" "$same"
done
