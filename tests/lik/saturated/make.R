# Saturated DNA for the branch-length searches: R's phangorn simulates 40
# Jukes-Cantor sites on a random tree of 25 taxa (ape's rtree, branches
# stretched to up to 2 substitutions per site), and optimises the branch
# lengths of that tree (optim.pml, model JC, edges only) from three starts:
# the tree's own lengths, 0.1 on every branch, and its parsimony lengths
# (acctran) per site. Writes satN.nex (the data), satN.run (the tree for
# xol, taxa by their number in the file) and phangorn.txt (per set the best
# of the three log-likelihoods, then the three). Run in this folder:
#   Rscript make.R
suppressMessages(library(phangorn))
out <- c()
for (seed in c(108, 123)) {
  set.seed(seed)
  tr <- rtree(25)
  tr$edge.length <- tr$edge.length * 2
  d <- simSeq(tr, l = 40)
  name <- paste0('sat', seed)
  write.phyDat(d, paste0(name, '.nex'), format = 'nexus')
  x <- tr
  x$tip.label <- as.character(match(tr$tip.label, names(d)) - 1)
  x$edge.length <- NULL
  writeLines(paste0('tread ', gsub(',', ' ', sub(';$', '', write.tree(x))), ';'), paste0(name, '.run'))
  ut <- unroot(tr)
  best <- function(t0) optim.pml(pml(t0, d, model = 'JC'), optEdge = TRUE, control = pml.control(trace = 0))$logLik
  flat <- ut
  flat$edge.length[] <- 0.1
  pars <- acctran(ut, d)
  pars$edge.length <- pmax(pars$edge.length / 40, 1e-3)
  v <- c(best(ut), best(flat), best(pars))
  out <- c(out, sprintf('%s %.6f %.6f %.6f %.6f', name, max(v), v[1], v[2], v[3]))
}
writeLines(out, 'phangorn.txt')
