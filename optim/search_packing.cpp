// The entry of the search packing and the classification of the characters.
//
// schpack packs the data before every search command, the first time only:
// do_full_pack decides for each active character whether it is packed at all
// (a character whose length is the same on every tree adds its steps to
// step_lag instead), into which field group it goes, whether the cells carry
// one weight each (weight classes) or every field its own weight, and how the
// groups are balanced; then it calls the packer, lays out the search memory
// and sets up the engine. Later calls only renumber the trees in memory.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/char_passes.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

unsigned schtag = 0;
unsigned sanktag = 0, packtag = 0;
int is_packed_for_xlik = 0, pack_for_xlik = 0, skip_pack_one = 0;
int avoid_all_wt_factors = 0;
void set_skip_pack_one(int value) { skip_pack_one = value; }
Keep<int> keep_skip_pack_one(int value) { return Keep<int>(skip_pack_one, value); }
Keep<int> keep_avoid_all_wt_factors(int value) { return Keep<int>(avoid_all_wt_factors, value); }

int use_alt_bit_searches = 0;
void use_alternative_bit_searches(int mode) { use_alt_bit_searches = mode; }
KeepFieldEnds keep_no_packed_fields() {
  return {Keep<int>(nc2, 0), Keep<int>(nc4, 0), Keep<int>(nc8, 0), Keep<int>(nc16, 0), Keep<int>(nc32, 0)};
}
PackingSettings packing_settings;  // the user's settings for how searches pack the data
void set_sector_buffer_size(int sectors) { packing_settings.sectsch_priv_bufsize = sectors; }
void use_intersection_clusters(int on) { packing_settings.user_wants_ands = on; }
void set_cluster_size(int taxa) { packing_settings.clustersize = taxa; }
void set_sector_slack(int percent) { packing_settings.mem_slack_for_sectors = percent; }
void allow_sector_buffer(int on) { packing_settings.use_sectsch_priv_buf = on; }
Keep<int> keep_sector_buffer_allowed(int on) { return Keep<int>(packing_settings.use_sectsch_priv_buf, on); }
void keep_sector_step_matrices(int always) { packing_settings.saferedsan = always; }

int nc2 = 0, nc4 = 0, nc8 = 0, nc16 = 0, nc32 = 0, ncsan16 = 0, ncsan32 = 0;
int nc2cells = 0, nc4cells = 0, nc8cells = 0;
int nc2_64 = 0, nc4_64 = 0, nc8_64 = 0;
int char_cells = 0;
int type32shift = 0, san16shift = 0, san32shift = 0;
int have_unpacked = 0;
int nform = 0;
int step_lag = 0;
double continuous_step_lag = 0;
int true_num_cont = 0, num_cont = 0;
int uniform_weights = 0;
int store_individual_weights = 0;
int num_sankoff_chars = 0, have_asymmetric = 0;
int skip_set_all_charcodes = 0;

PackEntry* pack_entries = nullptr;
WeightClassTable wtclass[3];
int* const arpacnc[NUM_FIELD_GROUPS] = {&nc2, &nc4, &nc8, &nc16, &nc32, &ncsan16, &ncsan32};
int* const arpaccells[3] = {&nc2cells, &nc4cells, &nc8cells};
int weight_classes_in_use = 0;

Keep<int> keep_uniform_weights(int value) { return Keep<int>(uniform_weights, value); }

namespace {

constexpr int LANDMARK_TYPE = 16;

// Some character's weight was multiplied by its Fitch-like cost factor.
int weights_multiplied = 0;

int popcount(uint32_t x) { return __builtin_popcount(x); }
int lowest_state(uint32_t x) { return x ? __builtin_ctz(x) : -1; }
int highest_state(uint32_t x) { return x ? 31 - __builtin_clz(x) : -1; }

bool links_in_force() { return data_kind(CharKind::links).allowed() && optim_kind(CharKind::links).in_force(); }

// The complexes of the data are found once per pass over the characters:
// finding them takes a pass over the characters of its own.
bool complexes_found() { return data_kind(CharKind::links).find_units() > 0; }
bool in_complex(int c, bool complexes) { return complexes && data_kind(CharKind::links).unit_of(c) >= 0; }

// A new entry for character c of weight w.
PackEntry& open_entry(int c, int w) {
  PackEntry& e = pack_entries[nform++];
  e = PackEntry{};
  e.character = c;
  e.weight = w;
  return e;
}

void set_group(PackEntry& e, int g) {
  e.group = e.classified = g;
  *arpacnc[g] += e.fields;
}

// The group of a character packed in one field, by its observed states.
void group_by_observed(PackEntry& e) {
  const int n = popcount(static_cast<uint32_t>(charcodes[e.character].states));
  set_group(e, n == 2 ? 0 : n <= 4 ? 1 : n <= 8 ? 2 : 4);
}

// An additive character or character-state tree: one 2-bit field per unit
// of its observed range.
void split_into_columns(PackEntry& e) {
  const uint32_t s = static_cast<uint32_t>(charcodes[e.character].states);
  e.fields = s ? highest_state(s) - lowest_state(s) : 0;
  e.split = 1;
  set_group(e, 0);
}

// Under implied weighting an additive character observed in two states that
// are not adjacent is fitted on its whole extra steps, which binary columns
// with a fit each cannot give: it takes one step-matrix field of its two
// states, a change between them costing their distance. (Observed states are
// read before the uninformative ones were dropped: a character that had a
// third state keeps the columns, one of which that state alone took.)
bool fitted_whole(int c) {
  const CharCode& cc = charcodes[c];
  if (!dopiwe || !cc.additive || cc.sankoff) return false;
  const uint32_t s = static_cast<uint32_t>(cc.states) | uninf_states[c];
  return popcount(s) == 2 && highest_state(s) - lowest_state(s) > 1;
}

void distant_pair_field(PackEntry& e) {
  e.distant_pair = 1;
  set_group(e, 6);
}

// The binary columns of a character-state tree code every observed state
// only when each is reached from the lowest one through states within the
// observed range; otherwise the character is packed as a Sankoff character.
bool cstree_codes_every_state(CharCode& cc) {
  recode_cstree(&cc);
  const uint32_t s = static_cast<uint32_t>(cc.states);
  for (uint32_t x = s & (s - 1); x; x &= x - 1)
    if (!con_cha[__builtin_ctz(x)]) return false;
  return true;
}

void restore_weights() {
  weights_multiplied = 0;
  for (int c = 0; c < nc; ++c) charcodes[c].weight = charcodes[c].savedweight;
}

// Step 3 of the packing: each character left out (adding its constant steps
// to the lags) or given an entry.
void classify_characters() {
  const bool sector_task_here = iamslave && optim_hooks.sector_task();
  const bool complexes = complexes_found();
  for (int c = 0; c < nc; ++c) {
    CharCode& cc = charcodes[c];
    cc.savedweight = cc.weight;
    const int w = cc.weight;
    if (!cc.active || w == 0 || cc.datatype == LANDMARK_TYPE || in_complex(c, complexes)) continue;
    if (cc.continuous) {
      ++true_num_cont;
      if (!sector_task_here && cc.contmin == cc.contmax)
        continuous_step_lag += cc.contmin * w;
      else
        ++num_cont;
      continue;
    }
    if (cc.sankoff) {
      if (static_cast<uint32_t>(cc.maxsteps) <= static_cast<uint32_t>(cc.minsteps)) {
        cc.minsteps = cc.maxsteps;
        // The minimum of a step matrix with polymorphic cells is only an
        // estimate, which may reach the maximum while trees still differ in
        // length: only an exact minimum makes the character constant.
        if (!cc.haspoly) {
          step_lag += cc.minsteps * w;
          continue;
        }
      }
      PackEntry& e = open_entry(c, w);
      const int u = islikefitch(&cc);
      bool sankoff = u == 0;
      if (!sankoff && dopiwe && u > cc.costunit) sankoff = true;
      if (sankoff) {
        // Under implied weighting a character-state tree is fitted on its
        // binary columns, as the passes of given trees fit it, even where
        // they do not code every state.
        if (cc.cstree && (dopiwe || cstree_codes_every_state(cc))) {
          split_into_columns(e);
        } else {
          e.fields = 1;
          set_group(e, 6);
        }
        continue;
      }
      e.fitchlike = 1;
      e.fitchcost = u;
      if (dopiwe) {
        e.costfactor = u;
      } else {
        if (u >= 2) weights_multiplied = 1;
        cc.weight *= u;
        e.weight = cc.weight;
      }
      if (cc.numstates > 2)
        group_by_observed(e);
      else
        set_group(e, 0);
      continue;
    }
    if (cc.maxsteps == cc.minsteps) {
      step_lag += cc.minsteps * w;
      continue;
    }
    PackEntry& e = open_entry(c, w);
    if (cc.numstates < 3)
      set_group(e, 0);
    else if (!cc.additive)
      group_by_observed(e);
    else if (fitted_whole(c))
      distant_pair_field(e);
    else
      split_into_columns(e);
  }
}

// Cells of the groups 0 to 2 from their field counts.
void cells_from_fields() {
  nc2cells = (nc2 + 15) / 16;
  nc4cells = (nc4 + 7) / 8;
  nc8cells = (nc8 + 3) / 4;
}

// The packed numbering of the trees in memory (the packed root holds the
// packed node count, mapped through the last entry of gotopack).
void renumber_trees_in_memory() {
  for (int i = trees_in_mem - 1; i >= 0; --i) {
    int* t = mem_tree[i];
    const int n = std::clamp(t[nt], 0, nodz);
    for (int j = 0; j < n; ++j) {
      const int p = t[j];
      if (p > 0 && p <= nodz && gotopack[j] >= 0) anx[gotopack[j]] = gotopack[p];
    }
    movi(hinod, anx, t);
  }
  trees_are_packed = 1;
}

// Step 19: the private row buffer of sectorial searches, when it fits with
// 5% of the search memory to spare.
void private_sector_buffer(const char* search_memory_start) {
  packing_settings.sectsch_priv_bufsize = 0;
  if (!use_sectsch_priv_buf) return;
  if (!(nc8 || nc16 || nc32)) return;
  const long long laid_out = losegis() - search_memory_start;
  const long long cells = slacked_char_cells;
  long long n = nt / 2;
  // The arena grows for the largest buffer, when the machine gives it.
  ram_room(static_cast<uint64_t>(32 * n * cells + 16 * n + laid_out / 20 + 1));
  const long long budget = static_cast<long long>(vailram()) - laid_out / 20;
  while (n >= 10 && 32 * n * cells + 16 * n >= budget) n = n * 80 / 100;
  if (n < 10) return;
  packing_settings.sectsch_priv_bufsize = static_cast<int>(n);
  get_sectsch_priv_buf();
}

}  // namespace

void init_clustersize() { packing_settings.clustersize = nt < 15 ? nt : 15; }

bool scoring_a_sector() { return search_hooks.recursion_level() || optim_hooks.sector_task(); }

// Every active character is recomputed counting the active taxa only, then
// marked again so that the next recomputation counts all taxa. Inactive
// characters that were waiting for a recomputation get it here too, over the
// same taxa, so they are marked again as well.
void set_all_charcodes() {
  std::vector<uint8_t> counted(static_cast<size_t>(nc));
  for (int c = 0; c < nc; ++c) {
    CharCode& cc = charcodes[c];
    if (cc.active) cc.changed = 1;
    counted[static_cast<size_t>(c)] = cc.changed;
  }
  {
    const Keep<int> active_taxa_only = keep_check_only_active_taxa(1);
    const Keep<char> quiet = keep_breakable(0);
    derived_values_out_of_date();
    set_charcodes();
    if (links_in_force()) {
      // The state range of a discrete character: its lowest and highest
      // observed state, kept where continuous characters keep their range.
      for (int c = 0; c < nc; ++c) {
        CharCode& cc = charcodes[c];
        if (!cc.active || cc.continuous || cc.datatype == LANDMARK_TYPE) continue;
        const uint32_t s = static_cast<uint32_t>(cc.states);
        cc.contmin = lowest_state(s);
        const double hi = highest_state(s);
        if (!(pack_for_xlik && user_maxstate) || hi > cc.contmax) cc.contmax = hi;
      }
    }
  }
  derived_values_out_of_date();
  for (int c = 0; c < nc; ++c)
    if (counted[static_cast<size_t>(c)]) charcodes[c].changed = 1;
}

void real_wt_reset() {
  if (weights_multiplied) restore_weights();
}

int islikefitch(CharCode* c) {
  c->sankoff = 1;
  if (dopiwe && doautowt) return 0;
  if (dopiwe && xdopiwe_stat && xdopiwe_fixwt_user && xdopiwe_fixwt_user[c - charcodes]) return 0;
  if (scoring_a_sector()) return 0;
  const uint32_t s = static_cast<uint32_t>(c->states);
  const int k = popcount(s);
  if (k < 2 || !c->costs) return 0;
  const int a = lowest_state(s), b = lowest_state(s & ~(1u << a));
  const int u = c->costs[b][a];
  if (c->costs[a][b] != u) return 0;
  if (k == 2) return u;
  const int states = std::min(c->numstates, maxstate);
  for (int i = 0; i < states; ++i)
    for (int j = i + 1; j < states; ++j) {
      const bool oi = s >> i & 1, oj = s >> j & 1;
      if (!oi && !oj) continue;
      const int ij = c->costs[i][j], ji = c->costs[j][i];
      if (oi && oj) {
        if (ij != u || ji != u) return 0;
      } else if (static_cast<long long>(k) * std::min(ij, ji) < static_cast<long long>(k - 1) * u) {
        return 0;
      }
    }
  c->sankoff = 2;
  return u;
}

void check_uninformative_states() {
  std::fill(uninf_states, uninf_states + nc, 0u);
  const bool links = links_in_force(), complexes = complexes_found();
  for (int c = 0; c < nc; ++c) {
    CharCode& cc = charcodes[c];
    if (!cc.active) continue;
    const uint32_t S = static_cast<uint32_t>(cc.states), I = static_cast<uint32_t>(cc.shared_states);
    const bool sankoff = cc.sankoff != 0;
    bool clean = cc.minsteps != cc.maxsteps && cc.weight != 0 && !sankoff;
    if (links && cc.minsteps == cc.maxsteps && cc.weight != 0 && !sankoff) clean = true;
    if ((cc.weight == 0 || sankoff) && in_complex(c, complexes)) clean = true;
    if (!clean) continue;
    if (!cc.additive) {
      uninf_states[c] = S ^ I;
      cc.states = static_cast<int32_t>(S & I);
      continue;
    }
    if (dopiwe && cc.internal) continue;
    if (S == I) continue;
    const uint32_t D = S ^ I;
    uint32_t dropped = 0;
    if (highest_state(D) == highest_state(S)) dropped |= 1u << highest_state(S);
    if (lowest_state(D) == lowest_state(S)) dropped |= 1u << lowest_state(S);
    uninf_states[c] = dropped;
    cc.states = static_cast<int32_t>(S & ~dropped);
  }
}

int check_unitary_weights(int* common) {
  *common = nform ? charcodes[pack_entries[0].character].weight : 1;
  for (int i = 1; i < nform; ++i)
    if (charcodes[pack_entries[i].character].weight != *common) return 0;
  return 1;
}

void check_weight_classes() {
  for (WeightClassTable& t : wtclass) {
    t.weights = hiram_of<int>(static_cast<uint64_t>(std::max(nform, 1)));
    t.fields = static_cast<int*>(zhiram(sizeof(int) * static_cast<uint64_t>(std::max(nform, 1))));
    t.count = 0;
  }
  for (int i = 0; i < nform; ++i) {
    const PackEntry& e = pack_entries[i];
    if (e.group > 2) continue;
    WeightClassTable& t = wtclass[e.group];
    int k = 0;
    while (k < t.count && t.weights[k] != e.weight) ++k;
    if (k == t.count) t.weights[t.count++] = e.weight;
    t.fields[k] += e.fields;
  }
}

int process_weight_class(WeightClassTable* t, int g) {
  if (!t || t->count == 0) {
    if (t) *arpacnc[g] = 0;
    return 0;
  }
  const int n = arnumflds[g];
  for (int i = 0; i < t->count; ++i) {
    const int b = t->weights[i];
    int a = t->fields[i] % n;
    if (a == 0) continue;
    // Fields of weight j c written as j adjacent fields of weight c, in the
    // partial cell of the class of weight c.
    for (int j = 2; a > 0 && b / j > 0; ++j) {
      if (b % j) continue;
      const int c = b / j;
      int k = 0;
      while (k < t->count && t->weights[k] != c) ++k;
      if (k == t->count || t->fields[k] == 0) continue;
      int s = n - t->fields[k] % n;
      if (j > s) continue;
      for (int x = 0; x < nform && a > 0; ++x) {
        PackEntry& e = pack_entries[x];
        if (e.group != g || e.weight != b || e.copies != 1) continue;
        if (e.fields > a || e.fields * j > s) continue;
        e.copies = j;
        e.weight = c;
        t->fields[i] -= e.fields;
        t->fields[k] += e.fields * j;
        a -= e.fields;
        s -= e.fields * j;
      }
    }
    // What is left fills the partial cell of the same weight in the next group.
    if (a > 0 && g < 2) {
      WeightClassTable& next = wtclass[g + 1];
      const int n1 = arnumflds[g + 1];
      for (int k = 0; k < next.count && a > 0; ++k) {
        if (next.weights[k] != b) continue;
        int s1 = n1 - next.fields[k] % n1;
        if (a > s1) continue;
        for (int x = 0; x < nform && a > 0; ++x) {
          PackEntry& e = pack_entries[x];
          if (e.group != g || e.copies > 1 || e.weight != b || e.fields > std::min(a, s1)) continue;
          e.group = g + 1;
          next.fields[k] += e.fields;
          t->fields[i] -= e.fields;
          a -= e.fields;
          s1 -= e.fields;
        }
      }
    }
  }
  int fields = 0, cells = 0;
  for (int i = 0; i < t->count; ++i) {
    fields += t->fields[i];
    cells += (t->fields[i] + n - 1) / n;
  }
  *arpacnc[g] = fields;
  return cells;
}

void process_all_weight_classes() {
  for (int g = 0; g < 3; ++g) *arpaccells[g] = process_weight_class(&wtclass[g], g);
  compute_char_cells();
}

int check_for_split_weight_classes(int f0, int f1, int f2) {
  const int with_classes = nc2cells + nc4cells + nc8cells;
  if (with_classes == 0) return 1;
  const int without = ((f0 + 15) / 16 + (f1 + 7) / 8 + (f2 + 3) / 4) * 100;
  if (without / with_classes > 65) return 1;
  nc2 = nc4 = nc8 = 0;
  for (int i = 0; i < nform; ++i) {
    PackEntry& e = pack_entries[i];
    if (e.group > 2) continue;
    e.group = e.classified;
    e.copies = 1;
    e.weight = charcodes[e.character].weight;
    *arpacnc[e.group] += e.fields;
  }
  return 0;
}

void compute_char_cells() {
  char_cells = nc2cells + nc4cells + nc8cells + (nc16 + 1) / 2 + nc32 + (ncsan16 + 1) / 2 + ncsan32;
}

void balance_groups() {
  int r2 = nc2 % 16, r4 = nc4 % 8, r8 = nc8 % 4;
  if (nc2 > 0 && nc4 > 0 && r2 > 0 && r2 <= 8 - r4) {
    for (int i = nform - 1; i >= 0 && r2 > 0; --i) {
      PackEntry& e = pack_entries[i];
      if (e.group != 0 || e.fields > 8 - r4) continue;
      e.group = 1;
      nc2 -= e.fields;
      nc4 += e.fields;
      r2 -= e.fields;
      r4 += e.fields;
    }
  } else if (nc8 > 0 && nc4 > 0 && r4 > 0 && r4 <= 4 - r8) {
    for (int i = nform - 1; i >= 0 && r4 > 0; --i) {
      PackEntry& e = pack_entries[i];
      if (e.group != 1) continue;
      e.group = 2;
      nc4 -= e.fields;
      nc8 += e.fields;
      r4 -= e.fields;
      r8 += e.fields;
    }
  }
  cells_from_fields();
  compute_char_cells();
  if (use_alt_bit_searches && uniform_weights && !dopiwe) {
    // 64-bit scoring takes the cells of each group two at a time.
    nc2cells += nc2cells & 1;
    nc4cells += nc4cells & 1;
    nc8cells += nc8cells & 1;
    nc2 = 16 * nc2cells;
    nc4 = 8 * nc4cells;
    nc8 = 4 * nc8cells;
    compute_char_cells();
  }
}

int lay_out_weights(int (*unitary)(int* common), void (*classes)(), int (*keep_classes)(int f0, int f1, int f2)) {
  int common = 1;
  uniform_weights = unitary(&common);
  store_individual_weights = 0;
  bool balance = true;
  if (!uniform_weights && !dopiwe) {
    const int f0 = nc2, f1 = nc4, f2 = nc8;
    classes();
    process_all_weight_classes();
    if (keep_classes(f0, f1, f2)) {
      weight_classes_in_use = 1;
      balance = false;
    } else {
      store_individual_weights = 1;
    }
  }
  if (balance) balance_groups();
  return common;
}

void set_cell_ends() {
  nc2 = nc2cells;
  nc4 = nc2cells + nc4cells;
  nc8 = nc4 + nc8cells;
  nc2_64 = nc4_64 = nc8_64 = 0;
  if (use_alt_bit_searches && uniform_weights && !dopiwe) {
    nc2_64 = nc2cells / 2;
    nc4_64 = nc4 / 2;
    nc8_64 = nc8 / 2;
  }
  type32shift = (nc16 + 1) / 2 + nc8;
  san16shift = nc32 + type32shift;
  san32shift = (ncsan16 + 1) / 2 + san16shift;
}

void do_full_pack(int repack, int keep_trees) {
  char* const top = himark();
  step_lag = nform = 0;
  for (int* count : arpacnc) *count = 0;
  nc2cells = nc4cells = nc8cells = 0;
  continuous_step_lag = 0;
  num_cont = true_num_cont = 0;
  skip_set_all_charcodes = 0;
  weight_classes_in_use = 0;
  nc2_64 = nc4_64 = nc8_64 = 0;
  if (repack <= 0) set_all_charcodes();
  check_validity_of_weighting_func();
  pack_entries = hiram_of<PackEntry>(static_cast<uint64_t>(std::max(nc, 1)));
  data_kind(CharKind::links).find_units();
  if (repack <= 0) check_uninformative_states();
  classify_characters();
  if (user_wants_ands && (ncsan16 || ncsan32))
    errmsg("Sorry, \"bbreak:inters\" is invalid for Sankoff/continuous characters");
  const int common = lay_out_weights(check_unitary_weights, check_weight_classes, check_for_split_weight_classes);
  num_sankoff_chars = have_asymmetric = 0;
  packit(repack == 0);
  hiset(top);
  pack_entries = nullptr;
  for (WeightClassTable& t : wtclass) t = WeightClassTable{};
  set_cell_ends();
  have_unpacked = nc16 + nc32 + ncsan16 + ncsan32;
  if (uniform_weights && !dopiwe && common != 1) {
    store_individual_weights = 1;
    uniform_weights = 0;
  }
  char* const search_memory_start = reinterpret_cast<char*>(gotopack);
  final_search_mem();
  if (dopiwe) {
    init_weighting_stuff();
    continuous_step_lag = 0;
    step_lag = 0;
    uniform_weights = 0;
    store_individual_weights = 1;
  }
  optim_hooks.set_score_checkers();
  private_sector_buffer(search_memory_start);
  if (allow_extra_sch_mem) {
    const long long laid_out = std::max<long long>(1, losegis() - search_memory_start);
    ram_room(static_cast<uint64_t>(laid_out) / 20 + 1);
    if (static_cast<long long>(vailram()) * 100 / laid_out < 5)
      warnem("Free memory is low (below 5%% of search memory).\nYou may run out of memory during the search.\n");
  }
  if (weights_multiplied) restore_weights();
  if (doautowt) set_slmem(1);
  if (actlandnc) {
    optim_kind(CharKind::landmarks).pack_for_search();
    have_unpacked = 1;
  }
  if (data_kind(CharKind::links).find_units() > 0) {
    Keep<int> skip(skip_set_all_charcodes, 1);
    optim_kind(CharKind::links).pack_for_search();
    // The engine reaches the complexes through its passes and checkers of
    // the characters outside the bit-packed cells.
    have_unpacked = 1;
  } else {
    optim_kind(CharKind::links).forget_search_tables();
  }
  // The trees are renumbered last, so that an error or a refused warning
  // on the way never leaves them in a numbering whose tables are gone.
  if (repack == 0 && keep_trees == 0) renumber_trees_in_memory();
}

void schpack() {
  if (!schtag) {
    wipetag(&opttag);
    do_full_pack(0, 0);
    lockram(&schtag);
    return;
  }
  renumber_trees_in_memory();
  optim_kind(CharKind::landmarks).start_threads();
}
