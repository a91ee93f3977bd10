// Parallel sectors, the data: the master sends every task of a sector job
// the reduced data of its own sector (the sector's terminals with their
// packed state sets, the settings that scoring needs, the constraints of the
// sector and the maps back to the whole tree); the task lays out the reduced
// data set as its own and keeps the maps for turning its trees back into
// trees of the whole data set.
#include "parallel/sector_data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "optim/optim.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "search/newtech/newtech.h"
#include "search/newtech/sector.h"
#include "search/search.h"
#include "trees/trees.h"

int slave_running_a_sector = 0;
SectorTaskState sector_task;

namespace {

int text_length(const std::string& s) { return static_cast<int>(s.size()); }

// The reduced characters and the cell width that holds the widest of them.
int reduced_characters() {
  return num_cont + 16 * nc2 + 8 * (nc4 - nc2) + 4 * (nc8 - nc4) + nc16 + nc32 + ncsan16 + ncsan32;
}
int reduced_cell_width() {
  if (nc32 || ncsan32 || num_cont) return 4;
  if (nc16 || ncsan16) return 2;
  return 1;
}

// The unpacked states of one reduced terminal, in the order of the reduced
// characters, in `items` (its memory kept from row to row), as cells of the
// width that holds the widest of them (reduced_cell_width).
template <typename Cell>
void unpacked_row(int t, std::vector<Cell>& items) {
  items.resize(static_cast<size_t>(reduced_characters()));
  Cell* at = items.data();
  for (int c = 0; c < num_cont; ++c) *at++ = static_cast<Cell>(contmat[t].row[0][c]);
  const uint32_t* row = pem[t].row[ROW_DOWN];
  // The fields of the words of 2, 4 and 8 bits, from the lowest bits up.
  const auto fields = [&](int from, int to, int bits) {
    const uint32_t mask = (1u << bits) - 1;
    for (int w = from; w < to; ++w)
      for (int f = 0; f < 32; f += bits) *at++ = static_cast<Cell>(row[w] >> f & mask);
  };
  fields(0, nc2, 2);
  fields(nc2, nc4, 4);
  fields(nc4, nc8, 8);
  for (int i = 0; i < nc16; ++i) *at++ = static_cast<Cell>(row[nc8 + i / 2] >> (16 * (i & 1)) & 0xFFFF);
  for (int i = 0; i < nc32; ++i) *at++ = static_cast<Cell>(row[type32shift + i]);
  for (int i = 0; i < ncsan16; ++i) *at++ = static_cast<Cell>(row[san16shift + i / 2] >> (16 * (i & 1)) & 0xFFFF);
  for (int i = 0; i < ncsan32; ++i) *at++ = static_cast<Cell>(row[san32shift + i]);
}

// One row goes out in one packing call of C items of W bytes, assembled in
// scratch memory that the rows of every sector share.
void send_one_row(OutMessage& out, int row, int width) {
  static std::vector<uint32_t> words;
  static std::vector<uint16_t> shorts;
  static std::vector<uint8_t> bytes;
  if (width == 4) {
    unpacked_row(row, words);
    out.add_uints(words.data(), static_cast<int>(words.size()));
  } else if (width == 2) {
    unpacked_row(row, shorts);
    out.add_shorts(shorts.data(), static_cast<int>(shorts.size()));
  } else {
    unpacked_row(row, bytes);
    out.add_bytes(bytes.data(), static_cast<int>(bytes.size()));
  }
}

// The name of reduced terminal i: "ROOT" for the rest of the tree, a taxon's
// name, or "HTU_%i" for a clade standing as a terminal.
std::string reduced_name(int i) {
  if (i == 0) return "ROOT";
  const int node = sectonod[i];
  const int own = node >= 0 && node < 2 * realnt ? backfrompack[node] : node;
  if (node < realntax && own >= 0 && own < nt) return taxname[own];
  return fmt("HTU_%i", own);
}

// The extended implied weighting items of a record, from its weighting-set code.
void add_weighting_code(OutMessage& out, int32_t code) {
  const uint32_t u = static_cast<uint32_t>(code);
  out.add_byte(u >= 0x10000001u && u <= 0x1FFFFFFFu ? 1 : 0);
  out.add_int(u > 0x1FFFFFFFu ? static_cast<int>(u & 0x0FFFFFFFu) : -1);
}

// A character's cost table: a byte 0 for the unit table (a cost of 1 in
// every cell), which every character but a step-matrix one has, or a byte 1
// and the rows from the last row down, the record's costs where it has them
// and 1 elsewhere, in one packing call. The unit table of 8 states is 256
// bytes; sent whole for every character, it made up most of a sector's message.
void add_cost_rows(OutMessage& out, int states, int32_t** costs, int count) {
  const int cells = states * states;
  out.add_byte(costs ? 1 : 0);
  if (!costs) return;
  std::vector<int> rows(static_cast<size_t>(cells));
  for (int a = states - 1, at = 0; a >= 0; --a)
    for (int b = 0; b < states; ++b, ++at) rows[at] = a < count && b < count ? costs[a][b] : 1;
  out.add_ints(rows.data(), cells);
}

void passonecontchar(OutMessage& out, const ContinuousRecord& r, int states, bool xpiwe) {
  if (xpiwe) {
    add_weighting_code(out, r.set_code);
    if (multik_is_on) out.add_double(r.k).add_int(r.min_steps + 1);
  }
  out.add_int(r.weight).add_int(1).add_int(1);
  out.add_byte(8).add_byte(1).add_double(r.min_steps / 1000.0);
  out.add_byte(1).add_byte(1).add_byte(0);
  out.add_byte(0).add_byte(0).add_byte(0);
  out.add_int(r.internal_steps).add_int(0);
  if (allow_sankoff) add_cost_rows(out, states, nullptr, 0);
}

void passonechar(OutMessage& out, const PackedCharRecord& r, int is_sankoff, int sankoff_index, int states,
                 bool xpiwe) {
  if (xpiwe) {
    add_weighting_code(out, r.set_code);
    if (multik_is_on) out.add_double(r.k).add_int(r.max_steps);
  }
  out.add_int(r.weight).add_int(1).add_int(r.set_code);
  out.add_byte(1).add_byte(0).add_int(r.base_steps);
  out.add_byte(1).add_byte(0).add_byte(is_sankoff);
  if (is_sankoff) {
    const int s = r.states;
    out.add_int(s);
    std::vector<int> rows(static_cast<size_t>(hinod) * s);
    for (int n = 0; n < hinod; ++n) {
      const int32_t* costs = wkcostmat[n].vec[COST_DOWN][sankoff_index];
      if (costs) std::copy_n(costs, s, &rows[static_cast<size_t>(n) * s]);
    }
    out.add_ints(rows.data(), hinod * s);
  }
  out.add_byte(0).add_byte(r.asymmetric).add_byte(r.ancestral);
  out.add_int(r.internal_steps).add_int(0);
  if (allow_sankoff) add_cost_rows(out, states, is_sankoff ? r.costs : nullptr, is_sankoff ? r.states : 0);
}

void pack_red_character_settings(OutMessage& out, int width) {
  const int states = 8 * width;
  const bool xpiwe = xdopiwe_stat && dopiwe;
  out.add_int(0).add_int(types_read).add_int(0);
  for (int c = 0; c < num_cont; ++c) passonecontchar(out, contcodes[c], states, xpiwe);
  const int bit_fields = 16 * nc2 + 8 * (nc4 - nc2) + 4 * (nc8 - nc4);
  for (int r = 0; r < bit_fields + nc16; ++r) passonechar(out, indcc[r], 0, 0, states, xpiwe);
  const int first32 = bit_fields + ((nc16 + 1) & ~1);
  for (int r = 0; r < nc32; ++r) passonechar(out, indcc[first32 + r], 0, 0, states, xpiwe);
  for (int k = 0; k < ncsan16; ++k) passonechar(out, indcc[belowsan + k], 1, k, states, xpiwe);
  const int firstsan32 = belowsan + ((ncsan16 + 1) & ~1);
  for (int k = 0; k < ncsan32; ++k) passonechar(out, indcc[firstsan32 + k], 1, ncsan16 + k, states, xpiwe);
}

// The memory a sector task is told to use: the whole data set's estimate,
// unless the job fixed it. Scaling the estimate down to the sector's share
// of the taxa leaves too little whenever the characters weigh more than the
// taxa (a sector of 39 of 200 taxa keeps most of 1500 characters, and its
// task could not even read them), while the reduced data never hold more
// taxa or characters than the whole data set.
uint64_t sector_memory() {
  if (user_ram == 2) return ramneeded;
  return std::max<uint64_t>(ramneeded, 3072) + 8;
}

}  // namespace

void send_constraints_to_slaves(OutMessage& out) {
  if (select_sectors) {
    out.add_int(use_constraints).add_byte(do_constraints);
    if (!use_constraints) return;
    out.add_int(16 * cncpos).add_int(16 * cncneg).add_int(use_treeconstraints ? 1 : 0);
    if (cncpos)
      for (int t = 0; t < ntax; ++t) out.add_uints(cpempos[t].row[0], cncpos);
    if (cncneg)
      for (int t = 0; t < ntax; ++t) out.add_uints(cpemneg[t].row[0], cncneg);
    if (use_treeconstraints) out.add_ints(hardconst, hinod);
    return;
  }
  out.add_int(consttag ? 1 : 0).add_byte(do_constraints);
  if (!consttag) return;
  out.add_int(constnum).add_int(anticonstnum).add_int(constree ? 1 : 0);
  const int pos = (constnum + 15) / 16, anti = (anticonstnum + 15) / 16;
  if (constnum)
    for (int t = 0; t < nt; ++t) out.add_uints(constmat[t], pos);
  if (anticonstnum)
    for (int t = 0; t < nt; ++t) out.add_uints(anticonstmat[t], anti);
  if (constree) out.add_ints(constree, nodz);
}

void pack_sector_data(OutMessage& out, int tid, double outside_score, double sector_score) {
  if (landnc) errmsg("P-XOL: landmark characters cannot be sent to tasks yet");
  const std::string& insts = parallel_insts;
  const int whole_taxa = ss_recurse_level ? nt : realnt;
  const int whole_nodes = 2 * realntax - 1;
  const int width = reduced_cell_width();
  // Thousands of small items: gathered, and packed in one call where the encoding allows.
  out.gather_items();
  out.add_int(select_sectors).add_double(outside_score).add_double(sector_score);
  out.add_int(communication_interval).add_int(EncodType).add_int(text_length(insts));
  out.add_int(Namesize).add_int(0).add_byte(dopiwe).add_int(doautowt).add_int(allow_sankoff);
  out.add_double(konk).add_int(ss_maxrecurse).add_int(userdef_weighting_func).add_int(userdef_fit_size);
  out.add_int(table_precision).add_int(text_length(mastername) + 1);
  out.add_bytes(mastername.c_str(), text_length(mastername) + 1);
  out.add_bytes(insts.data(), text_length(insts));
  out.add_uint64(sector_memory());
  if (doautowt) {
    const ArenaMark scratch(ArenaMark::Low);
    auto* record = new (loram(sizeof(SlfwtTransferRecord))) SlfwtTransferRecord;
    set_transfer_sl_vals(record);
    out.add_doubles(record->values, 13);
  }
  out.add_int(ntax).add_int(reduced_characters()).add_int(width).add_int(0);
  use_disk_data = 0;
  for (int t = 0; t < ntax; ++t) send_one_row(out, t, width);
  for (int t = 0; t < ntax; ++t) out.add_text(reduced_name(t));
  out.add_int(realntax).add_int(whole_taxa);
  out.add_ints(wholetree, whole_nodes).add_ints(sectonod, whole_nodes).add_ints(backfrompack, 2 * whole_taxa);
  out.add_int(zert_to).add_int(sectsch_tracking_limit);
  out.add_ints(sectsch_tracking_chart, sectsch_tracking_limit);
  // The root entry counts the slots in use; never more than the reduced tree holds.
  const int slots = std::clamp(sectree[ntax], 0, hinod);
  out.add_int(slots).add_ints(sectree, slots);
  out.add_byte(xdopiwe_stat).add_int(xdopiwe_numpacksets);
  if (xdopiwe_stat && dopiwe) {
    out.add_double(xdopiwe_factor).add_double(xdopiwe_eqsteps).add_double(xdopiwe_user_factor);
    for (int s = 0; s < xdopiwe_numpacksets; ++s) {
      const WeightingSet& set = xdopiwe_setlist[s];
      out.add_double(set.outside_sector).add_int(static_cast<int>(set.total_weight));
      out.add_int(static_cast<int>(set.extra_range));
    }
    out.add_int(multik_is_on).add_double(multik_missfactor).add_double(multik_maxprop);
  }
  out.add_int(1).add_int(tid).add_int(do_pswap).add_int(num_treegroups);
  out.add_int(0);  // landmark characters
  out.add_int(maxtrees);
  add_host_groups(out);
  // The table holds the fit of 0 to userdef_fit_size extra steps.
  if (userdef_weighting_func) out.add_doubles(userdef_fitf, userdef_fit_size + 1);
  out.add_int(0);  // tree tags
  out.add_int(8 * width);
  pack_red_character_settings(out, width);
  send_constraints_to_slaves(out);
}

void pack_sector_task_part(OutMessage& out, int task) {
  const int level = iamslave ? task_identity.plevel + 1 : 1;
  out.add_int(std::rand()).add_int(std::rand()).add_int(level).add_int(task);
  if (iamslave && level <= 9) out.add_ints(task_identity.list_of_slavenums, level);
  const int trees = numtreesels < 0 ? 0 : 1;
  out.add_int(trees).add_int(0);
  if (trees) out.add_ints(sectree, hinod);
}

namespace {

// Counts of sectors sent by the launch in progress, for the progress display.
int sectors_sent = 0, sectors_to_send = 0;

bool show_sending() { return sectors_to_send > 4 && !inbground && report_status; }

}  // namespace

void send_this_reduction(int task, double outside_score, double sector_score) {
  const ParallelJob& job = joblist[curjob];
  if (task < 0 || task >= job.num_tasks) return;
  if (show_sending()) dildit(sectors_sent, sectors_to_send, "Sending sectors");
  const int tid = job.task_ids[task];
  phase_mark("sector_cut", task);
  // A sector goes to a task kept from an earlier job over a connection of
  // the master's own, not through the daemon: with every task searching, the
  // daemon waits for a core before it passes on a message of some hundred
  // kilobytes, and the last tasks of a round got their sectors milliseconds
  // after they were sent. The connection stays for the rounds the task is
  // kept, and the task's results and every later message go over it too
  // (a kept task has read every message of its last job, and the master
  // every one of the task's, before the way changes). The task opens it as
  // it is kept (MOST_LINKED_TASKS); should it be missing, as after a job too
  // large for connections, the send opens it, waiting for the task to
  // answer, which a kept task does at once. A task just spawned may take long
  // to answer, or never (a program that is not this one), so it is sent to
  // through the daemon, and so are the tasks of a job too large for connections.
  const bool direct = task < job.kept_tasks && job.num_tasks <= MOST_LINKED_TASKS;
  const auto send = [&](OutMessage& m, int tag) { return direct ? m.send_direct({tid}, tag) : m.send(tid, tag); };
  {
    OutMessage out;
    pack_sector_data(out, tid, outside_score, sector_score);
    phase_mark("sector_packed", task);
    if (!send(out, TAG_DATA)) myp("P-XOL: the sector could not be sent to task %i\n", task);
  }
  OutMessage part;
  pack_sector_task_part(part, task);
  send(part, TAG_TREES);
  phase_mark("sector_sent", task);
  ++sectors_sent;
}

void send_reduced_data_to_slaves() {
  const ParallelJob& job = joblist[curjob];
  phase_mark("sectors");
  randinit();
  sectors_sent = 0;
  sectors_to_send = job.num_tasks;
  const int first = !treesintask.empty() && !treesintask[0].empty() ? treesintask[0][0] : 0;
  switch (select_sectors) {
    case 1:
      if (treepoolzero == 1) {
        parallel_rss(mem_tree[first], job.num_tasks, -1, sector_value);
      } else {
        for (int i = 0; i < job.num_tasks; ++i) {
          const std::vector<int>& list = static_cast<size_t>(i) < treesintask.size() ? treesintask[i] : treesintask[0];
          const int tree = list.empty() ? first : list[static_cast<size_t>(std::rand()) % list.size()];
          parallel_rss(mem_tree[tree], 1, i, sector_value);
        }
      }
      break;
    case 8:
      parallel_dss(mem_tree[first], pxol_dss_center, pxol_dss_diameter);
      break;
    case 4:
      parallel_css(mem_tree[first], sector_value);
      break;
    default: {
      const int sectors = num_partial_sectors ? original_numjobs : xss_addroot ? sector_value : job.num_tasks;
      parallel_xss(mem_tree[first], sectors);
      break;
    }
  }
  if (show_sending()) erdil();
  phase_mark("sectors_sent");
}

namespace {

// One reduced character's record, checked as it is read.
void read_red_character(InMessage& in, ReceivedData& d, SectorExtras& x, int c, int hinodes) {
  SentCharacter& sc = d.characters[static_cast<size_t>(c)];
  read_character_weights(in, d, sc, 0x0FFFFFFF);
  sc.datatype = static_cast<uint8_t>(in.get_byte());
  sc.continuous = in.get_byte() ? 1 : 0;
  if (sc.continuous)
    x.contminsteps[static_cast<size_t>(c)] = in.get_double();
  else
    x.minsteps[static_cast<size_t>(c)] = in.get_int(0, 1 << 30, "minimum steps");
  sc.active = in.get_byte() ? 1 : 0;
  sc.additive = in.get_byte() ? 1 : 0;
  sc.sankoff = in.get_byte() ? 1 : 0;
  if (sc.sankoff) {
    const int s = in.get_int(1, d.maxstate, "Sankoff states");
    in.can_hold(static_cast<int64_t>(hinodes) * s, 1, "Sankoff node costs");
    x.sankoff_states[static_cast<size_t>(c)] = s;
    std::vector<int>& costs = x.node_costs[static_cast<size_t>(c)];
    costs.resize(static_cast<size_t>(hinodes) * s);
    in.get_ints(costs.data(), hinodes * s);
  }
  sc.cstree = in.get_byte() ? 1 : 0;
  sc.ancestral = in.get_byte() ? 1 : 0;
  sc.autosank = in.get_byte() ? 1 : 0;
  sc.internal = in.get_int(0, sc.continuous ? 100000 : 100, "internal steps");
  sc.block = in.get_int(0, 0, "block number");
  // The unit table of a sector's characters holds 1 on its diagonal too.
  if (d.allow_sankoff && d.maxstate) read_cost_table(in, sc.costs, d.maxstate, 1);
  // A character of weight 0 takes no part.
  if (!sc.weight) sc.active = 0;
}

}  // namespace

ReceivedData read_sector_data(InMessage& in, int kind) {
  if (kind != 1 && kind != 2 && kind != 4 && kind != 8) throw BadMessage{fmt("sector kind out of range (%i)", kind)};
  ReceivedData d;
  auto items = std::make_shared<SectorExtras>();
  SectorExtras& x = *items;
  d.sector = kind;
  x.outside_score = in.get_double();
  x.sector_score = in.get_double();
  read_message_head(in, d);
  // Every terminal of a sector takes part.
  d.taxact.assign(static_cast<size_t>(d.nt), 1);
  // The maps back to the whole tree: every node they name must lie in it.
  x.realntax = in.get_int(d.nt - 1, MAX_MESSAGE_TAXA, "active taxa of the whole data");
  x.realnt = in.get_int(x.realntax, MAX_MESSAGE_TAXA, "taxa of the whole data");
  const int whole_nodes = 2 * x.realntax - 1, own_nodes = 2 * x.realnt - 1;
  in.can_hold(2 * static_cast<int64_t>(whole_nodes) + 2 * x.realnt, 1, "sector maps");
  x.wholetree.resize(static_cast<size_t>(whole_nodes));
  x.sectonod.resize(static_cast<size_t>(whole_nodes));
  x.backfrompack.resize(2 * static_cast<size_t>(x.realnt));
  in.get_ints(x.wholetree.data(), whole_nodes);
  in.get_ints(x.sectonod.data(), whole_nodes);
  in.get_ints(x.backfrompack.data(), 2 * x.realnt);
  for (int v : x.wholetree)
    if (v < 0 || v > whole_nodes) throw BadMessage{"whole tree out of range"};
  for (int i = 0; i < 2 * d.nt - 1; ++i)
    if (x.sectonod[static_cast<size_t>(i)] < 0 || x.sectonod[static_cast<size_t>(i)] >= whole_nodes)
      throw BadMessage{"sector map out of range"};
  for (int i = 0; i < whole_nodes; ++i)
    if (x.backfrompack[static_cast<size_t>(i)] < 0 || x.backfrompack[static_cast<size_t>(i)] >= own_nodes)
      throw BadMessage{"packed-node map out of range"};
  x.zert_to = in.get_int(x.realntax, whole_nodes - 1, "attachment node");
  const int chart = in.get_int(0, own_nodes + 1, "tracking chart size");
  x.tracking_chart.resize(static_cast<size_t>(chart));
  in.get_ints(x.tracking_chart.data(), chart);
  const int hinodes = 2 * d.nt - 1;
  const int slots = in.get_int(d.nt + 1, hinodes, "sector tree size");
  x.sectree.resize(static_cast<size_t>(slots));
  in.get_ints(x.sectree.data(), slots);
  if (x.sectree[static_cast<size_t>(d.nt)] != slots) throw BadMessage{"sector tree size does not match its root"};
  for (int i = 0; i < slots; ++i)
    if (i != d.nt && (x.sectree[static_cast<size_t>(i)] < d.nt || x.sectree[static_cast<size_t>(i)] >= slots))
      throw BadMessage{"sector tree out of range"};
  d.xdopiwe_stat = in.get_byte();
  d.xdopiwe_numsets = in.get_int(0, std::max(d.nc, 1), "weighting sets");
  if (d.xdopiwe_stat && d.dopiwe) {
    d.xdopiwe_factor = in.get_double();
    d.xdopiwe_eqsteps = in.get_double();
    d.xdopiwe_user_factor = in.get_double();
    in.can_hold(d.xdopiwe_numsets, 16, "weighting sets");
    for (int s = 0; s < d.xdopiwe_numsets; ++s) {
      x.set_extra.push_back(in.get_double());
      x.set_weight.push_back(in.get_int());
      x.set_range.push_back(in.get_int());
    }
    d.multik_is_on = in.get_int();
    d.multik_missfactor = in.get_double();
    d.multik_maxprop = in.get_double();
  }
  const int sisters = in.get_int(1, 1, "task count");
  d.sisters.resize(static_cast<size_t>(sisters));
  in.get_ints(d.sisters.data(), sisters);
  d.do_pswap = in.get_int(0, 0, "parallel swapping");
  d.num_treegroups = in.get_int(1, MAX_MESSAGE_TREEGROUPS, "tree groups");
  if (in.get_int() != 0) throw BadMessage{"landmark characters are not read by this task"};
  d.maxtrees = in.get_int(1, 1 << 24, "tree buffer size");
  d.taxgroup.assign(static_cast<size_t>(d.nt), 0);
  d.chargroup.assign(static_cast<size_t>(d.nc), 0);
  d.taxgroupnames.assign(32, "");
  d.chargroupnames.assign(32, "");
  d.treegroupnames.assign(static_cast<size_t>(d.num_treegroups), "");
  d.treegroupdef.assign(static_cast<size_t>((d.num_treegroups + 31) / 32), 0);
  d.hostgroupdef = static_cast<uint32_t>(in.get_int());
  d.hostgroupnames.resize(32);
  for (int g = 0; g < 32; ++g)
    if (d.hostgroupdef >> g & 1) {
      std::vector<char> field(static_cast<size_t>(d.namesize) + 1, '\0');
      in.get_bytes(field.data(), d.namesize);
      field[static_cast<size_t>(d.namesize) - 1] = '\0';
      d.hostgroupnames[g] = field.data();
    }
  if (d.hostgroupdef) {
    d.hostgroup.resize(HOSTGROUP_HOSTS);
    in.get_uints(d.hostgroup.data(), HOSTGROUP_HOSTS);
    const int hosts = in.get_int(0, HOSTGROUP_HOSTS, "host count");
    for (int h = 0; h < hosts; ++h) {
      std::vector<char> field(static_cast<size_t>(d.namesize) + 1, '\0');
      in.get_bytes(field.data(), d.namesize);
      field[static_cast<size_t>(d.namesize) - 1] = '\0';
      d.cluhosnams.push_back(field.data());
    }
  }
  if (d.userdef_weighting_func) {
    if (d.userdef_fit_size > 3 * x.realnt / 4) throw BadMessage{"weighting function longer than the data allow"};
    d.userdef_fitf.resize(static_cast<size_t>(d.userdef_fit_size) + 1);
    in.get_doubles(d.userdef_fitf.data(), d.userdef_fit_size + 1);
  }
  d.tags = in.get_int(0, 0, "tree-tag flag");
  d.maxstate = in.get_int(0, 32, "states");
  if (d.maxstate != 8 * d.celldim) throw BadMessage{"states do not match the cell size"};
  d.cnames = in.get_int(0, 0, "character names");
  d.types_read = in.get_int(0, 0xffff, "data types");
  d.nblocks = in.get_int(0, 0, "block count");
  in.can_hold(d.nc, 1 + 8 + 4 * 5, "characters");
  d.characters.resize(static_cast<size_t>(d.nc));
  x.minsteps.assign(static_cast<size_t>(d.nc), 0);
  x.contminsteps.assign(static_cast<size_t>(d.nc), 0);
  x.sankoff_states.assign(static_cast<size_t>(d.nc), 0);
  x.node_costs.resize(static_cast<size_t>(d.nc));
  for (int c = 0; c < d.nc; ++c) read_red_character(in, d, x, c, hinodes);
  get_constraints_from_master(in, d);
  in.finish();
  d.sector_items = std::move(items);
  return d;
}

namespace {

unsigned sectortag = 0;  // lock of the sector's per-node cost tables

}  // namespace

void apply_sector_data(const ReceivedData& d) {
  const SectorExtras& x = *d.sector_items;
  slave_running_a_sector = d.sector;
  apply_received_data(d);
  SectorTaskState& s = sector_task;
  s.redscore_diff = x.outside_score;
  s.psect_initial_score = x.sector_score;
  s.psect_realntax = x.realntax;
  s.psect_realnt = x.realnt;
  s.psect_realhinod = 2 * x.realntax - 1;
  s.psect_realnodz = 2 * x.realnt - 1;
  s.psect_wholetree = x.wholetree;
  s.psect_sectonod = x.sectonod;
  s.psect_backfrompack = x.backfrompack;
  s.psect_zert_to = x.zert_to;
  s.psect_backtrack_limit = static_cast<int>(x.tracking_chart.size());
  s.psect_backtrack_chart = x.tracking_chart;
  s.psect_original_tree = x.sectree;
  // The minimum steps sent (the reduced matrix alone cannot tell them) were
  // in place when the characters' settings were applied, and their derived
  // values were computed then; nothing since changed what they are computed
  // from, so only a character marked changed meanwhile is computed again.
  set_charcodes();
  // Sankoff characters score their terminals by the costs of the clades they stand for.
  lay_out_sector_character_tables();
  const int hinodes = 2 * nt - 1;
  for (int c = 0; c < nc; ++c) {
    const int states = x.sankoff_states[static_cast<size_t>(c)];
    if (!states) continue;
    int** rows = lay_out_cost_rows(c, states);
    for (int n = 0; n < hinodes; ++n)
      std::copy_n(&x.node_costs[static_cast<size_t>(c)][static_cast<size_t>(n) * states], states, rows[n]);
  }
  lockram(&sectortag);
  if (d.xdopiwe_stat && d.dopiwe && xdopiwe_setlist) {
    for (int i = 0; i < std::min<int>(d.xdopiwe_numsets, static_cast<int>(x.set_extra.size())); ++i) {
      WeightingSet& set = xdopiwe_setlist[i];
      set.outside_sector = x.set_extra[static_cast<size_t>(i)];
      set.reduced_base = 0;
      set.total_weight = static_cast<uint32_t>(x.set_weight[static_cast<size_t>(i)]);
      set.extra_range = static_cast<uint32_t>(x.set_range[static_cast<size_t>(i)]);
    }
    set_missing_factor(0);
  }
}

void settle_sector_weighting_sets() {
  if (!slave_running_a_sector || !(xdopiwe_stat && dopiwe) || !xdopiwe_setlist) return;
  // The first tree received, or the sector's resolution when no tree came.
  std::vector<int> tree(static_cast<size_t>(nodz), 0);
  const std::vector<int>& original = sector_task.psect_original_tree;
  if (trees_in_mem > 0)
    std::copy(mem_tree[0], mem_tree[0] + nodz, tree.begin());
  else
    std::copy(original.begin(), original.begin() + std::min<size_t>(original.size(), tree.size()), tree.begin());
  optmem();
  packdownpass(tree.data());
  // The sets count their extra steps from those of the whole tree outside the sector.
  for (int s = 0; s < xdopiwe_numpacksets; ++s) {
    WeightingSet& set = xdopiwe_setlist[s];
    set.full_base = set.reduced_base = set.outside_sector - set.current_steps;
  }
  sector_task.redscore_diff -= packdownpass(tree.data());
}
