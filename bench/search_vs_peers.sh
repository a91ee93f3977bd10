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
#   bench/search_vs_peers.sh [data directory [data set ...]]
#     (default: ../shared/data beside the repository; all data sets below)
#   ONLY="dnapars" bench/search_vs_peers.sh ...   runs only the rows of the
#     programs named (xol, pratchet, dnapars); the xol rows that aim at
#     pratchet's length need pratchet too.
#
# Then, with equal time budgets for every program, on sim300-hard-dna.nex
# and on a simulated set of 1000 taxa (1500 DNA sites evolved down a random
# tree from a fixed seed, made by this script in its scratch folder): the
# best length each program has within each budget. xol runs `xmult` under
# `timeout` once per budget; pratchet goes on one iteration at a time from
# its last tree, and has at each budget the length of the last iteration
# ended within it; dnapars (10 jumbles) runs once for the largest budget and
# counts for the budgets it ended within ("-" for the others).
#
#   BUDGETS="5 20" bench/search_vs_peers.sh ...   other budgets in seconds
#     (default 10 60 300), e.g. for a short trial
#   BUDGET_SETS="sim300-hard-dna.nex" ...          other sets for the budget
#     table (files of the data directory; "sim1000" is the simulated set;
#     empty: no budget table)
#   SEEDS="1 2 3" ...        a row per seed for xol and pratchet in the
#     budget table (default 1): the random seed of each run
#   XMULT="level 10 ..." ... the options of xol's xmult in the budget table
#     (default "level 5 hits 100 replications 900")
#   BUDGETS_ONLY=1 ...       only the budget table
#
# A program that fails or finds no length gives the row "failed" (with its
# exit status) and the script goes on. dnapars is slow on the larger set: its
# 10 jumbles with global rearrangements of every tied tree take 12 to 13
# minutes of one core on sim200.
#
# Installs r-cran-phangorn and phylip when missing (apt-get, through sudo when
# not root) and builds the Release program (build.sh) when it is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
data_dir=${1:-$root/../shared/data}
data_dir=$(cd "$data_dir" && pwd)
sets=(laurasiatherian-dna.nex sim200-dna.nex)
[ $# -gt 1 ] && sets=("${@:2}")
read -r -a budgets <<< "${BUDGETS:-10 60 300}"
read -r -a budget_sets <<< "${BUDGET_SETS-sim300-hard-dna.nex sim1000}"
only=" ${ONLY:-xol pratchet dnapars} "
runs() { [[ $only == *" $1 "* ]]; }

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
install_packages() {
  as_root apt-get install -y --no-install-recommends "$@" || {
    as_root apt-get update && as_root apt-get install -y --no-install-recommends "$@"
  }
}
# R with phangorn also writes the PHYLIP matrix that dnapars reads.
if ! command -v Rscript > /dev/null || ! Rscript -e 'library(phangorn)' > /dev/null 2>&1; then
  install_packages r-cran-phangorn
fi
if runs dnapars && ! command -v dnapars > /dev/null && [ ! -x /usr/lib/phylip/bin/dnapars ]; then
  install_packages phylip
fi
dnapars=$(command -v dnapars || echo /usr/lib/phylip/bin/dnapars)
# XOL names another build of the program (a Release build beside a Debug one).
xol=${XOL:-$root/build/bin/xol}
if runs xol && [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The matrix of a NEXUS file as dnapars reads it, in $work/infile:
# sequential PHYLIP, names of 10 characters, gaps as missing entries (as xol
# reads them).
phylip_matrix() {
  Rscript --vanilla - "$1" "$work/infile" > /dev/null 2> "$work/convert.err" << 'EOF' || true
suppressMessages(library(phangorn))
args <- commandArgs(TRUE)
d <- read.phyDat(args[1], format = "nexus", type = "DNA")
m <- as.character(d)
m[m == "-"] <- "?"
lines <- sprintf("%-10s%s", sprintf("T%04d", seq_len(nrow(m))), apply(m, 1, paste, collapse = ""))
writeLines(c(sprintf("%d %d", nrow(m), ncol(m)), lines), args[2])
EOF
}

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

# One row: data set, program, length ("failed" and the exit status when
# there is none), seconds.
row() {
  local best=$3
  [ -n "$best" ] || best="failed (rc ${5:-0})"
  printf '%-24s %-28s %12s %10s\n' "$1" "$2" "$best" "$4"
}
# One xol run on the data set: row label, commands, the filter of its score.
xol_row() {
  local start status=0 out
  start=$(now)
  out=$("$xol" "$file" "$2" 2>&1) || status=$?
  row "$set" "$1" "$(printf '%s\n' "$out" | "$3" || true)" "$(elapsed "$start" "$(now)")" "$status"
}

[ -n "${BUDGETS_ONLY:-}" ] && sets=()
read -r -a seeds <<< "${SEEDS:-1}"
xmult_options=${XMULT:-level 5 hits 100 replications 900}

[ ${#sets[@]} -eq 0 ] || printf '%-24s %-28s %12s %10s\n' "data" "program" "best length" "seconds"
for set in "${sets[@]}"; do
  file=$data_dir/$set
  if [ ! -f "$file" ]; then
    echo "missing $file" >&2
    continue
  fi

  if runs xol; then
    # xol: mult alone, then mult and bbreak in one run.
    xol_row "xol mult" ',hold 1000;mult;' xol_best
    xol_row "xol mult + bbreak" ',hold 1000;mult;bbreak;' xol_best
    # mult, then sectorial searches on its trees (random sectors, defaults).
    xol_row "xol mult + sectsch" ',hold 1000;mult;sectsch;' xol_sectsch
  fi

  # The same matrix for dnapars.
  rm -f "$work/infile"
  if runs dnapars; then phylip_matrix "$file"; fi

  # phangorn: the parsimony ratchet with its default settings, timed inside R
  # (reading the file and loading the package excluded).
  peer=""
  if runs pratchet; then
    status=0
    Rscript --vanilla - "$file" > "$work/pratchet.out" 2> "$work/pratchet.err" << 'EOF' || status=$?
suppressMessages(library(phangorn))
args <- commandArgs(TRUE)
d <- read.phyDat(args[1], format = "nexus", type = "DNA")
set.seed(1)
t0 <- proc.time()[["elapsed"]]
tree <- pratchet(d, trace = 0)
t1 <- proc.time()[["elapsed"]]
cat(parsimony(tree, d), sprintf("%.2f", t1 - t0), "\n")
EOF
    best="" seconds=""
    read -r best seconds < "$work/pratchet.out" || true
    row "$set" "phangorn pratchet" "$best" "$seconds" "$status"
    peer=$(awk '{ printf "%d", $1 }' "$work/pratchet.out")
  fi

  if runs xol; then
    # xol's ratchet from one Wagner tree: its default 50 iterations, then the
    # time it takes to reach pratchet's length (the run stops there).
    xol_row "xol ratchet (50 iter.)" ',hold 1000;rseed 1;mult 1=wagner;ratchet;' xol_saved
    if [ -n "$peer" ]; then
      xol_row "xol ratchet to $peer" ",hold 1000;rseed 1;mult 1=wagner;ratchet=iter 1000 findscore $peer;" xol_saved
    fi
    # xol's xmult: its defaults, level 5 with 3 hits, and until a hit reaches
    # pratchet's length (the target score every hit must reach).
    xol_row "xol xmult (defaults)" ',hold 1000;rseed 1;xmult;' xol_xmult
    xol_row "xol xmult (level 5, 3 hits)" ',hold 1000;rseed 1;xmult=level 5 hits 3;' xol_xmult
    if [ -n "$peer" ]; then
      xol_row "xol xmult to $peer" ",hold 1000;rseed 1;xmult=targetscore $peer;" xol_xmult
    fi
  fi

  # dnapars: 10 jumbled addition sequences (seed 7), its default of up to
  # 10000 trees kept. The least total of the trees it writes is its length.
  if runs dnapars; then
    (
      cd "$work"
      rm -f outfile outtree
      status=0
      start=$(now)
      if [ -s infile ]; then
        printf 'J\n7\n10\nY\n' | "$dnapars" > dnapars.log 2>&1 || status=$?
      else
        status="no matrix: $(tail -1 convert.err 2> /dev/null)"
      fi
      end=$(now)
      best=$(grep -so 'requires a total of *[0-9.]*' outfile | awk '{ print $NF }' | sort -n | head -1 || true)
      row "$set" "PHYLIP dnapars (10 jumbles)" "${best%.000}" "$(elapsed "$start" "$end")" "$status"
    )
  fi
done

# ---------------------------------------------------------------------------
# Equal time budgets
# ---------------------------------------------------------------------------

[ ${#budget_sets[@]} -gt 0 ] && [ ${#budgets[@]} -gt 0 ] || exit 0
largest=0
for b in "${budgets[@]}"; do [ "$b" -gt "$largest" ] && largest=$b; done

# The simulated set: 1000 taxa, 1500 DNA sites evolved down a random tree
# (each branch changes a site with a probability drawn for it), seed 1.
simulate_1000() { python3 "$root/bench/simulate_dna.py" "$1" 1000; }

# The best length within a budget: the least length among the lines
# "seconds length" of a file whose seconds are within it; "-" when none.
within() { awk -v b="$1" '$1 <= b && (best == "" || $2 < best) { best = $2 } END { print best == "" ? "-" : best }' "$2"; }

budget_row() {
  printf '%-24s %-28s' "$1" "$2"
  for b in "${budgets[@]}"; do printf ' %10s' "$(within "$b" "$3")"; done
  echo
}

[ ${#sets[@]} -eq 0 ] || echo
printf '%-24s %-28s' "data (equal budgets)" "program"
for b in "${budgets[@]}"; do printf ' %10s' "${b} s"; done
echo

for set in "${budget_sets[@]}"; do
  if [ "$set" = sim1000 ]; then
    file=$work/sim1000-dna.nex
    [ -f "$file" ] || simulate_1000 "$file"
  else
    file=$data_dir/$set
  fi
  if [ ! -f "$file" ]; then
    echo "missing $file" >&2
    continue
  fi
  label=$(basename "$file")

  for seed in "${seeds[@]}"; do
    # The seed in the row's label when there are several.
    tag=""
    [ ${#seeds[@]} -gt 1 ] && tag=" seed $seed"
    if runs xol; then
      # xmult until the time is out (more replications and hits than any
      # budget lets it reach), once per budget.
      : > "$work/xol.times"
      for b in "${budgets[@]}"; do
        out=$("$xol" "$file" ",hold 1000;rseed $seed;timeout $b;xmult=$xmult_options;" 2>&1 || true)
        best=$(printf '%s\n' "$out" | xol_xmult || true)
        if [ -n "$best" ]; then echo "$b $best" >> "$work/xol.times"; else printf '%s\n' "$out" | tail -2 >&2; fi
      done
      budget_row "$label" "xol xmult ($(echo "$xmult_options" | awk '{ print $1, $2 }'))$tag" "$work/xol.times"
    fi

    if runs pratchet; then
      # One ratchet iteration at a time, each from the last tree, until the
      # largest budget is spent; the time and length after each.
      Rscript --vanilla - "$file" "$largest" "$seed" > "$work/pratchet.times" 2> "$work/pratchet.err" << 'R' || true
suppressMessages(library(phangorn))
args <- commandArgs(TRUE)
d <- read.phyDat(args[1], format = "nexus", type = "DNA")
limit <- as.numeric(args[2])
set.seed(as.integer(args[3]))
t0 <- proc.time()[["elapsed"]]
tree <- pratchet(d, maxit = 1, minit = 1, k = 1, trace = 0)
repeat {
  t <- proc.time()[["elapsed"]] - t0
  cat(sprintf("%.2f", t), parsimony(tree, d), "\n")
  if (t >= limit) break
  tree <- pratchet(d, start = tree, maxit = 1, minit = 1, k = 1, trace = 0)
}
R
      [ -s "$work/pratchet.times" ] || tail -2 "$work/pratchet.err" >&2
      budget_row "$label" "phangorn pratchet$tag" "$work/pratchet.times"
    fi
  done

  if runs dnapars; then
    rm -f "$work/infile" "$work/dnapars.times"
    phylip_matrix "$file"
    (
      cd "$work"
      rm -f outfile outtree
      : > dnapars.times
      if [ -s infile ]; then
        start=$(now)
        status=0
        printf 'J\n7\n10\nY\n' | timeout "$largest" "$dnapars" > dnapars.log 2>&1 || status=$?
        seconds=$(elapsed "$start" "$(now)")
        best=$(grep -so 'requires a total of *[0-9.]*' outfile | awk '{ print $NF }' | sort -n | head -1 || true)
        if [ -n "$best" ]; then
          echo "$seconds ${best%.000}" > dnapars.times
        elif [ "$status" = 124 ]; then
          echo "dnapars did not end within $largest s on $label" >&2
        else
          tail -2 dnapars.log >&2
        fi
      else
        echo "no matrix for dnapars: $(tail -1 convert.err 2> /dev/null)" >&2
      fi
    )
    budget_row "$label" "PHYLIP dnapars (10 jumbles)" "$work/dnapars.times"
  fi
done
