// The master's side of the data message: the whole data set with every
// setting that a search depends on goes to all tasks of a job at once, then
// each task gets its seeds, its numbers and its trees.
#include "parallel/data_message.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "optim/optim.h"
#include "output/output.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "parallel/sector_data.h"
#include "search/search.h"
#include "trees/trees.h"

// The buffer starts as zeros and the copy stops one byte short of its end, so the last byte stays
// zero even for a name that is too long. With Namesize 8, "abcdefghij" travels as "abcdefg" and a
// zero. A null name goes as zeros alone, which keeps the items after it in place.
void add_fixed_name(OutMessage& out, const char* name) {
  std::vector<char> field(static_cast<size_t>(Namesize), '\0');
  if (name) std::strncpy(field.data(), name, field.size() - 1);
  out.add_bytes(field.data(), Namesize);
}

void add_host_groups(OutMessage& out) {
  out.add_int(static_cast<int>(hostgroupdef));
  // Names go only for the groups whose bit is set, lowest first, so the word sent before them
  // tells how many follow: with hostgroupdef 5, the names of groups 0 and 2.
  for (int g = 0; g < 32; ++g)
    if (hostgroupdef >> g & 1) add_fixed_name(out, hostgroupname ? hostgroupname[g] : nullptr);
  if (hostgroupdef) {
    // The words start at zero, so a null hostgroup still fills its full HOSTGROUP_HOSTS places.
    std::vector<uint32_t> words(HOSTGROUP_HOSTS);
    if (hostgroup) std::copy(hostgroup, hostgroup + HOSTGROUP_HOSTS, words.begin());
    out.add_uints(words.data(), HOSTGROUP_HOSTS);
    out.add_int(static_cast<int>(cluhosnams.size()));
    for (const std::string& name : cluhosnams) add_fixed_name(out, name.c_str());
  }
}

namespace {

int text_length(const std::string& s) { return static_cast<int>(s.size()); }

// Whether a character's costs are the plain table: 0 from a state to itself, 1 to any other.
bool plain_costs(int32_t** costs) {
  for (int a = 0; a < maxstate; ++a)
    for (int b = 0; b < maxstate; ++b)
      if (costs[a][b] != (a == b ? 0 : 1)) return false;
  return true;
}

// The character settings: weights, kinds, step matrices and names.
void pack_character_settings(OutMessage& out) {
  const bool names = charnames != nullptr;
  out.add_int(names ? 1 : 0).add_int(types_read).add_int(nblocks);
  // These extra items per character depend on the same two settings that gate the factors in
  // pack_full_data. Both settings are packed earlier in the message, so the two conditions must
  // stay alike.
  const bool xpiwe = xdopiwe_stat && dopiwe;
  for (int c = 0; c < nc; ++c) {
    const CharCode& cc = charcodes[c];
    if (xpiwe) {
      out.add_byte(xdopiwe_fixwt_user ? xdopiwe_fixwt_user[c] : 0);
      out.add_int(xdopiwe_isinset_user ? xdopiwe_isinset_user[c] : -1);
      if (multik_is_on) out.add_double(multik_userk ? multik_userk[c] : -1).add_int(0);
    }
    // The closing zero holds the place of the set code.
    out.add_int(cc.weight).add_int(cc.usermin).add_int(0);
    const uint8_t flags[8] = {cc.datatype, cc.continuous, cc.active,    cc.additive,
                              cc.sankoff,  cc.cstree,     cc.ancestral, cc.autosank};
    out.add_bytes(flags, 8);
    out.add_int(cc.internal).add_int(cc.block);
    // The cost table: a byte 0 for the plain one (0 on the diagonal, 1
    // elsewhere), which most characters have, or a byte 1 and the rows from
    // the last row down.
    if (allow_sankoff && maxstate) {
      // A character without a cost table counts as plain, so the rows below are reached only with
      // costs that are not null.
      const bool plain = !cc.costs || plain_costs(cc.costs);
      out.add_byte(plain ? 0 : 1);
      // This skips the rest of the loop body, so the cost table has to remain the last item of a
      // character; anything packed after it would be missing for plain ones.
      if (plain) continue;
      std::vector<int> row(static_cast<size_t>(maxstate));
      for (int a = maxstate - 1; a >= 0; --a) {
        for (int b = 0; b < maxstate; ++b) row[b] = cc.costs[a][b];
        out.add_ints(row.data(), maxstate);
      }
    }
  }
  if (!names) return;
  // A character travels with its names when it has a name or any named
  // state; every named state is marked, also after an unnamed one.
  std::vector<int> flag(static_cast<size_t>(nc)), mask(static_cast<size_t>(nc));
  // Bit s of the mask stands for a named state s: names for states 0 and 2 give 1 + 4 = 5. Only 32
  // states fit in the word, and characters of datatype 16 get no bits, so their state names stay
  // behind.
  for (int c = 0; c < nc; ++c) {
    if (charcodes[c].datatype != 16 && statenames && statenames[c])
      for (int s = 0; s < std::min(maxstate, 32); ++s)
        if (statenames[c][s]) mask[c] |= 1 << s;
    flag[c] = charnames[c] || mask[c];
  }
  out.add_ints(flag.data(), nc).add_ints(mask.data(), nc);
  for (int c = 0; c < nc; ++c) {
    if (!flag[c]) continue;
    const std::string name = charnames[c] ? charnames[c] : "";
    // The length counts the closing zero, so "abc" goes as 4 and four bytes. A plain 0 with no
    // bytes means no name, as for a character that is here only for its named states.
    out.add_int(name.empty() ? 0 : text_length(name) + 1);
    if (!name.empty()) out.add_bytes(name.c_str(), text_length(name) + 1);
    for (int s = 0; s < 32; ++s) {
      if (!(mask[c] >> s & 1)) continue;
      const std::string state = statenames[c][s];
      out.add_int(text_length(state) + 1).add_bytes(state.c_str(), text_length(state) + 1);
    }
  }
}

}  // namespace

void pack_full_data(OutMessage& out, const std::vector<int>& sisters) {
  // What has no place in the message yet is refused before anything goes.
  // What cannot travel is refused before anything is packed.
  const LinkTransfer links = nc ? link_transfer() : LinkTransfer();
  const std::string& insts = parallel_insts;
  // The leading 0 marks the full form of the message, as opposed to the sector form. The length of
  // the instructions goes here, but their bytes follow only after the master's name, and without a
  // closing zero.
  out.add_int(0).add_int(communication_interval).add_int(EncodType).add_int(text_length(insts));
  out.add_int(Namesize).add_int(allow_taxonomy).add_byte(dopiwe).add_int(doautowt).add_int(allow_sankoff);
  out.add_double(konk).add_int(ss_maxrecurse).add_int(userdef_weighting_func).add_int(userdef_fit_size);
  out.add_int(table_precision).add_int(text_length(mastername) + 1);
  out.add_bytes(mastername.c_str(), text_length(mastername) + 1);
  out.add_bytes(insts.data(), text_length(insts));
  out.add_uint64(ramneeded);
  if (doautowt) {
    // The settings of auto-weighted optimisation, lent a scratch record.
    const ArenaMark scratch(ArenaMark::Low);
    auto* record = new (loram(sizeof(SlfwtTransferRecord))) SlfwtTransferRecord;
    set_transfer_sl_vals(record);
    out.add_doubles(record->values, 13);
  }
  out.add_int(nt).add_int(nc).add_int(celldim).add_int(use_disk_data);
  if (use_disk_data) {
    // Unlike the length of mastername, this one leaves out the closing zero although the zero is
    // sent: "abc" announces 3 and sends four bytes. An empty name sends the 0 alone.
    out.add_int(text_length(dirfilename));
    if (!dirfilename.empty()) out.add_bytes(dirfilename.c_str(), text_length(dirfilename) + 1);
  } else {
    pack_rows(out, 0, nt);
  }
  for (int t = 0; t < nt; ++t) out.add_text(taxname[t]);
  out.add_bytes(taxact, nt);
  out.add_int(mem_slack_for_sectors).add_byte(xdopiwe_stat).add_int(xdopiwe_numsets);
  if (xdopiwe_stat && dopiwe) {
    out.add_double(xdopiwe_factor).add_double(xdopiwe_eqsteps).add_double(xdopiwe_user_factor);
    out.add_int(multik_is_on).add_double(multik_missfactor).add_double(multik_maxprop);
  }
  out.add_int(static_cast<int>(sisters.size())).add_ints(sisters.data(), static_cast<int>(sisters.size()));
  out.add_int(do_pswap);
  if (do_pswap) out.add_int(clustersize);
  out.add_int(num_treegroups);
  LandmarkMargins margins;
  margins.plandsch_errmarg = plandsch_errmarg;
  margins.sample_configs = sample_configs;
  std::copy_n(late_plandsch_errmarg, ERRMARG_STAGES, margins.late);
  std::copy_n(stage_plandsch_errmarg, ERRMARG_STAGES, margins.stage);
  margins.numstages = numstages_plandsch_errmarg;
  send_landata(out, landmark_transfer(), margins, nc);
  if (nc) send_links(out, links, nc);
  out.add_int(maxtrees);
  out.add_uints(taxgroup, nt).add_uints(chargroup, nc);
  // Group names go from the last group to the first, and below, the taxon and character names of a
  // group go as a pair. A reader has to fill its lists from the top down.
  for (int g = num_treegroups - 1; g >= 0; --g) add_fixed_name(out, treegroupname ? treegroupname[g] : nullptr);
  for (int g = 31; g >= 0; --g) {
    add_fixed_name(out, taxgroupname[g]);
    add_fixed_name(out, chargroupname[g]);
  }
  for (int w = treegroupcells - 1; w >= 0; --w) out.add_int(treegroupdef ? static_cast<int>(treegroupdef[w]) : 0);
  out.add_int(static_cast<int>(taxgroupdef)).add_int(static_cast<int>(chargroupdef));
  add_host_groups(out);
  // The table holds the fit of 0 to userdef_fit_size extra steps.
  if (userdef_weighting_func) out.add_doubles(userdef_fitf, userdef_fit_size + 1);
  // Tags travel only while storing is on; tags that exist with storing off stay with the master.
  const bool tags = txtdatin && store_treemsg && txtr && txtrmsg;
  out.add_int(tags ? 1 : 0);
  if (tags) {
    out.add_ints(txtr, nodz).add_ints(txtrsz, nodz).add_ints(lastax, nodz);
    for (int n = 0; n < nodz; ++n) {
      // A null text goes as an empty one, length 1 and a single zero byte, so every node slot has
      // an entry.
      const std::string text = txtrmsg[n] ? txtrmsg[n] : "";
      out.add_int(text_length(text) + 1).add_bytes(text.c_str(), text_length(text) + 1);
    }
  }
  // The cost tables packed next are maxstate by maxstate, so their size must be known before them.
  out.add_int(maxstate);
  pack_character_settings(out);
  send_constraints_to_slaves(out);
}

void pack_task_part(OutMessage& out, int task, const std::vector<int>& trees) {
  // A task that hands out work itself sends the level below its own: from plevel 1 it sends level
  // 2 and two entries of its chain of task numbers. Beyond level 9 the chain is left out.
  const int level = iamslave ? task_identity.plevel + 1 : 1;
  // Two fresh draws per call serve as the task's seeds, so another use of std::rand between calls
  // would shift the seeds of later tasks.
  out.add_int(std::rand()).add_int(std::rand()).add_int(level).add_int(task);
  if (iamslave && level <= 9) out.add_ints(task_identity.list_of_slavenums, level);
  const int groups = slaves_get_treegroups && !trees.empty() ? 1 : 0;
  out.add_int(static_cast<int>(trees.size())).add_int(groups);
  for (int n : trees) {
    out.add_ints(mem_tree[n], nodz);
    if (groups) out.add_uints(treegroup[n], treegroupcells);
  }
}

void send_full_data_to_slaves() {
  const ParallelJob& job = joblist[curjob];
  const std::vector<int> tids(job.task_ids, job.task_ids + job.num_tasks);
  {
    // The block ends the life of the shared message before the ones for single tasks are built.
    OutMessage out;
    pack_full_data(out, tids);
    out.mcast(tids, TAG_DATA);
  }
  randinit();
  for (int i = 0; i < job.num_tasks; ++i) {
    std::vector<int> trees;
    // A task beyond the end of treesintask, or any task when numtreesels is negative, gets an
    // empty list but is still sent its seeds and numbers.
    if (numtreesels >= 0 && static_cast<size_t>(i) < treesintask.size()) trees = treesintask[i];
    // The count can only shorten the list: of 5 trees, a count of 3 keeps the first 3, 8 keeps all
    // 5, and -1 keeps none.
    if (static_cast<size_t>(i) < numtreesintask.size() && numtreesels >= 0)
      trees.resize(std::min<size_t>(trees.size(), static_cast<size_t>(std::max(numtreesintask[i], 0))));
    OutMessage out;
    pack_task_part(out, i, trees);
    out.send(tids[i], TAG_TREES);
  }
}

void send_data_to_slaves() {
  if (select_sectors)
    send_reduced_data_to_slaves();
  else
    send_full_data_to_slaves();
}

// Cells go without their width, so celldim has to be in the message before the rows, as
// pack_full_data does. Any width other than 4 or 2 takes the byte matrix, and equal bounds pack
// nothing.
void pack_rows(OutMessage& out, int from, int to) {
  for (int t = from; t < to; ++t) {
    if (celldim == 4)
      out.add_uints(matrix4[t], nc);
    else if (celldim == 2)
      out.add_shorts(matrix[t], nc);
    else
      out.add_bytes(matrix1[t], nc);
  }
}
