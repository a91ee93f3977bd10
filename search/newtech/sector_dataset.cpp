// A sector as a data set of its own: the sector's reduced packing turned
// into taxa, characters and a matrix, with the sector's tree as the one tree
// in memory, so that every command works on it unchanged.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "output/output.h"
#include "search/newtech/sectsch.h"
#include "search/search.h"
#include "trees/trees.h"

namespace {

// A count as the arena takes it (never negative).
uint64_t node_count(long long n) { return static_cast<uint64_t>(std::max(n, 0LL)); }

// Copies of the reduced packing, read before the memory they lie in is reused.
struct FieldCopy {
  int32_t weight = 0, steps = 0, internal = 0, set_code = 0, max_steps = 0;
  uint8_t states = 0, asymmetric = 0, ancestral = 0;
  double k = -1;
  std::vector<int32_t> costs;  // n x n for Sankoff fields
};
struct ContinuousCopy {
  int32_t min_steps = 0, weight = 0, internal = 0, set_code = 0;
  double k = -1;
};
struct PackingCopy {
  std::vector<std::vector<uint32_t>> rows;                 // per terminal, char_cells words
  std::vector<FieldCopy> fields;                           // totnc records
  std::vector<ContinuousCopy> continuous;                  // num_cont settings
  std::vector<std::vector<uint32_t>> ranges;               // per terminal, num_cont words
  std::vector<std::vector<std::vector<int32_t>>> sankoff;  // per Sankoff field, per terminal, its cost vector
  std::vector<std::vector<uint32_t>> pos, neg;             // per terminal, constraint cells
  std::vector<int> hard;                                   // the hard tree constraint
  int positive_cells = 0, negative_cells = 0;
};

int atnucar = 0;  // the next character column written

// The extended-weighting code of a field: constant weight, a set, or neither.
void set_weighting_code(int c, int32_t code) {
  if (!xdopiwe_stat || !xdopiwe_fixwt_user || !xdopiwe_isinset_user) return;
  const uint32_t u = static_cast<uint32_t>(code);
  xdopiwe_fixwt_user[c] = u >= 0x10000000u && u <= 0x1FFFFFFFu;
  xdopiwe_isinset_user[c] = u >= 0x20000000u ? static_cast<int>(u & 0x0FFFFFFFu) : -1;
}

int32_t** new_costs(int n) { return reinterpret_cast<int32_t**>(zloray(n, n, sizeof(int32_t))); }

// A character from a plain or Sankoff field record.
void copy_charsettings(int c, const FieldCopy& f, bool sankoff) {
  CharCode& cc = charcodes[c];
  cc.costs = new_costs(maxstate);
  if (sankoff && !f.costs.empty()) {
    const int n = f.states;
    for (int s = 0; s < n && s < maxstate; ++s)
      for (int t = 0; t < n && t < maxstate; ++t) cc.costs[s][t] = f.costs[static_cast<size_t>(s * n + t)];
  } else {
    for (int s = 0; s < maxstate; ++s)
      for (int t = 0; t < maxstate; ++t) cc.costs[s][t] = s != t;
  }
  cc.weight = f.weight;
  cc.internal = f.internal;
  cc.numstates = f.states;
  if (f.steps) {
    cc.minsteps = f.steps;
    cc.maxsteps = f.steps + 1;
    cc.informative = 1;
    cc.active = f.weight != 0;
  } else {
    cc.minsteps = cc.maxsteps = 0;
    cc.informative = 0;
    cc.active = 0;
  }
  cc.additive = 0;
  cc.sankoff = sankoff;
  cc.asymmetric = sankoff ? f.asymmetric : 0;
  cc.ancestral = sankoff ? f.ancestral : 0;
  if (sankoff) cc.costunit = std::max(f.set_code, 1);
  cc.changed = 1;
  if (multik_is_on && multik_userk) multik_userk[c] = f.k;
  if (xdopiwe_stat) {
    cc.maxsteps = f.max_steps;
    set_weighting_code(c, f.set_code);
  }
}

void copy_contcharsettings(int c, const ContinuousCopy& f) {
  CharCode& cc = charcodes[c];
  cc.costs = new_costs(maxstate);
  cc.weight = f.weight;
  cc.internal = f.internal;
  cc.minsteps = f.min_steps;
  cc.maxsteps = f.min_steps + 1;
  cc.contmin = f.min_steps / 1000.0;
  cc.contmax = f.min_steps / 1000.0 + 1;
  cc.active = cc.additive = cc.continuous = cc.informative = 1;
  cc.sankoff = 0;
  cc.changed = 1;
  if (multik_is_on && multik_userk) multik_userk[c] = f.k;
  set_weighting_code(c, f.set_code);
}

// Writes one matrix column from the field of the given width at the given
// place of every terminal's packed row.
void reinvent_one_char(const PackingCopy& p, int cell, int field, int width) {
  for (int t = 0; t < nt; ++t) {
    const uint32_t word = p.rows[static_cast<size_t>(t)][static_cast<size_t>(cell)];
    uint32_t value = width == 32 ? word : (word >> (field * width)) & ((1u << width) - 1);
    if (width == 16 && value == 0xFFFF && celldim == 4) value = 0xFFFFFFFFu;
    set_matrix_cell(t, atnucar, value);
  }
  ++atnucar;
}

void reinvent_constraints(const PackingCopy& p, const char* mark) {
  ConstraintSet c;
  c.do_constraints = do_constraints;
  if (p.positive_cells) {
    c.constmat = reinterpret_cast<uint32_t**>(zloray(nodz, p.positive_cells, sizeof(uint32_t)));
    for (int t = 0; t < nt; ++t) std::copy(p.pos[t].begin(), p.pos[t].end(), c.constmat[t]);
    c.poscells = p.positive_cells;
    c.constnum = 16 * p.positive_cells;
  }
  if (p.negative_cells) {
    c.anticonstmat = reinterpret_cast<uint32_t**>(zloray(nodz, p.negative_cells, sizeof(uint32_t)));
    for (int t = 0; t < nt; ++t) std::copy(p.neg[t].begin(), p.neg[t].end(), c.anticonstmat[t]);
    c.anticells = p.negative_cells;
    c.anticonstnum = 16 * p.negative_cells;
  }
  if (!p.hard.empty()) {
    c.constree = zloram_of<int>(node_count(nodz));
    std::copy(p.hard.begin(), p.hard.begin() + std::min<size_t>(p.hard.size(), nodz), c.constree);
    c.constreenum = c.constree[nt];
  }
  put_constraint_set(c);
  if (mark && losegis() >= mark) errmsg("Not enough memory to re-pack constraints");
}

// Reads the sector's reduced packing into copies.
PackingCopy copy_reduced_packing() {
  PackingCopy p;
  p.rows.resize(static_cast<size_t>(ntax));
  for (int t = 0; t < ntax; ++t) {
    const uint32_t* row = pem[t].row[ROW_DOWN];
    p.rows[static_cast<size_t>(t)].assign(row, row + char_cells);
  }
  p.fields.resize(static_cast<size_t>(totnc));
  for (int r = 0; r < totnc; ++r) {
    const PackedCharRecord& rec = indcc[r];
    FieldCopy& f = p.fields[static_cast<size_t>(r)];
    f.weight = rec.weight;
    f.steps = rec.base_steps;
    f.internal = rec.internal_steps;
    f.set_code = rec.set_code;
    f.max_steps = rec.max_steps;
    f.states = rec.states;
    f.asymmetric = rec.asymmetric;
    f.ancestral = rec.ancestral;
    f.k = rec.k ? rec.k : -1;
    if (r >= belowsan && rec.costs) {
      const int n = rec.states;
      f.costs.resize(static_cast<size_t>(n * n));
      for (int s = 0; s < n; ++s)
        for (int u = 0; u < n; ++u) f.costs[static_cast<size_t>(s * n + u)] = rec.costs[s][u];
    }
  }
  // The state-cost vector of every terminal in every Sankoff field, in
  // Sankoff-field order (a terminal standing for a subtree carries the
  // subtree's costs); none where the packing left the field out.
  const int cellsan16 = (ncsan16 + 1) / 2;
  p.sankoff.resize(static_cast<size_t>(ncsan16 + ncsan32));
  for (int f = 0; f < ncsan16 + ncsan32; ++f) {
    const int record = f < ncsan16 ? belowsan + f : belowsan + 2 * cellsan16 + f - ncsan16;
    const int n = indcc[record].states;
    std::vector<std::vector<int32_t>>& vectors = p.sankoff[static_cast<size_t>(f)];
    vectors.resize(static_cast<size_t>(ntax));
    for (int t = 0; t < ntax && wkcostmat; ++t) {
      const int32_t* v = wkcostmat[t].vec[COST_DOWN] ? wkcostmat[t].vec[COST_DOWN][f] : nullptr;
      if (v) vectors[static_cast<size_t>(t)].assign(v, v + n);
    }
  }
  if (num_cont) {
    p.continuous.resize(static_cast<size_t>(num_cont));
    for (int i = 0; i < num_cont; ++i) {
      const ContinuousRecord& c = contcodes[i];
      p.continuous[static_cast<size_t>(i)] = {c.min_steps, c.weight, c.internal_steps, c.set_code, c.k ? c.k : -1};
    }
    p.ranges.resize(static_cast<size_t>(ntax));
    for (int t = 0; t < ntax; ++t)
      p.ranges[static_cast<size_t>(t)].assign(contmat[t].row[0], contmat[t].row[0] + num_cont);
  }
  if (use_constraints) {
    p.positive_cells = cncpos;
    p.negative_cells = cncneg;
    p.pos.resize(static_cast<size_t>(ntax));
    p.neg.resize(static_cast<size_t>(ntax));
    for (int t = 0; t < ntax; ++t) {
      if (cncpos) p.pos[t].assign(cpempos[t].row[ROW_DOWN], cpempos[t].row[ROW_DOWN] + cncpos);
      if (cncneg) p.neg[t].assign(cpemneg[t].row[ROW_DOWN], cpemneg[t].row[ROW_DOWN] + cncneg);
    }
    if (use_treeconstraints && hardconst) p.hard.assign(hardconst, hardconst + hinod);
  }
  return p;
}

}  // namespace

void assign_space_for_small_trees(const int* sector_tree, int nodes, int outer_maxtrees) {
  lay_out_tree_buffer();
  if (is_tracked_sectsch && outer_maxtrees > maxtrees) {
    const Keep<int> allowed = keep_allow_hold_changes(1);
    reset_maxtrees(outer_maxtrees, 2);
  }
  forget_reference_tree();
  lay_out_tree_group_words();
  std::copy(sector_tree, sector_tree + nodes, mem_tree[0]);
  set_trees_in_mem(1);
}

void reinvent_data() {
  const int whole_realntax = realntax;
  const int outer_maxtrees = maxtrees;
  const int nodes = hinod;
  const std::vector<int> sector_tree(sectree, sectree + nodes);
  std::vector<int> sectonod_copy(sectonod ? sectonod : nullptr, sectonod ? sectonod + nodes : nullptr);
  std::vector<int> backfrompack_copy;
  if (backfrompack) backfrompack_copy.assign(backfrompack, backfrompack + std::max(nodz, 0) + 1);
  std::vector<std::string> names;
  for (int t = 0; t < nt; ++t) names.emplace_back(taxname[t] ? taxname[t] : "");

  const PackingCopy p = copy_reduced_packing();
  const int cells16 = (nc16 + 1) / 2, cellsan16 = (ncsan16 + 1) / 2;
  const int num_continuous = num_cont;
  const int c2 = nc2, c4 = nc4, c8 = nc8, n16 = nc16, n32 = nc32, s16 = ncsan16, s32 = ncsan32;
  const int shift32 = type32shift, shifts16 = san16shift, shifts32 = san32shift;
  const int packed = num_packed_chars, below = belowsan;
  wipetag(&schtag);

  // The sector's data set: what it does not name (per-taxon marks, group
  // sets) stays as the whole data set's; names of characters and states,
  // shrunk clades and the original scale of continuous characters name the
  // whole data set's taxa and characters, and a sector has none.
  DataSet sector = data_set;
  sector.nt = ntax;
  sector.nc = 8 * c2 + 4 * c4 + 4 * c8 + n16 + n32 + s16 + s32 + num_continuous;
  sector.root = 2 * sector.nt - 2;
  sector.nodz = 2 * sector.nt - 1;
  const int new_nc = sector.nc, slots = sector.nodz;
  sector.charcodes = loram_of<CharCode>(node_count(new_nc));
  for (int i = 0; i < new_nc; ++i) new (&sector.charcodes[i]) CharCode();
  sector.matrix = zloram_of<uint16_t*>(node_count(slots));
  sector.matrix1 = zloram_of<uint8_t*>(node_count(slots));
  sector.matrix4 = zloram_of<uint32_t*>(node_count(slots));
  const uint64_t rowbytes = static_cast<uint64_t>(std::max(new_nc, 1)) * static_cast<uint64_t>(celldim);
  for (int t = 0; t < sector.nt; ++t) {
    void* row = loram(rowbytes);
    std::memset(row, 0xFF, rowbytes);
    sector.matrix[t] = static_cast<uint16_t*>(row);
    sector.matrix1[t] = static_cast<uint8_t*>(row);
    sector.matrix4[t] = static_cast<uint32_t*>(row);
  }
  sector.taxname = zloram_of<char*>(node_count(slots) + 1);
  {
    // Names from the copies: the outer tables may lie in released memory.
    for (int t = 0; t < sector.nt; ++t) {
      sector.taxname[t] = static_cast<char*>(zloram(node_count(Namesize)));
      std::string name;
      if (ss_recurse_level) {
        name = fmt("Tax_%i", t);
      } else if (t == 0) {
        name = "ROOT";
      } else {
        const int m = sectonod_copy.empty() ? t : sectonod_copy[static_cast<size_t>(t)];
        const int plain = m >= 0 && static_cast<size_t>(m) < backfrompack_copy.size() ? backfrompack_copy[m] : m;
        if (m < whole_realntax && plain >= 0 && static_cast<size_t>(plain) < names.size())
          name = names[static_cast<size_t>(plain)];
        else
          name = fmt("HTU_%i", plain);
      }
      std::snprintf(sector.taxname[t], static_cast<size_t>(Namesize), "%s", name.c_str());
    }
  }
  sector.taxact = static_cast<uint8_t*>(zloram(node_count(slots)));
  std::fill(sector.taxact, sector.taxact + slots, 1);
  sector.charnames = nullptr;
  sector.statenames = nullptr;
  sector.tshrink = nullptr;
  sector.have_some_shrinks = 0;
  sector.cont_scale_back = nullptr;
  sector.taxgroupname = reinterpret_cast<char**>(zloray(32, Namesize, 1));
  sector.chargroupname = reinterpret_cast<char**>(zloray(32, Namesize, 1));
  for (int g = 0; g < 32; ++g) {
    std::snprintf(sector.taxgroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
    std::snprintf(sector.chargroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
  }
  sector.taxgroupdef = sector.chargroupdef = 0;
  sector.ccodetag = 0;
  sector.ladd = zloram_of<int>(node_count(sector.nodz) + 1);
  swap_data_set(sector);

  // Every per-node array follows the sector, one entry more than its nodes.
  lay_out_node_arrays(nodz + 1);
  lay_out_drawing_arrays(nodz + 1);
  lay_out_sector_character_arrays();
  set_store_treemsg(0);
  atnucar = 0;

  // Characters, in column order: continuous, the 2-, 4- and 8-bit fields,
  // 16-bit, 32-bit, 16-bit Sankoff and 32-bit Sankoff fields.
  for (int i = 0; i < num_continuous; ++i) copy_contcharsettings(i, p.continuous[static_cast<size_t>(i)]);
  int c = num_continuous;
  const auto plain_cells = [&](int from, int to, int per_cell, int first_record) {
    for (int cell = from; cell < to; ++cell)
      for (int f = 0; f < per_cell; ++f)
        copy_charsettings(c++, p.fields[static_cast<size_t>(first_record + (cell - from) * per_cell + f)], false);
  };
  plain_cells(0, c2, 16, 0);
  plain_cells(c2, c4, 8, 16 * c2);
  plain_cells(c4, c8, 4, 16 * c2 + 8 * (c4 - c2));
  for (int j = 0; j < n16; ++j) copy_charsettings(c++, p.fields[static_cast<size_t>(packed + j)], false);
  for (int j = 0; j < n32; ++j) copy_charsettings(c++, p.fields[static_cast<size_t>(packed + 2 * cells16 + j)], false);
  for (int j = 0; j < s16; ++j) copy_charsettings(c++, p.fields[static_cast<size_t>(below + j)], true);
  for (int j = 0; j < s32; ++j) copy_charsettings(c++, p.fields[static_cast<size_t>(below + 2 * cellsan16 + j)], true);

  // The matrix, in the same order.
  for (int i = 0; i < num_continuous; ++i) {
    for (int t = 0; t < nt; ++t) set_matrix_cell(t, atnucar, p.ranges[static_cast<size_t>(t)][static_cast<size_t>(i)]);
    ++atnucar;
  }
  for (int cell = 0; cell < c2; ++cell)
    for (int f = 0; f < 16; ++f) reinvent_one_char(p, cell, f, 2);
  for (int cell = c2; cell < c4; ++cell)
    for (int f = 0; f < 8; ++f) reinvent_one_char(p, cell, f, 4);
  for (int cell = c4; cell < c8; ++cell)
    for (int f = 0; f < 4; ++f) reinvent_one_char(p, cell, f, 8);
  for (int j = 0; j < n16; ++j) reinvent_one_char(p, c8 + j / 2, j % 2, 16);
  for (int j = 0; j < n32; ++j) reinvent_one_char(p, shift32 + j, 0, 32);
  for (int j = 0; j < s16; ++j) reinvent_one_char(p, shifts16 + j / 2, j % 2, 16);
  for (int j = 0; j < s32; ++j) reinvent_one_char(p, shifts32 + j, 0, 32);
  if (nc != atnucar) errmsg("Sorry, unexpected error re-creating matrix!");

  // The tables sized by the characters: per-node cost vectors of the Sankoff
  // characters (each terminal with its vector from the packing, or, where
  // the packing kept none, the costs of its state set), reference steps and
  // stored settings.
  lay_out_sector_character_tables();
  for (int f = 0; f < s16 + s32; ++f) {
    const int col = nc - s16 - s32 + f;
    const CharCode& cc = charcodes[col];
    const int n = std::clamp(std::max(cc.numstates, cc.allstates), 0, maxstate);
    int** rows = lay_out_cost_rows(col, n);
    for (int t = 0; t < nt; ++t) {
      const std::vector<int32_t>& v = p.sankoff[static_cast<size_t>(f)][static_cast<size_t>(t)];
      const uint32_t cell = matrix_cell(t, col);
      for (int st = 0; st < n; ++st)
        rows[t][st] = static_cast<size_t>(st) < v.size() ? v[static_cast<size_t>(st)]
                      : (cell >> st & 1)                 ? 0
                                                         : IMPOSSIBLE_COST;
    }
  }
  lay_out_stored_settings();

  reset_taxname_reset();
  lay_out_tree_group_names();
  lockram(&datonlytag);
  assign_space_for_small_trees(sector_tree.data(), nodes, outer_maxtrees);
  lockram(&datatag);
  clear_character_names_tag();
  reinvent_constraints(p, nullptr);
  if (p.positive_cells || p.negative_cells || !p.hard.empty()) {
    lockram(&consttag);
    enforce_constraints(1);
  } else {
    set_constraint_tag(0);
  }
  set_missing_factor(0);
}
