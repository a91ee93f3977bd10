#!/usr/bin/env python3
"""A NEXUS matrix of DNA sites evolved down a random tree from a fixed seed.

  bench/simulate_dna.py FILE [TAXA [SITES]]   (default 1000 taxa, 1500 sites)

Each branch changes a site with a probability drawn for it (0.005 to 0.04,
0.05 on the terminal branches); the same arguments always give the same file.
"""
import random
import sys

r = random.Random(1)
taxa = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
sites = int(sys.argv[3]) if len(sys.argv) > 3 else 1500


def evolve(seq, p):
    return [r.choice('ACGT') if r.random() < p else x for x in seq]


rows = {}
stack = [(list(range(taxa)), [r.choice('ACGT') for _ in range(sites)])]
while stack:
    group, seq = stack.pop()
    if len(group) == 1:
        rows[group[0]] = ''.join(evolve(seq, 0.05))
        continue
    cut = r.randint(1, len(group) - 1)
    stack.append((group[:cut], evolve(seq, r.uniform(0.005, 0.04))))
    stack.append((group[cut:], evolve(seq, r.uniform(0.005, 0.04))))
with open(sys.argv[1], 'w') as f:
    f.write('#NEXUS\nBEGIN DATA;\n  DIMENSIONS NTAX=%d NCHAR=%d;\n' % (taxa, sites))
    f.write('  FORMAT DATATYPE=DNA MISSING=? GAP=-;\n  MATRIX\n')
    for t in range(taxa):
        f.write('    s%d  %s\n' % (t + 1, rows[t]))
    f.write('  ;\nEND;\n')
