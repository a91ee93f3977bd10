// The constraints as a search uses them: the positive and negative groups
// become packed two-state pseudo-characters over the active taxa (only the
// informative ones: at least two active taxa inside and two outside, floaters
// not counted), kept in per-node records like the packed characters; the
// constraint tree becomes a parent array in packed numbering. On the way the
// constraints are checked against each other, and floating taxa of positive
// groups that another group settles are settled. Everything belongs to the
// search lock schtag.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

// Holds the constraint state shared by the search and rebuilds it in pack_constraints. That call
// clears the shared variables, packs the group matrices through repack_consts, renumbers the tree
// through repack_treeconsts, and only then lets chk_constraint_coherence compare the results and
// settle floaters inside the packed positive rows. Work arrays and the use flags come last,
// because their sizes and values depend on what survived packing. The small functions ahead of it
// swap, save or restore single pieces of that state, so a caller must know which pieces each one
// leaves alone.
int use_constraints = 0, use_treeconstraints = 0, use_matconstraints = 0;
int cncpos = 0, numcpos = 0, cncneg = 0, numcneg = 0;
PackedNodeSets *cpempos = nullptr, *cpemposis = nullptr, *cpemneg = nullptr, *cpemnegis = nullptr;
int32_t *cpossteps = nullptr, *cnegsteps = nullptr;
uint32_t *cnegsets = nullptr, *cnegsinglesets = nullptr, *cneginfomsk = nullptr;
// Bits of the last packed word that belong to real groups, for the positive and negative sets
// respectively. All ones means that the word is full or that nothing was packed.
uint32_t schmask_for_last = ~0u, last_infomsk = ~0u;
int *hardconstis = nullptr, *hardconst = nullptr;
int is_float_constree = 0;
int *wagsz = nullptr, *constsz = nullptr, *nodeisfix = nullptr, *bufnodeisfix = nullptr, *constlast = nullptr;
int *float_nodsize = nullptr, *buffloat_nodsize = nullptr, *secconst = nullptr;

void set_constraint_use(int constraints, int tree_constraints) {
  use_constraints = constraints;
  use_treeconstraints = tree_constraints;
}
Keep<int> keep_use_treeconstraints(int value) { return Keep<int>(use_treeconstraints, value); }
// Leaves use_constraints and the tree pointers as they are; only the two tree flags are cleared.
void drop_tree_constraints() { use_treeconstraints = is_float_constree = 0; }
// Changes only the tree in force. install_hard_constraint replaces the permanent one as well, and
// set_permanent_constraint replaces the permanent one alone.
void use_hard_constraint(int* tree) { hardconst = tree; }
void install_hard_constraint(int* tree) { hardconst = hardconstis = tree; }
void set_permanent_constraint(int* tree) { hardconstis = tree; }
Keep<int*> keep_hardconst(int* tree) { return Keep<int*>(hardconst, tree); }
KeepConstraintCells keep_constraint_cells(int pos, int neg) { return {Keep<int>(cncpos, pos), Keep<int>(cncneg, neg)}; }
// Resets the two record pointers only. The word counts cncpos and cncneg are not touched, so they
// must be brought back in step separately.
void restore_permanent_constraint_sets() {
  cpempos = cpemposis;
  cpemneg = cpemnegis;
}
ConstraintArrays constraint_arrays() {
  return {wagsz, constsz, nodeisfix, bufnodeisfix, constlast, secconst, hardconstis, sectree};
}
// Must cover the same pointers as constraint_arrays. hardconst, the use flags and the
// float_nodsize pair are not in the bundle.
void restore_constraint_arrays(const ConstraintArrays& arrays) {
  wagsz = arrays.wagsz;
  constsz = arrays.constsz;
  nodeisfix = arrays.nodeisfix;
  bufnodeisfix = arrays.bufnodeisfix;
  constlast = arrays.constlast;
  secconst = arrays.secconst;
  hardconstis = arrays.hardconstis;
  sectree = arrays.sectree;
}
// Overwrites the five pointers with new arrays, so a caller that still needs the old ones has to
// take constraint_arrays first.
void take_constraint_work_arrays(int nodes) {
  for (int** work : {&wagsz, &constsz, &nodeisfix, &bufnodeisfix, &constlast})
    *work = zloram_of<int>(static_cast<uint64_t>(nodes));
}
void take_sector_constraint_arrays(int nodes, int taxa) {
  take_constraint_work_arrays(nodes);
  secconst = zloram_of<int>(static_cast<uint64_t>(taxa));
  sectree = zloram_of<int>(static_cast<uint64_t>(nodes));
}

namespace {

constexpr uint32_t LOW_BITS = 0x55555555u;

uint64_t count_of(long long n) { return n > 0 ? static_cast<uint64_t>(n) : 0; }
int* zints(long long n) { return zloram_of<int>(count_of(n)); }
uint32_t* zwords(long long n) { return zloram_of<uint32_t>(count_of(n)); }

// Sixteen two-bit fields fit in a word: group 18 is in word 1 at shift 4. A field of 1 puts the
// taxon outside the group, 2 inside, and 3 leaves it floating.
uint32_t field(const uint32_t* row, int g) { return row[g / 16] >> (2 * (g % 16)) & 3u; }
// The old field is cleared before the new one is put in, so a floating 3 can become 1 or 2. v must
// not exceed 3, or it would spill into the next group.
void set_field(uint32_t* row, int g, uint32_t v) {
  const int s = 2 * (g % 16);
  row[g / 16] = (row[g / 16] & ~(3u << s)) | v << s;
}

// Terminal records: down and branch sets; internal records: down, final,
// union and branch sets; words words each, zeroed.
PackedNodeSets* node_records(int words) {
  auto* records = loram_of<PackedNodeSets>(count_of(hinod));
  std::uninitialized_default_construct_n(records, static_cast<size_t>(count_of(hinod)));
  for (int v = 0; v < hinod; ++v) {
    const int sets = v < ntax ? 2 : 4;
    // One block holds all the sets of a node, and the row pointers below are offsets into it.
    uint32_t* block = zwords(static_cast<long long>(sets) * words);
    if (v < ntax) {
      records[v].row[ROW_DOWN] = block;
      records[v].row[ROW_BRANCH] = block + words;
    } else {
      for (int s = 0; s < 4; ++s) records[v].row[s] = block + static_cast<ptrdiff_t>(s) * words;
    }
  }
  return records;
}

}  // namespace

// Finds the informative groups by bit counting over whole words, then copies only those,
// renumbered from 0 in their old order. The rows are indexed by original taxon number and the
// records by packed number. The outputs are the records (null when no group qualifies), the words
// per set and the number of groups kept.
void repack_consts(uint32_t** rows, int groups, int cells, PackedNodeSets** records, int* words, int* packed,
                   uint32_t** seen) {
  // The identity of the matrix decides both the outgroup test and which of the two last-word masks
  // is written.
  const bool positive = rows == constmat;
  std::vector<uint32_t> once(static_cast<size_t>(cells), 0);
  uint32_t* twice = zwords(cells);
  for (int k = 0; k < ntax; ++k) {
    const uint32_t* row = rows[backfrompack[k]];
    for (int w = 0; w < cells; ++w) {
      // Gives 1 in the low bit of each field with exactly one state. For field 2 (binary 10) the
      // two bits differ, giving 1; for 3 (binary 11) they agree, giving 0, which is how floaters
      // drop out of the count. The mask removes the bit shifted in from the neighbouring field.
      const uint32_t single_low = (row[w] ^ row[w] >> 1) & LOW_BITS;
      const uint32_t single = (single_low | single_low << 1) & row[w];
      // twice has to be updated before once; the other way round, the first taxon with a state
      // would already count as its second.
      twice[w] |= once[static_cast<size_t>(w)] & single;
      once[static_cast<size_t>(w)] |= single;
    }
  }
  std::vector<int> informative;
  // A field of 3 in twice means that state 1 and state 2 were each seen in at least two active
  // taxa.
  for (int g = 0; g < groups; ++g)
    if (field(twice, g) == 3) informative.push_back(g);
  *packed = static_cast<int>(informative.size());
  *words = (*packed + 15) / 16;
  *records = *words ? node_records(*words) : nullptr;
  for (int p = 0; p < *packed; ++p) {
    const int g = informative[static_cast<size_t>(p)];
    for (int k = 0; k < ntax; ++k) {
      const uint32_t v = field(rows[backfrompack[k]], g);
      if (positive && k == 0 && v == 2)
        errmsg(fmt("Some constraints for monophyly include current outgroup (%s)", taxname_out(backfrompack[0])));
      set_field((*records)[k].row[ROW_DOWN], p, v);
    }
  }
  // With 18 groups the last word uses 2 fields, so the mask is (1 << 4) - 1 = 15. The unused
  // fields of each terminal are filled with both states, so that any two terminals share a state
  // there. When the count is a multiple of 16 no field is spare, and the shift is skipped.
  uint32_t used = ~0u;
  if (*packed % 16) {
    used = (1u << (2 * (*packed % 16))) - 1;
    for (int k = 0; k < ntax; ++k) (*records)[k].row[ROW_DOWN][*words - 1] |= ~used;
  }
  (positive ? schmask_for_last : last_infomsk) = used;
  // This array is still indexed by the group numbers of the input matrix, not by the packed ones.
  if (seen) *seen = twice;
}

// In the parent array a 0 marks a taxon that is not in the tree, and the root's own entry holds
// the node count. The outgroup must hang directly from the root nt; a parent of 0 or of another
// node is an error.
void repack_treeconsts() {
  hardconstis = hardconst = nullptr;
  if (!constree) return;
  const int og = backfrompack[0];
  if (constree[og] != nt) {
    if (constree[og]) errmsg(fmt("Tree constraint includes current outgroup (%s) in some group(s)", taxname_out(og)));
    errmsg(fmt("Tree constraints do not include outgroup (%s) --it must be at the root", taxname_out(og)));
  }
  // Pruning works on a copy, so constree keeps its inactive taxa for a later packing.
  std::vector<int> copy(constree, constree + nodz);
  std::vector<unsigned char> inactive(static_cast<size_t>(nodz), 0);
  int present = 0;
  for (int t = 0; t < nt; ++t) {
    inactive[static_cast<size_t>(t)] = !taxact[t];
    if (taxact[t] && copy[static_cast<size_t>(t)]) ++present;
    // An active taxon without a parent floats. The flag may be set even when the function then
    // returns without a tree; pack_constraints clears it in that case.
    if (taxact[t] && !copy[static_cast<size_t>(t)]) is_float_constree = 1;
  }
  // A tree of fewer than two active taxa constrains nothing.
  if (present < 2) return;
  pruntaxa(copy.data(), inactive.data());
  hardconstis = zints(hinod);
  const int count = copy[static_cast<size_t>(nt)];
  for (int j = 0; j < count; ++j) {
    if (j == nt || !copy[static_cast<size_t>(j)] || gotopack[j] < 0) continue;
    hardconstis[gotopack[j]] = gotopack[copy[static_cast<size_t>(j)]];
  }
  // Internal numbers move down by the number of taxa dropped: with nt = 10, ntax = 8 and a count
  // of 15, the packed count is 13.
  int packed_count = count - nt + ntax;
  hardconstis[ntax] = packed_count;
  int children = 0;
  for (int v = 0; v < packed_count; ++v) children += v != ntax && hardconstis[v] == ntax;
  // Leaves the root with two children, the outgroup 0 and one node for all the rest. If 0, 3, 4
  // and 5 hang from the root, 3, 4 and 5 move under the new node; the loop starts at 1 so that the
  // outgroup stays.
  if (children > 2) {
    const int extra = packed_count++;
    for (int v = 1; v < extra; ++v)
      if (v != ntax && hardconstis[v] == ntax) hardconstis[v] = extra;
    hardconstis[extra] = ntax;
    hardconstis[ntax] = packed_count;
  }
  hardconst = hardconstis;
}

// Works out how groups a and b relate from the taxa fixed in both, then uses that relation for
// taxa floating in just one of them. Returns 1 if a field changed. It does nothing unless each
// group has a fixed outsider and some taxon floats in exactly one group.
int fix_pos_floaters(int a, int b) {
  auto va = [&](int k) { return field(cpempos[k].row[ROW_DOWN], a); };
  auto vb = [&](int k) { return field(cpempos[k].row[ROW_DOWN], b); };
  int both = 0, a_only = 0, b_only = 0, neither = 0;
  bool outside_a = false, outside_b = false, loose = false;
  for (int k = 0; k < ntax; ++k) {
    const uint32_t x = va(k), y = vb(k);
    outside_a |= x == 1;
    outside_b |= y == 1;
    loose |= (x == 3) != (y == 3);
    if (x == 3 || y == 3) continue;
    both += x == 2 && y == 2;
    a_only += x == 2 && y == 1;
    b_only += x == 1 && y == 2;
    neither += x == 1 && y == 1;
  }
  if (!outside_a || !outside_b || !loose) return 0;
  // Overlapping groups, and pairs without enough fixed taxa to tell, match no relation and are
  // left alone.
  enum { EQUAL, A_IN_B, B_IN_A, DISJOINT } relation;
  if (both && !a_only && !b_only)
    relation = EQUAL;
  else if (both && b_only && !a_only)
    relation = A_IN_B;
  else if (both && a_only && !b_only)
    relation = B_IN_A;
  else if (!both && a_only && b_only && neither)
    relation = DISJOINT;
  else
    return 0;
  int changed = 0;
  for (int k = 0; k < ntax; ++k) {
    const uint32_t x = va(k), y = vb(k);
    if ((x == 3) == (y == 3)) continue;
    // The floating value of group f settled from the fixed value of group g:
    // f inside g (nested) follows g when the taxon is outside g; g inside f
    // puts a member of g inside f; disjoint groups put a member of g outside f.
    const bool a_floats = x == 3;
    const int f = a_floats ? a : b;
    const uint32_t fixed = a_floats ? y : x;
    // 3 means undecided. If a lies inside b and b floats, a taxon fixed inside a (2) settles b to
    // 2, while one outside a (1) says nothing about b, which stays 3.
    uint32_t settled = 3;
    if (relation == EQUAL)
      settled = fixed;
    else if (relation == DISJOINT)
      settled = fixed == 2 ? 1 : 3;
    else if ((relation == A_IN_B) == a_floats)
      settled = fixed;  // the floating group lies inside the fixed one
    else
      settled = fixed == 2 ? 2 : 3;  // the fixed group lies inside the floating one
    if (settled == 3) continue;
    set_field(cpempos[k].row[ROW_DOWN], f, settled);
    changed = 1;
  }
  return changed;
}

void chk_constraint_coherence() {
  // The packed terminals below each internal node of the constraint tree.
  std::vector<std::vector<int>> below;
  if (hardconst) {
    below.assign(static_cast<size_t>(hardconst[ntax]), {});
    // The walk to the root lists the taxon at each ancestor. It has to stop at ntax, whose entry
    // is the node count and not a parent.
    for (int k = 0; k < ntax; ++k)
      if (hardconst[k])
        for (int v = hardconst[k];; v = hardconst[v]) {
          below[static_cast<size_t>(v)].push_back(k);
          if (v == ntax) break;
        }
  }
  auto value = [](PackedNodeSets* records, int k, int g) { return field(records[k].row[ROW_DOWN], g); };
  // How group g of records lies against the taxa marked inside.
  struct Placement {
    bool member = false, non_member = false, member_outside = false;
  };
  auto place = [&](PackedNodeSets* records, int g, const std::vector<char>& inside) {
    Placement p;
    for (int k = 0; k < ntax; ++k) {
      const uint32_t x = value(records, k, g);
      if (inside[static_cast<size_t>(k)]) {
        p.member |= x == 2;
        p.non_member |= x == 1;
      } else {
        p.member_outside |= x == 2;
      }
    }
    return p;
  };
  for (int v = ntax; hardconst && v < hardconst[ntax]; ++v) {
    std::vector<char> inside(static_cast<size_t>(ntax), 0);
    for (const int k : below[static_cast<size_t>(v)]) inside[static_cast<size_t>(k)] = 1;
    for (int g = 0; v != ntax && g < numcpos; ++g) {
      const Placement p = place(cpempos, g, inside);
      // A clash needs all three: the node holds a member and a non-member while another member
      // lies outside it. Nested or disjoint groups lack at least one of these.
      if (p.member && p.non_member && p.member_outside)
        errmsg("Tree constraint and positive constraints contain contradictory groups");
    }
    for (int g = 0; g < numcneg; ++g) {
      const Placement p = place(cpemneg, g, inside);
      // Floaters count neither way, so a node holding taxa 2, 3 and 4 matches a negative group
      // with 2 and 3 inside and 4 floating.
      if (p.member && !p.non_member && !p.member_outside)
        errmsg("Tree constraint and negative constraints contain some identical groups");
    }
  }
  // Settling one pair can give another pair new fixed taxa, so all pairs are repeated until a pass
  // changes nothing. This ends, because a settled field never goes back to 3. The last pass tests
  // the final values of every pair.
  for (bool changed = true; changed;) {
    changed = false;
    for (int a = 0; a < numcpos; ++a)
      for (int b = a + 1; b < numcpos; ++b) {
        bool fixed_once = false, in_both = false, a_only = false, b_only = false;
        for (int k = ntax - 1; k >= 0; --k) {
          const uint32_t x = value(cpempos, k, a), y = value(cpempos, k, b);
          if ((x == 3) != (y == 3)) {
            // One call treats all taxa of the pair, so it is made once per pair and pass.
            if (!fixed_once) {
              fixed_once = true;
              changed |= fix_pos_floaters(a, b) != 0;
            }
            continue;
          }
          if (x == 3) continue;
          in_both |= x == 2 && y == 2;
          a_only |= x == 2 && y == 1;
          b_only |= x == 1 && y == 2;
          if (in_both && a_only && b_only)
            errmsg(fmt("Some positive constraints force incompatible groups (e.g. groups %i and %i)", a, b));
        }
      }
  }
  // Comes after the settling, so positive groups are compared in their final form. Floating fields
  // must match too, and a pair without a member is not reported.
  for (int a = 0; a < numcpos; ++a)
    for (int g = 0; g < numcneg; ++g) {
      bool same = true, member = false;
      for (int k = 0; k < ntax && same; ++k) {
        const uint32_t x = value(cpempos, k, a);
        same = x == value(cpemneg, k, g);
        member |= x == 2;
      }
      if (same && member) errmsg("Positive and negative constraints contain some identical groups");
    }
}

int constraint_layouts = 0;

void pack_constraints() {
  // Counts every call, including those that end with no constraints.
  ++constraint_layouts;
  // The reset comes before the early return, so switching constraints off leaves no pointer or
  // count from the previous packing.
  is_float_constree = 0;
  cncpos = cncneg = numcpos = numcneg = 0;
  use_constraints = use_treeconstraints = use_matconstraints = 0;
  cpempos = cpemposis = cpemneg = cpemnegis = nullptr;
  hardconst = hardconstis = nullptr;
  cpossteps = cnegsteps = nullptr;
  cnegsets = cnegsinglesets = cneginfomsk = nullptr;
  wagsz = constsz = nodeisfix = bufnodeisfix = constlast = nullptr;
  float_nodsize = buffloat_nodsize = secconst = nullptr;
  schmask_for_last = last_infomsk = ~0u;
  if (!do_constraints || !consttag) return;
  if (constnum) repack_consts(constmat, constnum, poscells, &cpempos, &cncpos, &numcpos, nullptr);
  if (anticonstnum) repack_consts(anticonstmat, anticonstnum, anticells, &cpemneg, &cncneg, &numcneg, &cnegsets);
  cpemposis = cpempos;
  cpemnegis = cpemneg;
  // Must precede the coherence check, which reads hardconst and ntax-based numbering from it.
  repack_treeconsts();
  chk_constraint_coherence();
  if (cncneg) {
    // One counter per field: 16 for each packed word.
    cnegsteps = zloram_of<int32_t>(16 * count_of(cncneg));
    cneginfomsk = zwords(cncneg);
    cnegsinglesets = zwords(cncneg);
  }
  if (cncpos) cpossteps = zloram_of<int32_t>(16 * count_of(cncpos));
  use_matconstraints = cncpos || cncneg;
  if (hardconst) {
    use_treeconstraints = 1;
    wagsz = zints(hinod);
    constsz = zints(hinod);
    nodeisfix = zints(hinod);
    bufnodeisfix = zints(hinod);
    if (is_float_constree) {
      float_nodsize = zints(hinod);
      // Starts at 1 for taxa placed in the constraint tree and 0 for floating ones; internal nodes
      // stay 0.
      for (int k = 0; k < ntax; ++k) float_nodsize[k] = hardconst[k] != 0;
      buffloat_nodsize = zints(hinod);
    }
    constlast = zints(hinod);
    secconst = zints(ntax);
  } else {
    // The swappers read the closed marks whenever constraints are in force.
    is_float_constree = 0;
  }
  // Computed last, since both flags depend on what was left after packing: groups that are all
  // uninformative, with no usable tree, leave it 0.
  use_constraints = use_matconstraints || use_treeconstraints;
}
