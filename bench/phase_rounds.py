#!/usr/bin/env python3
"""Where the time of a sector round goes, from a file of phase lines.

Reads the lines that the master and its tasks append to the file named by
XOL_PXOL_PHASES ("seconds process phase number"), splits them into rounds at
the master's "begin" lines and prints, after the label given, the median
milliseconds over the rounds (the first two, which spawn the tasks, left
out, in every run) of:
  round     from the master's begin to its having gathered every result
  first     from the start of the sectors to the first one cut: the whole
            data packed for searching, the tree scored, the sector drawn
  sending   from the start of the sectors to the last one sent
  setup     a task's time from its sector's arrival to its search's start
            (mean over the tasks / slowest task)
  search    a task's search (mean over the tasks / slowest task)
  gather    from the last task's return to the master's having gathered

    phase_rounds.py FILE LABEL

With --floor, the least a round of N tasks can take as the round runs (the
master cuts and sends the sectors one after another, and the round ends
with its slowest task), built from the rounds of one task: each drawn round
takes the master's part up to the first send and its part after the
task's return from one 1-task round, and N tasks' times from sector sent
to return from N others, the i-th started i sector cuts late. Printed
after the label, as ratios to the median 1-task round: the measured N-task
round, the floor with cutting free, and the floor with each further sector
cut, packed and sent in the median time the N-task rounds took for it.

    phase_rounds.py --floor ONE_TASK_FILE N_TASK_FILE N LABEL
"""
import random
import statistics
import sys
from collections import defaultdict


def rounds(lines):
    events = []
    for line in lines:
        parts = line.split()
        if len(parts) != 4:
            continue
        try:
            events.append((float(parts[0]), int(parts[1]), parts[2], int(parts[3])))
        except ValueError:
            continue
    # Each run of the rounds is a master of its own, whose first two rounds spawn.
    masters = {p for _, p, e, _ in events if e == "begin"}
    for master in masters:
        begins = [t for t, p, e, _ in events if p == master and e == "begin"]
        last = max(t for t, p, _, _ in events if p == master)
        for at in range(2, len(begins)):
            start, end = begins[at], begins[at + 1] if at + 1 < len(begins) else last + 1
            inside = [x for x in events if start <= x[0] < end and (x[1] == master or x[1] not in masters)]
            found = one_round(master, start, inside)
            if found:
                yield found


def one_round(master, start, inside):
    mine = {e: t for t, p, e, _ in inside if p == master and e != "sector_cut"}
    first_cut = min((t for t, p, e, _ in inside if p == master and e == "sector_cut"), default=None)
    tasks = defaultdict(dict)
    for t, p, e, _ in inside:
        if p != master:
            tasks[p][e] = t
    setup = [d["data_in"] - d["data_here"] for d in tasks.values() if "data_in" in d and "data_here" in d]
    search = [d["return"] - d["data_in"] for d in tasks.values() if "return" in d and "data_in" in d]
    returns = [d["return"] for d in tasks.values() if "return" in d]
    sent = sorted(t for t, p, e, _ in inside if p == master and e == "sector_sent")
    needed = ("gathered", "sectors", "sectors_sent")
    if not setup or not search or not sent or first_cut is None or any(k not in mine for k in needed):
        return None
    return {
        "task_times": [r - sent[0] for r in returns],
        "cut_gaps": [b - a for a, b in zip(sent, sent[1:])],
        "round": mine["gathered"] - start,
        "first": first_cut - mine["sectors"],
        "sending": mine["sectors_sent"] - mine["sectors"],
        "setup": (statistics.mean(setup), max(setup)),
        "search": (statistics.mean(search), max(search)),
        "gather": mine["gathered"] - max(returns),
    }


def read_rounds(path):
    with open(path) as f:
        return list(rounds(f))


def floor(one_task, many, n, label):
    ones = [r for r in one_task if len(r["task_times"]) == 1]
    if not ones or not many:
        print(f"{label} -")
        return
    base = statistics.median(r["round"] for r in ones)
    measured = statistics.median(r["round"] for r in many)
    gaps = [g for r in many for g in r["cut_gaps"]]
    cut = statistics.median(gaps) if gaps else 0.0
    draw = random.Random(1)
    free, cutting = [], []
    for _ in range(20000):
        one = draw.choice(ones)
        # The master's own parts of that round: up to the send, and after the return.
        ends = one["round"] - one["task_times"][0]
        times = [draw.choice(ones)["task_times"][0] for _ in range(n)]
        free.append(ends + max(times))
        cutting.append(ends + max(i * cut + t for i, t in enumerate(times)))
    print(
        f"{label} {measured / base:>8.2f} {statistics.median(free) / base:>10.2f} "
        f"{statistics.median(cutting) / base:>12.2f} {1000 * cut:>8.2f}"
    )


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--floor":
        floor(read_rounds(sys.argv[2]), read_rounds(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    found = read_rounds(sys.argv[1])
    label = sys.argv[2]
    if not found:
        print(f"{label} -")
        return

    def ms(values):
        return f"{1000 * statistics.median(values):.1f}"

    def pair(key):
        return ms([r[key][0] for r in found]) + " / " + ms([r[key][1] for r in found])

    print(
        f"{label} {ms([r['round'] for r in found]):>7} {ms([r['first'] for r in found]):>7} "
        f"{ms([r['sending'] for r in found]):>8} {pair('setup'):>12} {pair('search'):>12} "
        f"{ms([r['gather'] for r in found]):>7}"
    )


if __name__ == "__main__":
    main()
