// A task's start: it waits for its master's data message, reads it whole
// and checks it, lays out the data set with every setting it describes, then
// takes its own seeds, numbers and trees, and runs the master's instructions.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "compare/compare.h"
#include "core/core.h"
#include "data/data.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "optim/optim.h"
#include "output/output.h"
#include "parallel/data_message.h"
#include "parallel/jobs.h"
#include "parallel/parallel.h"
#include "parallel/pvm_link.h"
#include "parallel/sector_data.h"
#include "search/search.h"
#include "trees/trees.h"

// Filled in stages: receive_data_and_settings puts in the parent's id, apply_received_data the
// starting taxon count and the sister tasks, and apply_task_part the seed, the nesting level and
// the task numbers.
TaskIdentity task_identity;
// Set once both start-up messages are in; before, running out of arena
// memory is a failure to receive the data.
int received_all_data = 0;
// The master's instructions, the task's base input (none outside a task).
char* input_from_master = nullptr;

namespace {

// Reads exactly namesize bytes, whatever the length of the name, and puts a zero in the last one,
// so at most namesize - 1 characters are kept. A width of 0 would index before the field;
// read_message_head admits no width below 2.
std::string fixed_name(InMessage& in, int namesize) {
  std::vector<char> field(static_cast<size_t>(namesize) + 1, '\0');
  in.get_bytes(field.data(), namesize);
  field[static_cast<size_t>(namesize) - 1] = '\0';
  return field.data();
}

// A counted text whose length counts its terminator (0: none).
std::string counted_name(InMessage& in, int most) {
  // A name "abc" is sent with length 4. The buffer has one zero byte more than the length, so the
  // text ends even when the bytes received hold no terminator.
  const int n = in.get_int(0, most, "name length");
  if (!n) return "";
  std::vector<char> text(static_cast<size_t>(n) + 1, '\0');
  in.get_bytes(text.data(), n);
  return text.data();
}

// Reads one record for each character, then the optional names. The weighting switches,
// allow_sankoff and maxstate must already be in d, since they decide which fields a record has; a
// wrong one would shift all that is read afterwards.
void read_character_settings(InMessage& in, ReceivedData& d) {
  d.cnames = in.get_int();
  d.types_read = in.get_int(0, 0xffff, "data types");
  d.nblocks = in.get_int(0, d.nc, "block count");
  in.can_hold(d.nc, 1 + 8 + 4 * 5, "characters");
  d.characters.resize(static_cast<size_t>(d.nc));
  for (SentCharacter& c : d.characters) {
    // The limit on the set number may be wider than the number of sets; apply_extended_weighting
    // brings larger numbers down to the last set.
    read_character_weights(in, d, c, std::max(d.xdopiwe_numsets, d.nc));
    // The first byte is the data type, kept as a number. The other seven become 0 or 1 here, so
    // that settings_differ and the layout meet no other values.
    uint8_t flags[8] = {};
    in.get_bytes(flags, 8);
    c.datatype = flags[0];
    c.continuous = flags[1] ? 1 : 0;
    c.active = flags[2] ? 1 : 0;
    c.additive = flags[3] ? 1 : 0;
    c.sankoff = flags[4] ? 1 : 0;
    c.cstree = flags[5] ? 1 : 0;
    c.ancestral = flags[6] ? 1 : 0;
    c.autosank = flags[7] ? 1 : 0;
    c.internal = in.get_int(0, 100, "internal steps");
    c.block = in.get_int(0, d.nblocks, "block number");
    // When no table is sent, costs stays empty, which settings_differ and apply_character_settings
    // take to mean that there are no costs to compare or copy.
    if (d.allow_sankoff && d.maxstate) read_cost_table(in, c.costs, d.maxstate, 0);
  }
  if (!d.cnames) return;
  // The flags and state masks of all characters come first, as two full arrays; the names follow
  // in character order, only for the flagged characters.
  std::vector<int> flag(static_cast<size_t>(d.nc)), mask(static_cast<size_t>(d.nc));
  in.get_ints(flag.data(), d.nc);
  in.get_ints(mask.data(), d.nc);
  for (int c = 0; c < d.nc; ++c) {
    if (!flag[c]) continue;
    SentCharacter& sc = d.characters[c];
    sc.named = true;
    sc.name = counted_name(in, MAX_MESSAGE_TEXT);
    // Bit s of the mask tells whether state s has a name. The list grows only as far as the
    // highest named state, with empty names in the gaps: mask 5 gives three entries, the middle
    // one empty.
    for (int s = 0; s < std::min(d.maxstate, 32); ++s) {
      if (!(static_cast<uint32_t>(mask[c]) >> s & 1)) continue;
      sc.states.resize(static_cast<size_t>(s) + 1);
      sc.states[s] = counted_name(in, MAX_MESSAGE_TEXT);
    }
    // A bit at or above maxstate stands for a name that the loop did not read, and the next
    // character's name would then be read from the wrong place. With 8 states, mask 0x100 shifted
    // by 8 leaves 1 and is refused. The test for 32 avoids a shift by the full width, which is
    // undefined.
    if (mask[c] && d.maxstate < 32 && static_cast<uint32_t>(mask[c]) >> d.maxstate)
      throw BadMessage{"state names beyond the states of a cell"};
  }
}

}  // namespace

// Fills costs as ms rows of ms values, with the cost from a to b at a * ms + b. Kind 0 sends no
// values: each change costs 1 and the diagonal takes the value the caller gives. Kind 1 is
// followed by the whole matrix.
void read_cost_table(InMessage& in, std::vector<int>& costs, int ms, int diagonal) {
  const int table = in.get_byte();
  if (table > 1) throw BadMessage{"cost table kind out of range"};
  costs.assign(static_cast<size_t>(ms) * ms, 1);
  if (table) {
    in.can_hold(static_cast<int64_t>(ms) * ms, 1, "cost matrix");
    // The rows travel from the last to the first; reading them upwards would put the costs of one
    // state under another.
    for (int a = ms - 1; a >= 0; --a) in.get_ints(&costs[static_cast<size_t>(a) * ms], ms);
  } else {
    for (int a = 0; a < ms; ++a) costs[static_cast<size_t>(a) * ms + a] = diagonal;
  }
}

// Reads the weighting part of a character's record. The extended fields are present only when both
// switches are on, and the concavity only when multik_is_on is set too, so those three must have
// been read into d first. The last three fields are in every record.
void read_character_weights(InMessage& in, const ReceivedData& d, SentCharacter& c, int most_set) {
  if (d.xdopiwe_stat && d.dopiwe) {
    c.fixwt = static_cast<uint8_t>(in.get_byte());
    c.isinset = in.get_int(-1, most_set, "weighting set");
    if (d.multik_is_on) {
      c.userk = in.get_double();
      in.get_int();  // the step bound sent with k, not kept
    }
  }
  c.weight = in.get_int(0, 1000, "weight");
  c.usermin = in.get_int();
  c.setcode = in.get_int();
}

// Reads the constraint block, which is just two items when consttag is 0. Otherwise the group
// counts and the tree flag give the sizes of what follows: the positive rows of all taxa, the
// negative rows of all taxa, then the tree.
void get_constraints_from_master(InMessage& in, ReceivedData& d) {
  d.consttag = in.get_int();
  d.do_constraints = in.get_byte();
  if (!d.consttag) return;
  d.constnum = in.get_int(0, 1 << 20, "positive constraint groups");
  d.anticonstnum = in.get_int(0, 1 << 20, "negative constraint groups");
  const int tree = in.get_int(0, 1, "constraint tree flag");
  // Each 32-bit word of a row serves 16 groups, rounded up: 17 groups take 2 words and 0 groups
  // take none. apply_constraints repeats this sum to find the rows, so the two must change
  // together.
  const int pos = (d.constnum + 15) / 16, anti = (d.anticonstnum + 15) / 16;
  in.can_hold(static_cast<int64_t>(d.nt) * (pos + anti), 1, "constraint rows");
  d.constrows.resize(static_cast<size_t>(d.nt) * pos);
  d.anticonstrows.resize(static_cast<size_t>(d.nt) * anti);
  // With no words in a row the vector is empty, and the test of pos keeps the loop from indexing
  // into it; the negative rows are guarded in the same way.
  for (int t = 0; t < d.nt && pos; ++t) in.get_uints(&d.constrows[static_cast<size_t>(t) * pos], pos);
  for (int t = 0; t < d.nt && anti; ++t) in.get_uints(&d.anticonstrows[static_cast<size_t>(t) * anti], anti);
  if (tree) {
    const int nodes = 2 * d.nt - 1;
    d.constree.resize(static_cast<size_t>(nodes));
    in.get_ints(d.constree.data(), nodes);
    for (int v : d.constree)
      if (v < 0 || v > nodes) throw BadMessage{"constraint tree out of range"};
  }
}

// Reads the first part of the message into d, up to the taxon names. d.sector must be set before
// the call: for a sector the taxonomy flag and the disk-data flag must be 0. The order of the
// reads is the layout of the message, so a field can be moved only together with its sender.
void read_message_head(InMessage& in, ReceivedData& d) {
  const bool sector = d.sector != 0;
  d.communication_interval = in.get_int(0, 1 << 24, "communication interval");
  d.encoding = in.get_int(0, 1, "encoding");
  // Thousands of small items follow (the records of the characters).
  if (d.encoding == 1) in.read_rest_raw();
  // Only the length is read here; the text itself comes after the master's name, so the number is
  // held until then.
  const int insts = in.get_int(0, MAX_MESSAGE_TEXT, "instruction length");
  d.namesize = in.get_int(2, MAX_MESSAGE_NAMESIZE, "name width");
  d.allow_taxonomy = sector ? in.get_int(0, 0, "taxonomy flag") : in.get_int();
  d.dopiwe = in.get_byte();
  d.doautowt = in.get_int();
  d.allow_sankoff = in.get_int();
  d.konk = in.get_double();
  d.ss_maxrecurse = in.get_int();
  d.userdef_weighting_func = in.get_int();
  d.userdef_fit_size = in.get_int(0, 1 << 24, "size of the weighting function");
  d.table_precision = in.get_int(0, 10, "table precision");
  const int m = in.get_int(1, MASTERNAME_SIZE, "master name length");
  d.mastername.assign(static_cast<size_t>(m), '\0');
  in.get_bytes(d.mastername.data(), m);
  // The name comes as a counted field that may have zeros after it. Cutting at the first zero
  // makes the string's length that of the name.
  d.mastername.resize(std::strlen(d.mastername.c_str()));
  d.instructions.assign(static_cast<size_t>(insts), '\0');
  in.get_bytes(d.instructions.data(), insts);
  d.ramneeded = in.get_uint64();
  if (d.doautowt) {
    d.sl_values.resize(13);
    in.get_doubles(d.sl_values.data(), 13);
  }
  // The dimensions are bounded before anything is sized by them; every later array of the data set
  // takes its length from nt, nc or a count checked in the same way.
  d.nt = in.get_int(4, MAX_MESSAGE_TAXA, sector ? "terminal count" : "taxon count");
  d.nc = in.get_int(0, MAX_MESSAGE_CHARS, "character count");
  d.celldim = in.get_int(1, 4, "cell size");
  // Cells have 1, 2 or 4 bytes. The range check alone would let 3 through, and the choice of
  // vector below would treat it as 1.
  if (d.celldim == 3) throw BadMessage{"cell size out of range (3)"};
  d.use_disk_data = in.get_int(0, sector ? 0 : 1, "disk-data flag");
  if (d.use_disk_data) {
    // The length leaves out the terminator, so n + 1 bytes are read; the buffer has one more zero
    // to end the text in any case. With length 0 no bytes follow and the directory name stays
    // empty.
    const int n = in.get_int(0, MAX_DIRNAME, "directory length");
    if (n) {
      std::vector<char> dir(static_cast<size_t>(n) + 2, '\0');
      in.get_bytes(dir.data(), n + 1);
      d.dirfilename = dir.data();
    }
  } else {
    // The product is taken in 64 bits because nt times nc may not fit an int. The check stands
    // before the resize, so that the size is tested against the message before memory is taken for
    // it.
    in.can_hold(static_cast<int64_t>(d.nt) * d.nc, 1, "matrix");
    const size_t count = static_cast<size_t>(d.nt) * static_cast<size_t>(d.nc);
    if (d.celldim == 4)
      d.cells4.resize(count);
    else if (d.celldim == 2)
      d.cells2.resize(count);
    else
      d.cells1.resize(count);
    // Only the vector for the cell size was given a size, and the rows go into it taxon by taxon.
    // row() and apply_received_data later find the cell size by looking for the vector that is not
    // empty.
    for (int t = 0; t < d.nt; ++t) {
      const size_t at = static_cast<size_t>(t) * static_cast<size_t>(d.nc);
      if (d.celldim == 4)
        in.get_uints(d.cells4.data() + at, d.nc);
      else if (d.celldim == 2)
        in.get_shorts(d.cells2.data() + at, d.nc);
      else
        in.get_bytes(d.cells1.data() + at, d.nc);
    }
  }
  for (int t = 0; t < d.nt; ++t) {
    std::string name = in.get_text(d.namesize - 1);
    name.resize(std::strlen(name.c_str()));
    d.taxnames.push_back(name);
  }
}

// Gives the cells of taxon t widened to 32 bits, whatever size they were sent in. The result is
// empty when the matrix is to be read from disk or there are no characters. t must be below nt.
std::vector<uint32_t> ReceivedData::row(int t) const {
  const size_t from = static_cast<size_t>(t) * static_cast<size_t>(nc), to = from + static_cast<size_t>(nc);
  if (!cells4.empty()) return {cells4.begin() + from, cells4.begin() + to};
  if (!cells2.empty()) return {cells2.begin() + from, cells2.begin() + to};
  if (!cells1.empty()) return {cells1.begin() + from, cells1.begin() + to};
  return {};
}

// Reads the whole data message into one record; laying it out is left to apply_received_data. The
// first number chooses the form, and anything but 0 goes to read_sector_data. Many blocks are
// present only when an earlier field says so, and a failed check throws BadMessage, so the caller
// gets no half-read record.
ReceivedData read_data_message(InMessage& in) {
  ReceivedData d;
  d.sector = in.get_int();
  if (d.sector) return read_sector_data(in, d.sector);
  read_message_head(in, d);
  d.taxact.resize(static_cast<size_t>(d.nt));
  in.get_bytes(d.taxact.data(), d.nt);
  d.mem_slack_for_sectors = in.get_int(0, 1000, "sector slack");
  d.xdopiwe_stat = in.get_byte();
  d.xdopiwe_numsets = in.get_int(0, std::max(d.nc, 1), "weighting sets");
  // These six values travel only when both switches are on. They must be in before the character
  // records, because multik_is_on decides whether a record has a concavity.
  if (d.xdopiwe_stat && d.dopiwe) {
    d.xdopiwe_factor = in.get_double();
    d.xdopiwe_eqsteps = in.get_double();
    d.xdopiwe_user_factor = in.get_double();
    d.multik_is_on = in.get_int();
    d.multik_missfactor = in.get_double();
    d.multik_maxprop = in.get_double();
  }
  const int sisters = in.get_int(0, MAX_TASKS, "task count");
  d.sisters.resize(static_cast<size_t>(sisters));
  in.get_ints(d.sisters.data(), sisters);
  d.do_pswap = in.get_int(0, 3, "parallel swapping");
  if (d.do_pswap) d.clustersize = in.get_int(1, MAX_MESSAGE_TAXA, "cluster size");
  d.num_treegroups = in.get_int(1, MAX_MESSAGE_TREEGROUPS, "tree groups");
  receive_landata(in, d.nt, d.nc, d.land, d.land_margins);
  if (d.nc) {
    receive_links(in, d.nc, d.links);
  }
  d.maxtrees = in.get_int(1, 1 << 24, "tree buffer size");
  d.taxgroup.resize(static_cast<size_t>(d.nt));
  in.get_uints(d.taxgroup.data(), d.nt);
  d.chargroup.resize(static_cast<size_t>(d.nc));
  in.get_uints(d.chargroup.data(), d.nc);
  in.can_hold(static_cast<int64_t>(d.num_treegroups), d.namesize, "tree-group names");
  d.treegroupnames.resize(static_cast<size_t>(d.num_treegroups));
  // Tree-group names come from the last group to the first, and so do the taxon and character
  // group names below, which alternate: taxon group 31, character group 31, taxon group 30 and so
  // on.
  for (int g = d.num_treegroups - 1; g >= 0; --g) d.treegroupnames[g] = fixed_name(in, d.namesize);
  d.taxgroupnames.resize(32);
  d.chargroupnames.resize(32);
  for (int g = 31; g >= 0; --g) {
    d.taxgroupnames[g] = fixed_name(in, d.namesize);
    d.chargroupnames[g] = fixed_name(in, d.namesize);
  }
  // One bit for each tree group, in words of 32: 32 groups take one word, 33 take two. The highest
  // word comes first.
  const int cells = (d.num_treegroups + 31) / 32;
  d.treegroupdef.resize(static_cast<size_t>(cells));
  for (int w = cells - 1; w >= 0; --w) d.treegroupdef[w] = static_cast<uint32_t>(in.get_int());
  d.taxgroupdef = static_cast<uint32_t>(in.get_int());
  d.chargroupdef = static_cast<uint32_t>(in.get_int());
  d.hostgroupdef = static_cast<uint32_t>(in.get_int());
  d.hostgroupnames.resize(32);
  // Unlike the other groups, host groups are sent in rising order and only where their bit is set.
  // With hostgroupdef equal to 5, just the names of groups 0 and 2 are read.
  for (int g = 0; g < 32; ++g)
    if (d.hostgroupdef >> g & 1) d.hostgroupnames[g] = fixed_name(in, d.namesize);
  if (d.hostgroupdef) {
    d.hostgroup.resize(HOSTGROUP_HOSTS);
    in.get_uints(d.hostgroup.data(), HOSTGROUP_HOSTS);
    const int hosts = in.get_int(0, HOSTGROUP_HOSTS, "host count");
    for (int h = 0; h < hosts; ++h) d.cluhosnams.push_back(fixed_name(in, d.namesize));
  }
  if (d.userdef_weighting_func) {
    // The size came in the head of the message, before the taxon count was known, so it can be
    // held against the data only here. The division is in whole numbers: 10 taxa allow a size of
    // up to 7, for which 8 values are read.
    if (d.userdef_fit_size > 3 * d.nt / 4) throw BadMessage{"weighting function longer than the data allow"};
    d.userdef_fitf.resize(static_cast<size_t>(d.userdef_fit_size) + 1);
    in.get_doubles(d.userdef_fitf.data(), d.userdef_fit_size + 1);
  }
  d.tags = in.get_int(0, 1, "tree-tag flag");
  if (d.tags) {
    const int nodes = 2 * d.nt - 1;
    d.txtr.resize(static_cast<size_t>(nodes));
    in.get_ints(d.txtr.data(), nodes);
    for (int v : d.txtr)
      if (v < 0 || v > nodes) throw BadMessage{"tag tree out of range"};
    // The sizes and lowest terminals are recomputed from the tree itself.
    std::vector<int> derived(static_cast<size_t>(nodes));
    // The second read overwrites the first; both serve only to reach the texts of the nodes, which
    // follow.
    in.get_ints(derived.data(), nodes);
    in.get_ints(derived.data(), nodes);
    for (int n = 0; n < nodes; ++n) d.txtrmsg.push_back(counted_name(in, MAX_MESSAGE_TEXT));
  }
  d.maxstate = in.get_int(0, 32, "states");
  // There are eight states for each byte of a cell: 8, 16 or 32 for cells of 1, 2 or 4 bytes. This
  // is settled before the character records, whose cost tables and state names are sized by
  // maxstate.
  if (d.maxstate != 8 * d.celldim) throw BadMessage{"states do not match the cell size"};
  read_character_settings(in, d);
  // Landmark characters and configurations are the same characters.
  for (int c = 0; c < d.nc; ++c)
    if ((d.land.landnc && d.land.goestoland[static_cast<size_t>(c)] >= 0) != (d.characters[c].datatype == 16))
      throw BadMessage{"landmark block: configurations and landmark characters differ"};
  // Continuous and landmark characters take no part in dependences.
  if (d.links.xlinks_allowed)
    for (int c = 0; c < d.nc; ++c) {
      const SentCharacter& sc = d.characters[c];
      const bool discrete = !sc.continuous && sc.datatype != 8 && sc.datatype != 16;
      if (!discrete && (!d.links.rules[c].empty() || !d.links.user_costs[c].empty()))
        throw BadMessage{"dependence block: rules or costs for a character that takes no part in them"};
    }
  get_constraints_from_master(in, d);
  in.finish();
  return d;
}

// Reads the message that is the task's own: seeds, place among the tasks, and starting trees. The
// length of a tree and of its group words is not in the message but comes from the caller, so the
// data set must be laid out before this is called.
TaskPart read_task_part(InMessage& in, int nodz_of_data, int groupcells) {
  TaskPart p;
  p.ranseed = in.get_int();
  p.seed = in.get_int();
  p.plevel = in.get_int(1, 1 << 20, "nesting level");
  p.myslavenum = in.get_int(0, MAX_TASKS - 1, "task number");
  // The chain of task numbers is sent only for levels 2 to 9, with one number for each level. At
  // any other level nothing is sent and the chain stays empty.
  if (p.plevel >= 2 && p.plevel <= 9) {
    p.chain.resize(static_cast<size_t>(p.plevel));
    in.get_ints(p.chain.data(), p.plevel);
  }
  const int trees = in.get_int(0, 1 << 24, "tree count");
  p.with_groups = in.get_int(0, 1, "tree-group flag");
  in.can_hold(static_cast<int64_t>(trees) * nodz_of_data, 1, "trees");
  for (int i = 0; i < trees; ++i) {
    std::vector<int> tree(static_cast<size_t>(nodz_of_data));
    in.get_ints(tree.data(), nodz_of_data);
    for (int v : tree)
      if (v < 0 || v > nodz_of_data) throw BadMessage{fmt("tree out of range (%i of %i)", v, nodz_of_data)};
    p.trees.push_back(std::move(tree));
    // Each tree is followed at once by its own group words, so groups[i] belongs to trees[i].
    // Without the flag, groups stays empty and must not be indexed.
    if (p.with_groups) {
      std::vector<uint32_t> words(static_cast<size_t>(groupcells));
      in.get_uints(words.data(), groupcells);
      p.groups.push_back(std::move(words));
    }
  }
  in.finish();
  return p;
}

namespace {

// The instruction text outlives every command: it is the task's base input.
// The reader marks the end of its text with "\n;\0" in the three bytes after
// the text, so the buffer holds those three besides the text.
std::vector<char> instructions_held;

// Copies a name into a field of the data set, cutting it to Namesize - 1 characters and always
// ending it with a zero. Namesize must already be that of the new data set. A null field is passed
// over.
void copy_name(char* field, const std::string& name) {
  if (!field) return;
  std::strncpy(field, name.c_str(), static_cast<size_t>(Namesize) - 1);
  field[Namesize - 1] = '\0';
}

// Builds the constraint set from the rows and the tree received. Either kind of row may be
// missing, and its matrix is then not allocated. It needs nt and nodz, so it runs after the data
// set is laid out.
void apply_constraints(const ReceivedData& d) {
  if (!d.consttag) return;
  const int pos = (d.constnum + 15) / 16, anti = (d.anticonstnum + 15) / 16;
  ConstraintSet cs;
  cs.constnum = d.constnum;
  cs.anticonstnum = d.anticonstnum;
  cs.poscells = pos;
  cs.anticells = anti;
  cs.do_constraints = d.do_constraints;
  if (pos) {
    cs.constmat = reinterpret_cast<uint32_t**>(zloray(nodz, pos, sizeof(uint32_t)));
    for (int t = 0; t < nt; ++t) std::copy_n(&d.constrows[static_cast<size_t>(t) * pos], pos, cs.constmat[t]);
    // There are 16 counters for each word, so one for each possible group: 17 groups give 32
    // counters. The negative counters are handed over as they stand, since this call sets both;
    // the negative branch does the same with the positive ones.
    set_constraint_step_counters(zloram_of<int>(16 * static_cast<uint64_t>(pos)), anticonsteps);
  }
  if (anti) {
    cs.anticonstmat = reinterpret_cast<uint32_t**>(zloray(nodz, anti, sizeof(uint32_t)));
    for (int t = 0; t < nt; ++t) std::copy_n(&d.anticonstrows[static_cast<size_t>(t) * anti], anti, cs.anticonstmat[t]);
    set_constraint_step_counters(consteps, zloram_of<int>(16 * static_cast<uint64_t>(anti)));
  }
  set_float_constree(0);
  if (!d.constree.empty()) {
    cs.constree = zloram_of<int>(static_cast<uint64_t>(nodz));
    std::copy(d.constree.begin(), d.constree.end(), cs.constree);
    // The node count is one more than the highest value in the tree: if that is 14, constreenum is
    // 15.
    int top = 0;
    for (int v : d.constree) top = std::max(top, v);
    cs.constreenum = top + 1;
    // The float setting was cleared above and goes on as soon as one terminal has 0 in the
    // constraint tree.
    for (int t = 0; t < nt; ++t)
      if (!cs.constree[t]) set_float_constree(1);
  }
  put_constraint_set(cs);
  lockram(&consttag);
}

// Extended implied weighting: the sets, constant weights and concavities of
// the characters. True when they were put in (the minimum steps of a
// character in a set depend on them).
bool apply_extended_weighting(const ReceivedData& d) {
  if (!(d.xdopiwe_stat && d.dopiwe) || !xdopiwe_isinset_user || !xdopiwe_fixwt_user || !multik_userk) return false;
  ExtendedWeightingValues values;
  values.xdopiwe_stat = static_cast<unsigned char>(d.xdopiwe_stat);
  values.xdopiwe_numsets = d.xdopiwe_numsets;
  values.xdopiwe_factor = d.xdopiwe_factor;
  values.xdopiwe_eqsteps = d.xdopiwe_eqsteps;
  values.xdopiwe_user_factor = d.xdopiwe_user_factor;
  values.multik_is_on = d.multik_is_on;
  values.multik_missfactor = d.multik_missfactor;
  values.multik_maxprop = d.multik_maxprop;
  put_extended_weighting(values);
  for (int c = 0; c < nc; ++c) {
    xdopiwe_fixwt_user[c] = d.characters[c].fixwt;
    // Set numbers beyond the last set are brought down to it: with 3 sets, 5 becomes 2. A value of
    // -1 passes unchanged.
    xdopiwe_isinset_user[c] = std::min(d.characters[c].isinset, d.xdopiwe_numsets - 1);
    if (d.multik_is_on) multik_userk[c] = d.characters[c].userk;
  }
  return true;
}

// Whether the settings sent for a character differ from those it has: the
// derived values computed as the matrix was read hold for it otherwise (its
// data block takes no part in them).
bool settings_differ(const CharCode& cc, const SentCharacter& s) {
  if (cc.weight != s.weight || cc.usermin != s.usermin || cc.datatype != s.datatype || cc.continuous != s.continuous ||
      cc.active != s.active || cc.additive != s.additive || cc.sankoff != s.sankoff || cc.cstree != s.cstree ||
      cc.ancestral != s.ancestral || cc.autosank != s.autosank || cc.internal != s.internal)
    return true;
  // Only a Sankoff character's values are computed from its costs.
  if (!cc.costs || s.costs.empty() || !(cc.sankoff || s.sankoff)) return false;
  // The costs sent lie in one row-major list, those held in a table of rows; the first pair that
  // differs settles the answer.
  for (int a = 0; a < maxstate; ++a)
    for (int b = 0; b < maxstate; ++b)
      if (cc.costs[a][b] != s.costs[static_cast<size_t>(a) * maxstate + b]) return true;
  return false;
}

// Puts the settings sent into charcodes and has the derived values computed once, after all
// characters are in. The call to apply_extended_weighting stands first in the test below because
// it must run for a sector too; after the "or" it would be skipped there.
void apply_character_settings(const ReceivedData& d) {
  // Weighting sets and a sector's minimum steps change what every character's
  // derived values are computed from; otherwise only a character whose
  // settings differ from those it was read with is computed again.
  const bool all_changed = apply_extended_weighting(d) || d.sector_items;
  for (int c = 0; c < nc; ++c) {
    const SentCharacter& s = d.characters[c];
    CharCode& cc = charcodes[c];
    // The comparison must come before the assignments below: once they are made the two sides
    // agree, and no change would be marked.
    if (all_changed || settings_differ(cc, s)) cc.changed = 1;
    cc.weight = s.weight;
    cc.usermin = s.usermin;
    cc.datatype = s.datatype;
    cc.continuous = s.continuous;
    cc.active = s.active;
    cc.additive = s.additive;
    cc.sankoff = s.sankoff;
    cc.cstree = s.cstree;
    cc.ancestral = s.ancestral;
    cc.autosank = s.autosank;
    cc.internal = s.internal;
    cc.block = s.block;
    // A sector's characters keep the minimum steps of the whole data, sent
    // with them: in place before the one computation of the derived values.
    if (d.sector_items) {
      if (s.continuous)
        cc.contmin = d.sector_items->contminsteps[static_cast<size_t>(c)];
      else
        cc.minsteps = d.sector_items->minsteps[static_cast<size_t>(c)];
    }
    // Costs are copied only where the character has a table and one was sent. The marks are set
    // after the copy because they are taken from the new costs.
    if (cc.costs && !s.costs.empty()) {
      for (int a = 0; a < maxstate; ++a)
        for (int b = 0; b < maxstate; ++b) cc.costs[a][b] = s.costs[static_cast<size_t>(a) * maxstate + b];
      // The marks of a step matrix do not travel: a Sankoff character takes
      // them from its costs here, as the master did when they were read
      // (its minimum steps depend on them).
      if (cc.sankoff) set_cost_marks(&cc);
    }
  }
  // The weights, types, costs and minimum steps of all characters are in place by now. Moving this
  // up would compute the derived values from settings that are only partly replaced.
  derived_values_out_of_date();
  set_charcodes();
  store_ccode();
  if (!d.cnames) return;
  std::vector<std::string> names(static_cast<size_t>(nc));
  std::vector<std::vector<std::string>> states(static_cast<size_t>(nc));
  for (int c = 0; c < nc; ++c) {
    names[c] = d.characters[c].name;
    states[c] = d.characters[c].states;
  }
  name_characters_and_states(names, states);
}

}  // namespace

// Turns a checked record into the program's data set. The order matters: switches and arena first,
// then dimensions and layout, then the cells, and last the settings, constraints and links that
// need the layout. It also runs where iamslave is 0, and then leaves the arena as it is.
void apply_received_data(const ReceivedData& d) {
  communication_interval = d.communication_interval;
  EncodType = d.encoding;
  // The text is copied because d lasts only for the start-up, while the instructions are read long
  // after. Assigning may move the buffer, so input_from_master is set again after each one.
  instructions_held.assign(d.instructions.size() + 3, '\0');
  std::copy(d.instructions.begin(), d.instructions.end(), instructions_held.begin());
  input_from_master = instructions_held.data();
  mastername = d.mastername;
  set_allow_taxonomy(d.allow_taxonomy);
  set_allow_sankoff(d.allow_sankoff);
  set_concavity(d.konk);
  set_weighting_switches(d.dopiwe, d.doautowt);
  set_sector_recursion_limit(d.ss_maxrecurse);
  set_table_precision(d.table_precision);
  // The arena must have its size before the data set is laid out in it. An estimate below
  // MIN_TASK_ARENA is raised to that.
  if (iamslave) {
    // The arena is sized by the master's estimate.
    set_arena_size(std::max<uint64_t>(d.ramneeded, MIN_TASK_ARENA));
    ramset();
  }
  if (d.doautowt) {
    SlfwtTransferRecord record;
    std::copy(d.sl_values.begin(), d.sl_values.end(), record.values);
    get_transfer_sl_vals(&record);
  }
  // The data set is laid out as a reader lays one out.
  const bool typos_on = admit_typos != 0;
  erase_data();
  if (datonlytag) wipe_dataset();
  // The name width and the numbers of tree groups and blocks are set before lay_out_data_set runs,
  // as are the cell format and the dimensions below.
  set_name_size(d.namesize);
  set_treegroup_count(d.num_treegroups);
  set_block_count(d.nblocks);
  start_new_data_set();
  // The data set starts with the type of its first character, or 1 if there are no characters or
  // that type is 0. Each character gets its own type once the cells are in.
  const int type = d.nc && d.characters[0].datatype ? d.characters[0].datatype : 1;
  set_cell_format(type, d.celldim);
  initialize_mask();
  set_data_dimensions(d.nt, d.nc);
  if (d.nc) put_link_settings(d.links);
  // The table of a user weighting function is laid out with data read under implied weighting.
  if (d.userdef_weighting_func) set_weighting_switches(1, d.doautowt);
  lay_out_data_set();
  // Puts back the switches the master sent, since implied weighting may have been turned on just
  // for the layout.
  set_weighting_switches(d.dopiwe, d.doautowt);
  set_read_defaults(type);
  std::vector<uint32_t> disk_cells;
  if (d.use_disk_data) {
    const DiskDataFailure failed = read_disk_matrix(d.dirfilename, d.nc, d.nt, d.celldim, disk_cells);
    if (failed.reason) {
      if (iamslave) dsk_set_bail(failed.reason, failed.what);
      errmsg("Problems reading disk file...", failed.reason, failed.what);
    }
  }
  // Rows come from the disk cells or from whichever of the three vectors was filled. All are
  // stored taxon after taxon, so row t starts at t * nc: with 50 characters, taxon 3 starts at
  // cell 150.
  for (int t = 0; t < nt; ++t) {
    copy_name(taxname[t], d.taxnames[t]);
    taxact[t] = d.taxact[t] ? 1 : 0;
    const size_t row = static_cast<size_t>(t) * static_cast<size_t>(nc);
    if (d.use_disk_data)
      set_matrix_row(t, disk_cells.data() + row);
    else if (!d.cells4.empty())
      set_matrix_row(t, d.cells4.data() + row);
    else if (!d.cells2.empty())
      set_matrix_row(t, d.cells2.data() + row);
    else if (!d.cells1.empty())
      set_matrix_row(t, d.cells1.data() + row);
  }
  // Only the types go in here, ahead of the state mask and the on_cells_read hooks. The other
  // settings wait for apply_character_settings, which compares them with what the characters hold
  // after the reading.
  for (int c = 0; c < nc; ++c) charcodes[c].datatype = d.characters[c].datatype;
  set_types_read(d.types_read);
  set_state_mask();
  on_cells_read.run();
  put_landmark_transfer(d.land);
  const LandmarkMargins& m = d.land_margins;
  if (d.land.landnc) {
    set_landmark_error_margin(m.plandsch_errmarg, m.numstages, m.stage, m.late);
    set_sample_configs(m.sample_configs);
  }
  name_data_set("Data from Parent");
  finish_data_read(typos_on);
  // Kept for the end of the run: check_taxa_unchanged compares it with nt and sends no trees back
  // when they differ.
  task_identity.slave_initial_nt = nt;
  set_sector_slack(d.mem_slack_for_sectors);
  task_identity.num_psisters = static_cast<int>(d.sisters.size());
  task_identity.psister_ids = d.sisters;
  task_identity.slave_on_ptbr = d.do_pswap;
  if (d.do_pswap)
    set_cluster_size(d.clustersize);
  else
    init_clustersize();
  // The tree buffer is set up again only if the master's size is a different one.
  if (d.maxtrees != maxtrees) reset_maxtrees(d.maxtrees, 2);
  // Groups of taxa, characters and trees, with their names.
  for (int t = 0; t < nt; ++t) taxgroup[t] = d.taxgroup[t];
  for (int c = 0; c < nc; ++c) chargroup[c] = d.chargroup[c];
  for (int g = 0; g < 32; ++g) {
    copy_name(taxgroupname[g], d.taxgroupnames[g]);
    copy_name(chargroupname[g], d.chargroupnames[g]);
    if (d.taxgroupdef >> g & 1) mark_taxon_group_defined(g);
    if (d.chargroupdef >> g & 1) mark_character_group_defined(g);
  }
  for (int g = 0; g < num_treegroups && treegroupname; ++g) copy_name(treegroupname[g], d.treegroupnames[g]);
  for (int w = 0; w < treegroupcells && treegroupdef; ++w) treegroupdef[w] = d.treegroupdef[w];
  if (d.hostgroupdef && hostgroup && hostgroupname) {
    hostgroupdef = d.hostgroupdef;
    std::copy(d.hostgroup.begin(), d.hostgroup.end(), hostgroup);
    for (int g = 0; g < 32; ++g)
      if (hostgroupdef >> g & 1) copy_name(hostgroupname[g], d.hostgroupnames[g]);
    cluhosnams = d.cluhosnams;
  }
  if (d.userdef_weighting_func && userdef_fitf) {
    put_userdef_weighting_func(d.userdef_fitf.data(), d.userdef_fit_size);
  } else {
    ban_userdef_weighting_func();
  }
  if (d.tags && txtr && txtrmsg) {
    set_tag_tree(d.txtr.data());
    // Nodes without a text field are passed over; longer texts are cut to maxtxtsz - 1 characters
    // and ended with a zero.
    for (int n = 0; n < nodz; ++n) {
      if (!txtrmsg[n]) continue;
      std::strncpy(txtrmsg[n], d.txtrmsg[n].c_str(), static_cast<size_t>(maxtxtsz) - 1);
      txtrmsg[n][maxtxtsz - 1] = '\0';
    }
    set_tag_title("Tags received from master");
    set_store_treemsg(1);
    mark_tags_stored();
  }
  myp("Received data (%i chars x %i taxa) from parent", nc, nt);
  newln();
  // The links come in two steps: their settings went in before the layout, and the rest follows
  // here, after the character settings and the constraints.
  apply_character_settings(d);
  apply_constraints(d);
  put_link_transfer(d.links);
  set_taxonomy(0);
}

// Takes over what is the task's own, after the data set is laid out: trees are copied into
// mem_tree, whose size depends on it. Setting received_all_data at the end is what lets
// run_as_task go on to the instructions.
void apply_task_part(const TaskPart& part) {
  set_random_seed(part.ranseed);
  task_identity.seed = part.seed;
  task_identity.plevel = part.plevel;
  task_identity.myslavenum = part.myslavenum;
  std::fill(std::begin(task_identity.list_of_slavenums), std::end(task_identity.list_of_slavenums), 0);
  task_identity.list_of_slavenums[0] = part.myslavenum;
  // The task's own number is in entry 0 and the chain follows from entry 1. At level 3 the chain
  // fills entries 1 to 3 and the rest stay 0. The second test keeps the index within ten entries.
  for (size_t i = 0; i < part.chain.size() && i + 1 < 10; ++i) task_identity.list_of_slavenums[i + 1] = part.chain[i];
  const int count = static_cast<int>(part.trees.size());
  // The buffer grows before the first copy if the trees sent are more than it holds; it is never
  // made smaller here.
  if (count > maxtrees) reset_maxtrees(count, 2);
  for (int i = 0; i < count; ++i) {
    std::copy(part.trees[i].begin(), part.trees[i].end(), mem_tree[i]);
    if (part.with_groups)
      for (int w = 0; w < treegroupcells; ++w) treegroup[i][w] = part.groups[i][static_cast<size_t>(w)];
  }
  set_trees_in_mem(count);
  if (count) {
    myp("Received %i trees from parent", count);
    newln();
  }
  received_all_data = 1;
}

namespace {

// A steady clock, so that setting the system's time neither shortens nor lengthens the waits
// measured with it.
long long seconds_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits for the data message from the parent: ends the process with 255
// when the parent is gone or the daemon stops answering. False at once when
// there is no parent to wait for (an id of 0 or one the daemon refuses).
bool wait_for_parent(int tag) {
  const int dad = task_identity.mydadid;
  if (dad <= 0) return false;
  long long timer = seconds_now();
  while (true) {
    const int got = pvmlink::probe(dad, tag);
    if (got > 0) return true;
    if (got < 0 && got != pvmlink::SYSTEM_ERROR) return false;
    // The 600 seconds run from the last start of the timer, not from the first failed probe: if
    // the timer is 100 seconds old when the daemon falls silent, about 500 are left. Until then it
    // is probed once a second.
    if (got == pvmlink::SYSTEM_ERROR) {
      if (seconds_now() - timer > 600) {
        pvmlink::exit();
        std::_Exit(255);
      }
      sleep(1);
      continue;
    }
    // About every three minutes without a message, the parent itself is looked for. A silent
    // daemon says nothing about the parent, so that case goes back to the probe above, which has
    // its own limit; any other state but 0 ends the task.
    if (seconds_now() - timer > 180) {
      timer = seconds_now();
      const int state = pvmlink::pstat(dad);
      if (state == pvmlink::SYSTEM_ERROR) continue;
      if (state != 0) {
        pvmlink::exit();
        std::_Exit(255);
      }
    }
    pvmlink::pause(1000);
  }
}

// A message that fails its checks ends the task: what it would lay out is not to be trusted.
[[noreturn]] void refuse_start(int tag, const BadMessage& bad) {
  report_bad_message(tag, task_identity.mydadid, bad);
  // std::_Exit runs no exit handlers and need not flush the streams, so the report is written out
  // here first.
  std::fflush(stdout);
  std::fprintf(stderr, "P-XOL: rejected a message (tag %i) from the master: %s\n", tag, bad.why.c_str());
  pvmlink::exit();
  std::_Exit(255);
}

}  // namespace

// Takes in the two start-up messages, each read whole before it is applied. If no data can be
// waited for, it returns with received_all_data still 0 and no instructions run. Once the data set
// is laid out there is no such return: a failure ends the process with 255. A second call after
// success does nothing.
void receive_data_and_settings() {
  if (received_all_data) return;
  task_identity.mydadid = pvmlink::parent();
  phase_mark("task");
  if (!wait_for_parent(TAG_DATA)) {
    std::fputs("P-XOL: no parent to receive the data from\n", stderr);
    return;
  }
  phase_mark("data_here");
  ReceivedData d;
  try {
    InMessage in(task_identity.mydadid, TAG_DATA);
    d = read_data_message(in);
  } catch (const BadMessage& bad) {
    refuse_start(TAG_DATA, bad);
  }
  phase_mark("data_read");
  // A data set that cannot be laid out here (not enough memory) ends the task.
  if (!with_trap_frame([&] { d.sector ? apply_sector_data(d) : apply_received_data(d); })) {
    pvmlink::exit();
    std::_Exit(255);
  }
  if (!wait_for_parent(TAG_TREES)) {
    std::fputs("P-XOL: no parent to receive the trees from\n", stderr);
    pvmlink::exit();
    std::_Exit(255);
  }
  TaskPart part;
  try {
    InMessage in(task_identity.mydadid, TAG_TREES);
    // nodz and treegroupcells are those of the data set just laid out, which is why the two
    // messages cannot be read together and applied afterwards.
    part = read_task_part(in, nodz, treegroupcells);
  } catch (const BadMessage& bad) {
    refuse_start(TAG_TREES, bad);
  }
  // Taking the trees may enlarge the tree buffer, so this step has a trap frame of its own. A
  // sector's weighting sets are settled only after its trees are in.
  if (!with_trap_frame([&] {
        apply_task_part(part);
        if (d.sector) settle_sector_weighting_sets();
      })) {
    pvmlink::exit();
    std::_Exit(255);
  }
  phase_mark("data_in", part.myslavenum);
}

// The interpreter makes the settings of a background run on entry in a task
// (no status reports, not breakable, no beeps, output silent but logged), so
// the command only has to refuse itself elsewhere.
void slaveproccom() {
  if (!iamslave) errmsg("Unrecognized command:", cmdname);
}

// Runs the process as a task and gives its exit code: 255 when it has no parallel master, 0
// otherwise. A task ordered to end does not come back here, since end_task exits the process
// itself.
int run_as_task() {
  if (pvmlink::refused_as_root() || pvmlink::parent() < 0) {
    std::fputs("slaveproc: this program was not started by a parallel master\n", stderr);
    return 255;
  }
  const Keep<int> task = keep_iamslave(1);
  // The first call receives the data; the instructions are the base input.
  gtkXol(";");
  // When no data came, or the instructions are empty, the task goes on to its end without running
  // anything.
  if (received_all_data && input_from_master && *input_from_master) gtkXol(input_from_master);
  // A sector task kept by its master runs the next job's data and instructions.
  while (kept_for_next_job) {
    // Cleared before the wait, so that the loop goes round again only if the master asks to keep
    // the task once more. finish_sector_job has cleared received_all_data, and so the next data
    // are received afresh.
    kept_for_next_job = 0;
    if (!wait_for_next_job()) {
      // The first half of the closing, the quit hooks and kept files, was already run by
      // finish_sector_job after the last job; only the release of window, arena and streams is
      // left.
      release_for_quit();
      pvmlink::exit();
      return 0;
    }
    gtkXol(";");
    if (received_all_data && input_from_master && *input_from_master) gtkXol(input_from_master);
  }
  pvmlink::exit();
  return 0;
}
