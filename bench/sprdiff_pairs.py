#!/usr/bin/env python3
"""A data file with two trees of the same taxa, the second made from the
first by random SPR moves, for timing SPR distances.

  bench/sprdiff_pairs.py FILE TAXA [MOVES]   (default MOVES: TAXA / 10)

Both trees are rooted on the first taxon; the same arguments always give
the same file.
"""
import random
import sys

path = sys.argv[1]
taxa = int(sys.argv[2])
moves = int(sys.argv[3]) if len(sys.argv) > 3 else taxa // 10
r = random.Random(taxa * 7919 + moves)

# A rooted binary tree as a parent map; node "R" is the root, whose
# children are taxon 0 and the ingroup.
parent = {}
nodes = 0


def new_node():
    global nodes
    nodes += 1
    return 'n%d' % nodes


top = new_node()
parent[top] = 'R'
parent[0] = 'R'
parent[1] = top
parent[2] = top
for t in range(3, taxa):
    # Any branch of the ingroup, its root branch included.
    b = r.choice([v for v in parent if v not in (0,)])
    n = new_node()
    parent[n] = parent[b]
    parent[b] = n
    parent[t] = n


def text(par):
    kids = {}
    for v, p in par.items():
        kids.setdefault(p, []).append(v)

    def walk(v):
        if isinstance(v, int):
            return 'T%d' % v
        return '(' + ' '.join(walk(c) for c in kids[v]) + ')'
    return walk('R')


first = text(parent)
second = dict(parent)
for _ in range(moves):
    while True:
        x = r.choice([v for v in second if v != 0 and second[v] != 'R'])
        below = set()
        for v in second:
            u = v
            while u != 'R':
                if u == x:
                    below.add(v)
                    break
                u = second[u]
        p = second[x]
        sister = [v for v in second if second[v] == p and v != x][0]
        # Any branch of the rest of the ingroup, its root branch included.
        places = [v for v in second if v not in below and v not in (0, p, sister)]
        if places:
            break
    # Clip x with its parent p, then put it on the branch above d.
    second[sister] = second[p]
    if top == p:
        top = sister
    d = r.choice(places)
    second[p] = second[d]
    second[d] = p
    if d == top:
        top = p
second_text = text(second)
with open(path, 'w') as f:
    f.write("xread\n'Pairs of trees'\n1 %d\n" % taxa)
    for t in range(taxa):
        f.write('T%d %d\n' % (t, t % 2))
    f.write(';\ntread %s * %s;\n' % (first, second_text))
