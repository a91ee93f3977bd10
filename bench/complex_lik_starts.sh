#!/usr/bin/env bash
# mklik with complexes of dependent characters, for two builds of the
# program (a reference build, e.g. of the main branch, and this one): small
# random sets whose likelihood has many maxima, each with one complex (a
# tail and two features absent without it) beside two free characters of
# three states, on a random tree: "small" holds 97 sets of 6 to 8 taxa and
# a set of 7 taxa where one search from the parsimony lengths ends 3.6 log
# units below the best, "large" 20 sets of 30 to 40 taxa. Per group and
# build: how many sets end more than 0.1 and more than 0.01 log units worse
# than the best of 20 searches from perturbed lengths (`lset perturb 10
# 20`, run by the reference build), and the seconds of user time of REPS
# calls of mklik on every set (pinned to one core).
#
#   bench/complex_lik_starts.sh REFERENCE_XOL
#   REPS=50 CPU=3 SETS="small" bench/complex_lik_starts.sh ...
#     calls per set for the times (default 100 for small, 10 for large),
#     core (default 0), groups of sets (default small large)
#
# XOL names this side's build (default build/bin/xol, made by build.sh
# when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:?usage: bench/complex_lik_starts.sh REFERENCE_XOL}
xol=${XOL:-$root/build/bin/xol}
if [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi
cpu=${CPU:-0}
read -r -a groups <<< "${SETS:-small large}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sets of a group: count, fewest and most taxa, seed.
make_sets() {
  python3 - "$work/$1" "$2" "$3" "$4" "$5" << 'EOF'
import os, random, sys
out, n, fewest, most, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
rng = random.Random(seed)
os.makedirs(out, exist_ok=True)
def write(k, rows, tree):
    with open(os.path.join(out, 'c%03d.run' % k), 'w') as f:
        f.write('xlinks = 2 ;\nxlinks & 0 ;\nxread\n5 %d\n%s\n;\n' % (len(rows), '\n'.join(rows)))
        f.write('xlinks 2 :0 < 3 - > 2 :0 < 4 - > ;\ntread %s;\nreroot;\nproc/;\n' % tree)
for k in range(n):
    taxa = rng.randint(fewest, most)
    rows = []
    for t in range(taxa):
        tail = '0' if rng.random() < 0.2 else '1'
        cells = [rng.choice('012'), rng.choice('012'), tail]
        cells += ['-' if tail == '0' else rng.choice('01') for _ in range(2)]
        for i in range(5):
            if rng.random() < 0.1 and not (i > 2 and tail == '0'):
                cells[i] = '?'
        rows.append('t%d %s' % (t, ''.join(cells)))
    forest = ['t%d' % t for t in range(taxa)]
    while len(forest) > 1:
        a = forest.pop(rng.randrange(len(forest)))
        b = rng.randrange(len(forest))
        forest[b] = '(%s %s)' % (a, forest[b])
    write(k, rows, forest[0])
if fewest < 10:
    write(n, ['t0 210--', 't1 ?1101', 't2 10111', 't3 01110', 't4 10111', 't5 ?0111', 't6 2?101'],
          '(t0 (((t3 t4) t6) (t2 (t1 t5))))')
EOF
}

# The value of mklik on FILE by BUILD, with the settings in PRE.
value() {
  "$1" ",proc $2;lset noxbuffer;$3macro=;var: a;report-;set a mklik[0];quote V 'a';quit;" < /dev/null 2>&1 |
    sed -n 's/^V //p'
}

# User seconds of REPS calls of mklik on every set of GROUP by BUILD.
seconds() {
  local total=0 f s
  for f in "$work/$1"/c*.run; do
    s=$({ /usr/bin/time -f "TIME %U" taskset -c "$cpu" "$2" \
      ",proc $f;lset noxbuffer;macro=;var: a;report-;loop 1 $3 set a mklik[0]; stop;quit;" < /dev/null > /dev/null; } 2>&1 |
      sed -n 's/^TIME //p')
    total=$(echo "$total + $s" | bc)
  done
  echo "$total"
}

printf '%-6s %5s | %-9s %8s %8s %9s | %-9s %8s %8s %9s | %s\n' group sets build ">0.1" ">0.01" seconds build ">0.1" \
  ">0.01" seconds "ratio (this / ref)"
for g in "${groups[@]}"; do
  case $g in
    small) make_sets small 97 6 8 49 && reps=${REPS:-100} ;;
    large) make_sets large 20 30 40 50 && reps=${REPS:-10} ;;
    *) echo "unknown group $g" >&2 && exit 2 ;;
  esac
  : > "$work/$g.values"
  for f in "$work/$g"/c*.run; do
    echo "$(value "$reference" "$f" "lset perturb 10 20;") $(value "$reference" "$f" "") $(value "$xol" "$f" "")" \
      >> "$work/$g.values"
  done
  rs=$(seconds "$g" "$reference" "$reps")
  ts=$(seconds "$g" "$xol" "$reps")
  awk -v g="$g" -v rs="$rs" -v ts="$ts" '
    { n++; if ($2 - $1 > 0.1) r1++; if ($2 - $1 > 0.01) r2++; if ($3 - $1 > 0.1) t1++; if ($3 - $1 > 0.01) t2++ }
    END { printf "%-6s %5d | %-9s %8d %8d %9.2f | %-9s %8d %8d %9.2f | %.2f\n", g, n, "ref", r1, r2, rs, "this", t1, t2, ts,
          ts / rs }' "$work/$g.values"
done
