#!/usr/bin/env bash
# Side-by-side timing of `xmult` at its defaults on simulated DNA sets of
# growing size, for two builds of the program (a reference build, e.g. of
# the main branch, and this one): per set the best score each build reaches
# (they must agree) and the least and the median seconds of user time over
# the runs, the two builds' runs alternating, each pinned to one core.
#
#   bench/search_at_scale.sh REFERENCE_XOL [data directory]
#     (default data directory: a scratch folder; the sets are made there
#     when missing: 250, 500, 1000 and 2000 taxa x 1500 sites, evolved down
#     a random tree from a fixed seed, as the 1000-taxon set of
#     search_vs_peers.sh)
#   TAXA="1000 2000" RUNS=5 CPU=3 bench/search_at_scale.sh ...
#     other set sizes, runs per build (default 3) and core (default 0)
#   REF_FIRST="mxram 400" bench/search_at_scale.sh ...
#     commands that the reference build runs before it reads the data (an
#     older build may need memory set by hand for the larger sets)
#
# XOL names this side's build (default build/bin/xol, made by build.sh
# when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:?usage: bench/search_at_scale.sh REFERENCE_XOL [data directory]}
xol=${XOL:-$root/build/bin/xol}
if [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi
read -r -a taxa <<< "${TAXA:-250 500 1000 2000}"
runs=${RUNS:-3}
cpu=${CPU:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data_dir=${2:-$work}
mkdir -p "$data_dir"

# A matrix of $2 taxa x 1500 DNA sites in NEXUS file $1.
simulate() { python3 "$root/bench/simulate_dna.py" "$1" "$2"; }

. "$root/bench/side_by_side.sh"

# One run: "seconds best-score". The data file is read by the command string,
# after the reference's REF_FIRST commands when the build is the reference.
run() {
  local first=""
  if [ "$1" = "$reference" ] && [ -n "${REF_FIRST:-}" ]; then first="$REF_FIRST;"; fi
  timed_run "$1" ",${first}p $2;hold 1000;rseed 1;xmult;quit;" "" 's/^Best score: \([0-9.]*[0-9]\).*/\1/p'
}

side_by_side_heading "best score"
for n in "${taxa[@]}"; do
  file=$data_dir/sim$n.nex
  [ -f "$file" ] || simulate "$file" "$n"
  side_by_side_row "$n" "$file" "$runs"
done
