#!/usr/bin/env python3
"""A data file of TAXA taxa (BASE.xol) and a file of TREES trees of them
(BASE.tre), for timing consensus and tree reading at scale (read the data,
make room for the trees with hold, then read the trees).

  bench/varied_trees.py BASE TAXA TREES SWAPS [names|numbers]

With SWAPS of 0 or more every tree is one random tree with SWAPS random
pairs of its labels exchanged (trees that share most groups, each with a
few of its own); with SWAPS below 0 every tree is a new random tree. The
trees name their taxa (names, the default) or give their numbers. The data
are 20 random characters of four states; the same arguments always give
the same files.
"""
import random
import sys

path, taxa, trees, swaps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
by_name = len(sys.argv) < 6 or sys.argv[5] != 'numbers'
r = random.Random(taxa * 7919 + trees * 31 + swaps)


def random_tree(labels):
    nodes = list(labels)
    while len(nodes) > 2:
        i, j = r.sample(range(len(nodes)), 2)
        a, b = nodes[i], nodes[j]
        for k in sorted((i, j), reverse=True):
            nodes.pop(k)
        nodes.append((a, b))
    return tuple(nodes)


def text(t, label):
    if isinstance(t, int):
        return label(t)
    return '(' + ' '.join(text(c, label) for c in t) + ')'


def relabel(t, m):
    if isinstance(t, int):
        return m.get(t, t)
    return tuple(relabel(c, m) for c in t)


label = (lambda t: 'taxon%d' % t) if by_name else str
base = (0, random_tree(range(1, taxa)))
with open(path + '.xol', 'w') as f:
    f.write('xread\n20 %d\n' % taxa)
    for t in range(taxa):
        f.write('taxon%d %s\n' % (t, ''.join(r.choice('0123') for _ in range(20))))
    f.write(';\n')
with open(path + '.tre', 'w') as f:
    f.write('tread\n')
    for k in range(trees):
        if swaps < 0:
            tree = (0, random_tree(range(1, taxa)))
        else:
            m = {}
            for _ in range(swaps):
                a, b = r.sample(range(1, taxa), 2)
                m[a], m[b] = m.get(b, b), m.get(a, a)
            tree = relabel(base, m)
        f.write(text(tree, label) + ('*\n' if k < trees - 1 else ';\n'))
