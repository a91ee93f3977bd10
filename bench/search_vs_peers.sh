#!/usr/bin/env bash
# Side-by-side timing of tree searches, in one go on this machine: xol's
# `mult` (10 random addition sequences, SPR then TBR), `mult` followed by
# `bbreak` on its trees, `mult` followed by `sectsch` on its trees, `ratchet`
# from one Wagner tree (its default iterations, and until it reaches
# pratchet's length), `xmult` (its defaults, level 5 with 3 hits, and until it
# reaches pratchet's length), phangorn's `pratchet` (R) and PHYLIP's
# `dnapars` (10 jumbled addition sequences), each on the same DNA data sets
# under equal weights. Prints, per data set and program, the best length
# reached and the seconds it took to reach it (the whole run: each program
# stops when it has its best).
#
#   bench/search_vs_peers.sh [data directory]   (default: ../shared/data beside the repository)
#
# Installs r-cran-phangorn and phylip when missing (apt-get, through sudo when
# not root) and builds the Release program (build.sh) when it is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
data_dir=${1:-$root/../shared/data}
data_dir=$(cd "$data_dir" && pwd)
sets=(laurasiatherian-dna.nex sim200-dna.nex)

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
install_packages() {
  as_root apt-get install -y --no-install-recommends "$@" || {
    as_root apt-get update && as_root apt-get install -y --no-install-recommends "$@"
  }
}
if ! command -v Rscript > /dev/null || ! Rscript -e 'library(phangorn)' > /dev/null 2>&1; then
  install_packages r-cran-phangorn
fi
if ! command -v dnapars > /dev/null && [ ! -x /usr/lib/phylip/bin/dnapars ]; then
  install_packages phylip
fi
dnapars=$(command -v dnapars || echo /usr/lib/phylip/bin/dnapars)
# XOL names another build of the program (a Release build beside a Debug one).
xol=${XOL:-$root/build/bin/xol}
[ -x "$xol" ] || (cd "$root" && ./build.sh)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds since the epoch, with fractions.
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
# The score of the last summary line of a search in xol's output.
xol_best() { grep -o 'Best score ([A-Z]*): [0-9]*' | tail -1 | awk '{ print $NF }'; }
# The score of the trees a ratchet or drift saved, in xol's output.
xol_saved() { grep -o 'Saved [0-9]* trees of score [0-9]*' | tail -1 | awk '{ print $NF }'; }
# The score of the closing line of a sectorial search in xol's output.
xol_sectsch() { grep -o 'Sectorial search ([A-Z]*), best score: [0-9]*' | tail -1 | awk '{ print $NF }'; }
# The score of the last xmult summary in xol's output.
xol_xmult() { grep -o 'Best score: [0-9]*' | tail -1 | awk '{ print $NF }'; }

printf '%-24s %-28s %12s %10s\n' "data" "program" "best length" "seconds"
for set in "${sets[@]}"; do
  file=$data_dir/$set
  [ -f "$file" ] || { echo "missing $file" >&2; exit 1; }

  # xol: mult alone, then mult and bbreak in one run.
  start=$(now)
  best=$("$xol" "$file" ',hold 1000;mult;' | xol_best)
  printf '%-24s %-28s %12s %10s\n' "$set" "xol mult" "$best" "$(elapsed "$start" "$(now)")"
  start=$(now)
  best=$("$xol" "$file" ',hold 1000;mult;bbreak;' | xol_best)
  printf '%-24s %-28s %12s %10s\n' "$set" "xol mult + bbreak" "$best" "$(elapsed "$start" "$(now)")"
  # mult, then sectorial searches on its trees (random sectors, defaults).
  start=$(now)
  best=$("$xol" "$file" ',hold 1000;mult;sectsch;' | xol_sectsch)
  printf '%-24s %-28s %12s %10s\n' "$set" "xol mult + sectsch" "$best" "$(elapsed "$start" "$(now)")"

  # phangorn: the parsimony ratchet with its default settings, timed inside R
  # (reading the file and loading the package excluded).
  Rscript --vanilla - "$file" "$work/infile" > "$work/pratchet.out" 2> "$work/pratchet.err" << 'EOF'
suppressMessages(library(phangorn))
args <- commandArgs(TRUE)
d <- read.phyDat(args[1], format = "nexus", type = "DNA")
set.seed(1)
t0 <- proc.time()[["elapsed"]]
tree <- pratchet(d, trace = 0)
t1 <- proc.time()[["elapsed"]]
cat(parsimony(tree, d), sprintf("%.2f", t1 - t0), "\n")
# The same matrix for dnapars: sequential PHYLIP, names of 10 characters,
# gaps as missing entries (as xol reads them).
m <- as.character(d)
m[m == "-"] <- "?"
lines <- sprintf("%-10s%s", sprintf("T%04d", seq_len(nrow(m))), apply(m, 1, paste, collapse = ""))
writeLines(c(sprintf("%d %d", nrow(m), ncol(m)), lines), args[2])
EOF
  read -r best seconds < "$work/pratchet.out"
  printf '%-24s %-28s %12s %10s\n' "$set" "phangorn pratchet" "$best" "$seconds"

  # xol's ratchet from one Wagner tree: its default 50 iterations, then the
  # time it takes to reach pratchet's length (the run stops there).
  start=$(now)
  best=$("$xol" "$file" ',hold 1000;rseed 1;mult 1=wagner;ratchet;' | xol_saved)
  printf '%-24s %-28s %12s %10s\n' "$set" "xol ratchet (50 iter.)" "$best" "$(elapsed "$start" "$(now)")"
  peer=$(awk '{ printf "%d", $1 }' "$work/pratchet.out")
  start=$(now)
  best=$("$xol" "$file" ",hold 1000;rseed 1;mult 1=wagner;ratchet=iter 1000 findscore $peer;" | xol_saved)
  printf '%-24s %-28s %12s %10s\n' "$set" "xol ratchet to $peer" "$best" "$(elapsed "$start" "$(now)")"

  # xol's xmult: its defaults, level 5 with 3 hits, and until a hit reaches
  # pratchet's length (the target score every hit must reach).
  start=$(now)
  best=$("$xol" "$file" ',hold 1000;rseed 1;xmult;' | xol_xmult)
  printf '%-24s %-28s %12s %10s\n' "$set" "xol xmult (defaults)" "$best" "$(elapsed "$start" "$(now)")"
  start=$(now)
  best=$("$xol" "$file" ',hold 1000;rseed 1;xmult=level 5 hits 3;' | xol_xmult)
  printf '%-24s %-28s %12s %10s\n' "$set" "xol xmult (level 5, 3 hits)" "$best" "$(elapsed "$start" "$(now)")"
  start=$(now)
  best=$("$xol" "$file" ",hold 1000;rseed 1;xmult=targetscore $peer;" | xol_xmult)
  printf '%-24s %-28s %12s %10s\n' "$set" "xol xmult to $peer" "$best" "$(elapsed "$start" "$(now)")"

  # dnapars: 10 jumbled addition sequences (seed 7), up to 100 trees kept.
  (
    cd "$work"
    rm -f outfile outtree
    start=$(now)
    printf 'J\n7\n10\nY\n' | "$dnapars" > dnapars.log 2>&1
    end=$(now)
    best=$(grep -o 'requires a total of *[0-9.]*' outfile | awk '{ print $NF }' | sort -n | head -1)
    printf '%-24s %-28s %12s %10s\n' "$set" "PHYLIP dnapars (10 jumbles)" "${best%.000}" "$(elapsed "$start" "$end")"
  )
done
