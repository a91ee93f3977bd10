# The tree of tree700.run (taxa by number) and the value of its likelihood
# with every branch 0.1 under the Jukes-Cantor model, which is the Mk model
# of four states: Rscript phangorn_value.R big700.nex tree700.run (tree300.run
# and tree500.run: the same for the first 300 and 500 rows of big700.nex)
suppressMessages(library(phangorn))
args <- commandArgs(TRUE); file <- args[1]; out <- args[2]
d <- read.phyDat(file, format='nexus', type='DNA')
rows <- readLines(file); m <- grep('^ +[A-Za-z0-9_]+ +[ACGTacgt?-]+$', rows, value=TRUE)
order <- sub('^ +([^ ]+) .*$', '\\1', m)
set.seed(1)
tr <- rtree(length(d), tip.label=names(d), rooted=TRUE)
tr$edge.length[] <- 0.1
tr2 <- tr; tr2$tip.label <- as.character(match(tr$tip.label, order) - 1)
nw <- write.tree(tr2)
nw <- gsub(':[0-9.e-]+', '', nw); nw <- gsub(',', ' ', nw); nw <- sub(';$', '', nw)
writeLines(paste0('tread ', nw, ';'), out)
f <- pml(unroot(tr), d, model='JC')
cat(sprintf('%.6f\n', f$logLik))
