#!/usr/bin/env bash
# Side-by-side timing of searches with complexes of dependent characters,
# for two builds of the program (a reference build, e.g. of the main branch,
# and this one): simulated sets of growing size, each with a number of
# four-character complexes (a superordinate character, a dependent one, a
# dependent of that one with asymmetric costs, and a restricted one) beside
# free characters, evolved down a random tree from a fixed seed. Per set
# the best score each build reaches (they must agree) and the least and the
# median seconds of user time of a TBR search from Wagner trees, the two
# builds' runs alternating, each pinned to one core.
#
#   bench/complex_searches.sh REFERENCE_XOL
#   TAXA="60 120" RUNS=5 CPU=3 SYMMETRIC=1 COMPLEXES=12 FREE=60 bench/complex_searches.sh ...
#     other set sizes (default 40 80 160), runs per build (default 3),
#     core (default 0); SYMMETRIC=1 leaves out the asymmetric rule; the
#     numbers of complexes (default 30) and of free characters (default 10)
#
# XOL names this side's build (default build/bin/xol, made by build.sh
# when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:?usage: bench/complex_searches.sh REFERENCE_XOL}
xol=${XOL:-$root/build/bin/xol}
if [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi
read -r -a taxa <<< "${TAXA:-40 80 160}"
runs=${RUNS:-3}
cpu=${CPU:-0}
symmetric=${SYMMETRIC:-0}
complexes=${COMPLEXES:-30}
free=${FREE:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A script of $2 taxa in file $1: $complexes complexes of four characters
# and $free free characters, the rules after the matrix.
simulate() {
  python3 - "$1" "$2" "$symmetric" "$complexes" "$free" << 'EOF'
import random, sys
path, n, symmetric = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
complexes, free = int(sys.argv[4]), int(sys.argv[5])
rng = random.Random(n)
chars = 4 * complexes + free
states = [2, 3, 2, 3] * complexes + [2 + rng.randrange(3) for _ in range(free)]
# A random tree: taxa joined one by one to a random branch.
parent = {1: 0}
nodes = [0, 1]
nxt = n
for t in range(2, n):
    v = rng.choice(nodes[1:])
    h = nxt
    nxt += 1
    parent[h] = parent[v]
    parent[v] = h
    parent[t] = h
    nodes += [h, t]
children = {}
for v, p in parent.items():
    children.setdefault(p, []).append(v)
rows = {}
def evolve(v, row):
    row = [s if rng.random() > 0.12 else rng.randrange(states[c]) for c, s in enumerate(row)]
    if v < n:
        rows[v] = row
    for ch in children.get(v, []):
        evolve(ch, row)
evolve(0, [rng.randrange(s) for s in states])
with open(path, "w") as f:
    f.write("xwipe; xlinks=3; xread %d %d\n" % (chars, n))
    for t in range(n):
        r = [str(s) for s in rows[t]]
        for k in range(complexes):
            b = 4 * k
            if r[b] == "0":
                r[b + 1] = "-"
            if not symmetric and r[b + 1] in ("-", "0"):
                r[b + 2] = "-"
            if r[b] == "1":
                r[b + 3] = "0"
        f.write("T%d %s\n" % (t, "".join(r)))
    f.write(";\n")
    for k in range(complexes):
        b = 4 * k
        f.write("xlinks %d :0 < %d - >;" % (b, b + 1))
        if not symmetric:
            f.write("xlinks %d :0 - < %d - >;" % (b + 1, b + 2))
        f.write("xlinks %d :1 < %d 0 >;\n" % (b, b + 3))
    f.write("proc/;\n")
EOF
}

. "$root/bench/side_by_side.sh"

# One run: "seconds best-score".
run() {
  timed_run "$1" "$2" ",hold 100;rseed 1;mult=tbr rep 5;quit;" 's/^Best score ([^)]*): \([0-9.]*[0-9]\).*/\1/p'
}

side_by_side_heading "best score"
for n in "${taxa[@]}"; do
  file=$work/complexes$n.xol
  simulate "$file" "$n"
  side_by_side_row "$n" "$file" "$runs"
done
