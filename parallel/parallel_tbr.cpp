// TBR swapping of one tree shared by the tasks of a job (the sisters). Each
// clipping task takes every P-th node; a better move found goes to task 0,
// the leader, which tests it on its own copy of the tree, makes it or
// refuses it, and tells every other task which moves it made, in which
// order, so that every copy stays equal to the leader's. When every
// clipping task has gone through all its nodes since the last move, the
// leader ends the run and holds the final tree.
#include "parallel/parallel_tbr.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "parallel/messages.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "search/search.h"
#include "trees/trees.h"

int aborted_pswap = 0;

namespace {

// Adds the time from its making to its end to a phase's total, whichever
// way the scope it lives in is left.
struct PhaseTime {
  double& total;
  double from = phase_clock();
  ~PhaseTime() { total += phase_clock() - from; }
};

// The state of one task's run.
struct PtbrRun {
  SharedTbrSwap* swap = nullptr;
  int mode = 0;  // 1 task order, 2 best score first, 3 as 2 with task 0 only checking
  int sisters = 1;
  int me = 0;
  int workers = 1;  // the clipping tasks (P)
  int shift = 0;    // 1 when task 0 clips nothing
  int msgnum = 0;   // the number of this task's next report
  std::vector<PswapEntry> list;
  // The leader's record of the sisters that have finished their cycle:
  // verdicts multicast so far, and how many had been sent when the last
  // one with a made move went out. A sister that reports its end after
  // reading every verdict up to that one stays finished until a verdict
  // with a made move goes out again.
  std::vector<char> finished;
  int verdicts_sent = 0;
  int moving_verdicts = 0;
  int verdicts_read = 0;  // on the other tasks: verdicts taken
  bool over = false;      // the end of the run came (or the leader was lost)
  // Phase timings (XOL_PXOL_PHASES): seconds setting up the swap (the data
  // packed for searching, the tree scored), clips, seconds clipping, moves
  // reported, seconds waiting for verdicts (and of them those with no verdict
  // come yet: the rest went to making the moves of the verdicts that came
  // meanwhile), moves made, reports refused, rounds; on
  // the other tasks the leader's moves made, and of the seconds making them
  // those spent clipping and scoring each (test_s).
  long clips = 0, reports = 0, made = 0, refused = 0, rounds = 0, reclips = 0, applied = 0;
  double setup_s = 0, clip_s = 0, wait_s = 0, idle_s = 0, round_s = 0, end_s = 0, apply_s = 0, test_s = 0;
  int leader() const { return task_identity.psister_ids[0]; }
};

// Reports and verdicts go over connections between the sisters rather than
// through the daemons: a task that reported a move waits with its subtree
// clipped until the verdict comes, and through the daemons each such wait
// took about 0.3 ms, a third of a clipping task's run. Verdicts go to each
// sister in turn, the end message the same way, so that the messages from
// the leader to a sister keep their order.
std::vector<int> other_sisters() {
  const std::vector<int>& ids = task_identity.psister_ids;
  return std::vector<int>(ids.begin() + 1, ids.end());
}

void send_end_message() {
  OutMessage out;
  out.add_int(1).add_int(0);
  if (task_identity.num_psisters > 1) out.send_direct(other_sisters(), TAG_FROM_LEADER);
}

bool all_finished(const PtbrRun& r) {
  for (int i = 1; i < r.sisters; ++i)
    if (!r.finished[static_cast<size_t>(i)]) return false;
  return true;
}

// Seconds between the leader's checks that the sisters it waits for still
// run, when no give-up time is set (tasks are not told the master's).
constexpr int SISTER_CHECK_SECONDS = 3;

// The give-up rule of the leader's waits: after the give-up time (or every
// few seconds without one), a sister that no longer runs counts as
// finished, and the leader shows the loss. A lost sister can report
// nothing more, so the wait stays bounded either way.
void give_up_lost_sisters(PtbrRun& r, time_t& noted) {
  if (lapsed(noted) <= (giveuptime > 0 ? giveuptime : SISTER_CHECK_SECONDS)) return;
  for (int i = 1; i < r.sisters; ++i)
    if (!r.finished[static_cast<size_t>(i)] && pvmlink::pstat(task_identity.psister_ids[static_cast<size_t>(i)]) != 0) {
      r.finished[static_cast<size_t>(i)] = 1;
      set_current_command("ERROR");
    }
  timeset(&noted);
}

// Takes the reports waiting, one per sister at most; reports of the end of
// a cycle update the record of finished sisters. A report that fails its
// checks is refused and changes nothing.
void take_reports(PtbrRun& r) {
  // One look for a report from any task first: the leader looks after each
  // of its clips, and most looks find nothing.
  if (r.sisters < 2 || pvmlink::probe(-1, TAG_TO_LEADER) <= 0) return;
  for (int i = 1; i < r.sisters; ++i) {
    const int tid = task_identity.psister_ids[static_cast<size_t>(i)];
    if (pvmlink::probe(tid, TAG_TO_LEADER) <= 0) continue;
    try {
      InMessage in(tid, TAG_TO_LEADER);
      const MoveReport m = read_move_report(in, r.mode, SharedTbrSwap::nodes(), task_identity.psister_ids);
      PswapEntry& e = r.list[static_cast<size_t>(m.task)];
      e = m.entry;
      e.received = 1;
      e.rejected = 0;
      if (m.entry.clip == 0) r.finished[static_cast<size_t>(m.task)] = m.verdicts_read >= r.moving_verdicts ? 1 : 0;
    } catch (const BadMessage& bad) {
      report_bad_message(TAG_TO_LEADER, tid, bad);
    }
  }
}

// The leader's round: takes the reports, tests and makes the moves in the
// order of the mode, and sends the verdict; the number of moves made.
int recv_and_chk_swaps(PtbrRun& r, int& cycle) {
  for (int i = 1; i < r.sisters; ++i) {
    r.list[static_cast<size_t>(i)].received = 0;
    r.list[static_cast<size_t>(i)].rejected = 0;
  }
  take_reports(r);
  bool moves = r.list[0].received != 0;
  for (int i = 1; i < r.sisters; ++i)
    if (r.list[static_cast<size_t>(i)].received && r.list[static_cast<size_t>(i)].clip) moves = true;
  if (!moves) return 0;
  if (r.list[0].received) r.list[0].score = -1;
  const std::vector<int> order = pswap_handling_order(r.list, r.mode);
  ++r.rounds;
  const double round_start = phase_clock();
  // Each move is made before the next is tested, but the last one accepted
  // only once the verdict is sent: the sisters waiting for it need nothing
  // of the leader's making of that move.
  int made = 0;
  bool to_make = false;
  for (int i : order) {
    PswapEntry& e = r.list[static_cast<size_t>(i)];
    if (to_make) {
      r.swap->make();
      to_make = false;
    }
    if (i != 0) {
      SharedMove move;
      if (!r.swap->legal(e.clip, e.root, e.dest)) {
        e.rejected = 1;
        ++r.refused;
        continue;
      }
      if (!r.swap->good_move(e.clip, e.root, e.dest, move)) {
        e.rejected = 1;
        ++r.refused;
        r.swap->put_back();
        continue;
      }
    }
    to_make = true;
    cycle = -r.workers;
    ++made;
  }
  OutMessage out;
  out.add_int(static_cast<int>(order.size()));
  for (int i : order) {
    const PswapEntry& e = r.list[static_cast<size_t>(i)];
    out.add_int(e.clip).add_int(e.root).add_int(e.dest).add_int(i).add_int(e.rejected).add_int(e.msgnum);
  }
  if (r.sisters > 1) out.send_direct(other_sisters(), TAG_FROM_LEADER);
  if (to_make) r.swap->make();
  r.made += made;
  r.round_s += phase_clock() - round_start;
  best_score_in_all_run = r.swap->score();
  ++r.verdicts_sent;
  if (made) {
    r.moving_verdicts = r.verdicts_sent;
    std::fill(r.finished.begin(), r.finished.end(), 0);
  }
  for (int i : order) {
    r.list[static_cast<size_t>(i)].clip = 1;
    r.list[static_cast<size_t>(i)].received = 0;
  }
  return made;
}

// Polls the master once unless a stop is already pending; true when the work must stop.
bool stop_pending() {
  if (!userstop) intrupt(1);
  return userstop != 0;
}

// On a task other than 0: takes the verdicts and makes their moves. idle:
// no subtree of this task is clipped; waiting: the verdict on this task's
// report is awaited. 1 when something was done or the run is over.
int get_and_do_swaps(PtbrRun& r, bool waiting, int& cycle, int& x) {
  int result = 0;
  long empty_polls = 0;
  time_t noted;
  timeset(&noted);
  const double limit = giveuptime > 0 ? 2.0 * giveuptime : 120.0;
  double idle_from = waiting ? phase_clock() : 0;
  for (;;) {
    if (pvmlink::probe(r.leader(), TAG_FROM_LEADER) > 0) {
      if (waiting) r.idle_s += phase_clock() - idle_from;
      if (stop_pending()) return 1;
      std::vector<PswapEntry> entries;
      try {
        InMessage in(r.leader(), TAG_FROM_LEADER);
        entries = read_verdict(in, r.sisters, SharedTbrSwap::nodes());
      } catch (const BadMessage& bad) {
        report_bad_message(TAG_FROM_LEADER, r.leader(), bad);
        continue;
      }
      r.list.assign(entries.begin(), entries.end());
      r.list.resize(std::max(r.list.size(), static_cast<size_t>(r.sisters)));
      for (const PswapEntry& e : entries)
        if (e.clip && e.task == r.me && e.msgnum == r.msgnum) {
          ++r.msgnum;
          waiting = false;
        }
      if (entries[0].clip == 0) {
        r.swap->put_back();
        r.over = true;
        return 1;
      }
      ++r.verdicts_read;
      if (r.swap->clipped()) {
        PswapEntry& first = r.list[0];
        if (first.task == r.me && !first.rejected) {
          first.rejected = 1;
          r.swap->make();
          cycle = -r.workers;
          result = 1;
        } else {
          r.swap->put_back();
          ++r.reclips;
          if (first.task != r.me) {
            x -= r.workers;
            cycle -= r.workers;
          }
        }
      }
      const PhaseTime apply_time{r.apply_s};
      for (size_t i = 0; i < entries.size(); ++i) {
        const PswapEntry& e = r.list[i];
        if (e.rejected) continue;
        SharedMove move;
        const double test_start = phase_clock();
        const bool fits = r.swap->legal(e.clip, e.root, e.dest) && r.swap->good_move(e.clip, e.root, e.dest, move);
        r.test_s += phase_clock() - test_start;
        if (!fits) {
          // The copy no longer follows the leader's: the move is not made.
          r.swap->put_back();
          myp("P-XOL: parallel TBR: the leader's move %i(%i) -> %i does not fit this task's tree", e.clip, e.root,
              e.dest);
          set_current_command("ERROR");
          continue;
        }
        r.swap->make();
        ++r.applied;
        cycle = -r.workers;
        result = 1;
      }
      if (waiting) idle_from = phase_clock();
      continue;
    }
    if (!waiting) return result;
    if (stop_pending()) return 1;
    ++empty_polls;
    if (empty_polls >= 100 && (giveuptime <= 0 || empty_polls % 100 == 0) && lapsed(noted) > limit) {
      timeset(&noted);
      if (pvmlink::pstat(r.leader()) != 0) {
        set_current_command("ERROR");
        r.swap->put_back();
        r.list[0].clip = 0;
        r.over = true;
        cycle = SharedTbrSwap::nodes();
        return 1;
      }
    }
  }
}

void send_report(const PtbrRun& r, const SharedMove& m) {
  OutMessage out;
  out.add_int(r.me).add_int(m.clip).add_int(m.root).add_int(m.dest).add_int(r.msgnum);
  if (r.mode > 1) out.add_double(m.score);
  out.send_direct({r.leader()}, TAG_TO_LEADER);
}

void send_cycle_end(const PtbrRun& r) {
  OutMessage out;
  out.add_int(r.me).add_int(0).add_int(r.verdicts_read);
  out.send_direct({r.leader()}, TAG_TO_LEADER);
}

// What follows one clip: the subtree put back, or the move reported (on the
// leader: kept for its round), and the messages exchanged.
void process_punclip(PtbrRun& r, const SharedMove& m, int& x, int& cycle) {
  if (r.me != 0) {
    if (!m.improves()) {
      r.swap->put_back();
      get_and_do_swaps(r, false, cycle, x);
    } else {
      send_report(r, m);
      ++r.reports;
      const double asked = phase_clock();
      get_and_do_swaps(r, true, cycle, x);
      r.wait_s += phase_clock() - asked;
    }
    return;
  }
  PswapEntry& own = r.list[0];
  if (!m.improves()) {
    r.swap->put_back();
    own.received = 0;
  } else {
    own.clip = m.clip;
    own.root = m.root;
    own.dest = m.dest;
    own.rejected = 0;
    own.task = 0;
    own.received = 1;
  }
  recv_and_chk_swaps(r, cycle);
}

// The end of a clipping task's cycle: the task waits for verdicts until
// moves are made (its cycle starts again) or the run is over.
void end_of_cycle(PtbrRun& r, int& x, int& cycle) {
  const int nodes = SharedTbrSwap::nodes();
  const PhaseTime end_time{r.end_s};
  if (r.me != 0) {
    send_cycle_end(r);
    time_t noted;
    timeset(&noted);
    for (;;) {
      usleep(50);
      if (get_and_do_swaps(r, false, cycle, x)) break;
      if (userstop) return;
      // A finished task whose leader is gone would wait for ever.
      if (lapsed(noted) > (giveuptime > 0 ? 2.0 * giveuptime : 120.0)) {
        timeset(&noted);
        if (pvmlink::pstat(r.leader()) != 0) {
          set_current_command("ERROR");
          r.over = true;
          cycle = nodes;
          return;
        }
      }
    }
    if (r.over) cycle = nodes;
    return;
  }
  r.list[0].received = 0;
  time_t noted;
  timeset(&noted);
  for (;;) {
    usleep(30);
    if (recv_and_chk_swaps(r, cycle)) return;
    if (stop_pending()) return;
    if (all_finished(r)) {
      send_end_message();
      cycle = nodes;
      return;
    }
    give_up_lost_sisters(r, noted);
  }
}

// The clipping loop: every P-th node from a start drawn alike on every task.
void run_ptbr(PtbrRun& r) {
  const int nodes = SharedTbrSwap::nodes(), taxa = SharedTbrSwap::taxa();
  const int p = r.workers;
  if (r.me == 0) best_score_in_all_run = r.swap->score();
  const int first = r.me - r.shift + 1;
  const int s0 = first - p;
  randinit();
  const int draws = taxa / p;
  const int rnd = draws > 0 ? std::rand() % draws : 0;
  int x = rnd ? s0 + rnd * p : s0;
  if (x >= nodes) x = s0;
  for (int cycle = 1; cycle < nodes; cycle += p) {
    r.swap->report(r.me == 0);
    if (userstop) break;
    x += p;
    if (x >= nodes) x = first;
    SharedMove m;
    const double clip_start = phase_clock();
    const bool searched = x != taxa && r.swap->clip_and_search(x, m);
    r.clip_s += phase_clock() - clip_start;
    r.clips += searched;
    if (searched) {
      process_punclip(r, m, x, cycle);
      if (userstop || r.over) break;
    }
    if (cycle + p >= nodes) end_of_cycle(r, x, cycle);
    if (userstop || r.over) break;
  }
}

// Task 0 in mode 3: collects, checks and passes on the moves of the others.
// It looks for reports again at once, without pausing: the clipping tasks
// wait with a subtree clipped for every verdict.
void ptbr_handler(PtbrRun& r) {
  best_score_in_all_run = r.swap->score();
  int cycle = 0;
  time_t noted, each_second;
  timeset(&noted);
  timeset(&each_second);
  for (;;) {
    r.list[0].received = 0;
    r.list[0].rejected = 1;
    const int made = recv_and_chk_swaps(r, cycle);
    if (lapsed(each_second) >= 1) {
      timeset(&each_second);
      tree_hooks.autosave();
      if (timeisout()) return;
    }
    if (stop_pending()) return;
    if (made) {
      timeset(&noted);
      continue;
    }
    if (all_finished(r)) {
      send_end_message();
      return;
    }
    give_up_lost_sisters(r, noted);
  }
}

void run_the_swap(PtbrRun& r) {
  if (actlandnc) errmsg("Sorry, parallel TBR is not implemented for landmark data");
  set_current_command(r.mode == 3 && r.me == 0 ? "TBR-CTRL" : "P-TBR");
  const double setup_start = phase_clock();
  SharedTbrSwap swap;
  r.setup_s = phase_clock() - setup_start;
  r.swap = &swap;
  r.list.assign(static_cast<size_t>(r.sisters), PswapEntry{});
  r.finished.assign(static_cast<size_t>(r.sisters), 0);
  run_is_finished = 0;
  best_score_in_all_run = -1;
  swap.report(r.me == 0);
  if (r.mode == 3 && r.me == 0 && r.sisters > 1)
    ptbr_handler(r);
  else
    run_ptbr(r);
  aborted_pswap = userstop ? 1 : 0;
  phase_mark(
      fmt("ptbr task %i: set up in %.2f s, clips %li in %.2f s, reported %li waiting %.2f s (idle %.2f s), rounds %li "
          "in %.2f s, "
          "made %li, refused %li, clipped again %li, final wait %.2f s, making the leader's moves %.2f s "
          "(%li moves; clipping and scoring them %.2f s)",
          r.me, r.setup_s, r.clips, r.clip_s, r.reports, r.wait_s, r.idle_s, r.rounds, r.round_s, r.made, r.refused,
          r.reclips, r.end_s, r.apply_s, r.applied, r.test_s)
          .c_str());
  const double score = swap.finish(r.me == 0);
  best_score_in_all_run = score;
  if (r.me == 0) {
    myp("Parallel TBR-swapper, score %s", SharedTbrSwap::score_text(score));
    newln();
  }
}

}  // namespace

MoveReport read_move_report(InMessage& in, int mode, int nodes, const std::vector<int>& sisters) {
  MoveReport m;
  m.task = in.get_int(1, static_cast<int>(sisters.size()) - 1, "task number");
  if (sisters[static_cast<size_t>(m.task)] != in.sender()) throw BadMessage{"the sender is not the task it names"};
  m.entry.clip = in.get_int(0, nodes - 1, "clip node");
  if (m.entry.clip == 0) {
    m.verdicts_read = in.get_int(0, 1 << 30, "verdicts read");
  } else {
    m.entry.root = in.get_int(0, nodes - 1, "rerooting node");
    m.entry.dest = in.get_int(0, nodes - 1, "destination node");
    m.entry.msgnum = in.get_int();
    if (mode > 1) m.entry.score = in.get_double();
  }
  in.finish();
  m.entry.task = m.task;
  return m;
}

std::vector<PswapEntry> read_verdict(InMessage& in, int sisters, int nodes) {
  const int count = in.get_int(1, sisters, "count of entries");
  std::vector<PswapEntry> entries;
  for (int i = 0; i < count; ++i) {
    PswapEntry e;
    e.clip = in.get_int(0, nodes - 1, "clip node");
    if (e.clip == 0) {
      entries.push_back(e);
      break;
    }
    e.root = in.get_int(0, nodes - 1, "rerooting node");
    e.dest = in.get_int(0, nodes - 1, "destination node");
    e.task = in.get_int(0, sisters - 1, "task number");
    e.rejected = in.get_int(0, 1, "rejected flag");
    e.msgnum = in.get_int();
    entries.push_back(e);
  }
  in.finish();
  return entries;
}

std::vector<int> pswap_handling_order(const std::vector<PswapEntry>& list, int mode) {
  std::vector<int> order;
  const bool own = !list.empty() && list[0].received && list[0].clip;
  if (own) order.push_back(0);
  for (size_t i = 1; i < list.size(); ++i) {
    const PswapEntry& e = list[i];
    if (!e.received || !e.clip) continue;
    auto at = order.end();
    // Before the first entry whose score is not lower.
    if (mode > 1)
      at = std::find_if(order.begin() + (own ? 1 : 0), order.end(),
                        [&](int j) { return !(list[static_cast<size_t>(j)].score < e.score); });
    order.insert(at, static_cast<int>(i));
  }
  return order;
}

void run_parallel_tbr() {
  if (!task_identity.slave_on_ptbr) return;
  PtbrRun r;
  r.mode = task_identity.slave_on_ptbr;
  task_identity.slave_on_ptbr = 0;
  r.sisters = task_identity.num_psisters;
  r.me = task_identity.myslavenum;
  if (r.sisters < 1 || r.me >= r.sisters || static_cast<int>(task_identity.psister_ids.size()) != r.sisters) {
    myp("P-XOL: parallel TBR: this task is not one of its job's tasks");
    newln();
    return;
  }
  r.shift = r.mode == 3 && r.sisters > 1 ? 1 : 0;
  r.workers = r.sisters - r.shift;
  with_trap_frame([&] { run_the_swap(r); });
}

void clean_aborted_pswap(int seconds) {
  PtbrRun r;
  r.mode = 2;
  r.sisters = std::max(task_identity.num_psisters, 1);
  r.me = task_identity.myslavenum;
  const bool leader = r.me == 0 || task_identity.psister_ids.empty();
  long count = 0;
  time_t started;
  timeset(&started);
  for (;;) {
    const int tid = leader ? -1 : task_identity.psister_ids[0];
    const int tag = leader ? TAG_TO_LEADER : TAG_FROM_LEADER;
    while (pvmlink::probe(tid, tag) > 0) {
      try {
        InMessage in(tid, tag);
        ++count;
      } catch (const BadMessage& bad) {
        report_bad_message(tag, tid, bad);
        break;
      }
    }
    if (seconds <= 0 || lapsed(started) >= seconds) break;
    usleep(50);
  }
  aborted_pswap = 0;
  myp("P-XOL: cleaned %i signals", static_cast<int>(count));
  newln();
}
