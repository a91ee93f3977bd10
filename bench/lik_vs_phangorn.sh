#!/usr/bin/env bash
# The likelihood of one tree with its branch lengths estimated, side by side
# with R's phangorn (optim.pml, model JC, edges only) on the same tree and
# data: the DNA of examples/laurasiatherian-dna.nex (47 taxa) and simulated
# DNA of 200 and 1000 taxa (bench/simulate_dna.py), on the neighbour-joining
# tree of the data resolved into a binary one; and saturated DNA that
# phangorn simulates (simSeq, Jukes-Cantor) on a random tree (rtree) with
# long branches, on that tree: sat25a, sat25b and sat25c (25 taxa, 40 sites,
# branches up to 1, 2 and 3 substitutions per site) and sat50 (50 taxa, 60
# sites, up to 2), whose likelihood has many maxima. Both programs start from
# the tree (phangorn from its lengths, the neighbour-joining or simulated
# ones) and estimate every branch. xol scores it with `lik` (Jukes-Cantor)
# and with `mklik` under four states (the Mk model of four states is the
# Jukes-Cantor model). Times are wall seconds: for xol the whole run
# (reading included), for phangorn the optimisation alone.
#
#   bench/lik_vs_phangorn.sh [path/to/xol] [set...]   (47 200 1000 sat25a sat25b sat25c sat50)
#
# SCORES="lik" (or "mklik") limits the scores of xol; a run of xol that takes
# longer than LIMIT seconds (default 1200) is stopped and shows nan.
# Use the Release build (cmake -B build-rel -DCMAKE_BUILD_TYPE=Release
# -DXOL_TESTS=OFF). Needs Rscript with phangorn.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
xol=${1:-$here/../build-rel/bin/xol}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(47 200 1000 sat25a sat25b sat25c sat50)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/pml.R" << 'EOF'
# Writes the tree for xol (taxa by their number in the file) and prints the
# optimised log-likelihood of phangorn and its seconds.
suppressMessages(library(phangorn))
a <- commandArgs(TRUE)
d <- read.phyDat(a[1], format = 'nexus', type = 'DNA')
order <- names(read.nexus.data(a[1]))
tr <- multi2di(NJ(dist.ml(d)))
tr$edge.length[tr$edge.length < 1e-4] <- 1e-4
x <- tr
x$tip.label <- as.character(match(tr$tip.label, order) - 1)
x$edge.length <- NULL
nw <- gsub(',', ' ', sub(';$', '', write.tree(x)))
writeLines(paste0('tread ', nw, ';'), a[2])
s <- system.time(f <- optim.pml(pml(unroot(tr), d, model = 'JC'), optEdge = TRUE,
                                control = pml.control(trace = 0)))
cat(sprintf('%.4f %.3f\n', f$logLik, s[['elapsed']]))
EOF

cat > "$work/sat.R" << 'EOF'
# Simulates saturated DNA on a random tree (taxa, sites, longest branch and
# seed as arguments), writes it and the tree for xol (taxa by their number
# in the file) and prints the optimised log-likelihood of phangorn from the
# tree's own lengths and its seconds.
suppressMessages(library(phangorn))
a <- commandArgs(TRUE)
set.seed(as.integer(a[4]))
tr <- rtree(as.integer(a[1]))
tr$edge.length <- tr$edge.length * as.numeric(a[3])
d <- simSeq(tr, l = as.integer(a[2]))
write.phyDat(d, a[5], format = 'nexus')
x <- tr
x$tip.label <- as.character(match(tr$tip.label, names(d)) - 1)
x$edge.length <- NULL
writeLines(paste0('tread ', gsub(',', ' ', sub(';$', '', write.tree(x))), ';'), a[6])
s <- system.time(f <- optim.pml(pml(unroot(tr), d, model = 'JC'), optEdge = TRUE,
                                control = pml.control(trace = 0)))
cat(sprintf('%.4f %.3f\n', f$logLik, s[['elapsed']]))
EOF

now() { date +%s.%N; }
printf '%-6s %-6s %14s %9s %14s %9s %9s\n' set score "xol logL" "xol s" "phangorn logL" "phang. s" "xol-ph"
for n in "${sizes[@]}"; do
  data=$work/sim$n.nex
  case $n in
    47) data=$here/../examples/laurasiatherian-dna.nex ;;
    sat25a) set -- 25 40 1 2101 ;;
    sat25b) set -- 25 40 2 2102 ;;
    sat25c) set -- 25 40 3 2103 ;;
    sat50) set -- 50 60 2 2104 ;;
    *) python3 "$here/simulate_dna.py" "$data" "$n" 1500 ;;
  esac
  if [ "${n#sat}" != "$n" ]; then
    read -r theirs their_s < <(Rscript "$work/sat.R" "$@" "$data" "$work/tree$n.run" 2> /dev/null)
  else
    read -r theirs their_s < <(Rscript "$work/pml.R" "$data" "$work/tree$n.run" 2> /dev/null)
  fi
  for how in ${SCORES:-lik mklik}; do
    if [ $how = lik ]; then
      cmd=",proc $data;proc $work/tree$n.run;lik 0;"
    else
      cmd=",proc $data;proc $work/tree$n.run;lset gstatespace 4;macro=;var: a;report-;set a mklik[0];report=;quote Ln lik (tree 0) = 'a';"
    fi
    t0=$(now)
    out=$(timeout "${LIMIT:-1200}" "$xol" "$cmd" < /dev/null 2>&1 || true)
    t1=$(now)
    ours=$(printf '%s\n' "$out" | sed -n 's/^Ln lik (tree 0) = \([0-9.]*\).*/\1/p' | tail -1)
    [ -z "$ours" ] && ours=nan
    awk -v n="$n" -v h="$how" -v o="$ours" -v os="$(echo "$t1 - $t0" | bc)" -v p="$theirs" -v ps="$their_s" \
      'BEGIN { printf "%-6s %-6s %14.4f %9.2f %14.4f %9.2f %9.4f\n", n, h, -o, os, p, ps, -o - p }'
  done
done
