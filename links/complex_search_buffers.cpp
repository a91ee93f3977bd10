// The complexes packed for searches: every node of the search tree gets,
// per complex, a set of recoded states and a cost vector for its down-pass,
// final and branch data; the terminals' down data come from the matrix.
// Also the whole-tree bookkeeping of the complexes' steps and fits.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>

#include "core/core.h"
#include "data/data.h"
#include "links/complex_search.h"
#include "links/links.h"
#include "links/links_private.h"
#include "optim/optim.h"
#include "search/search.h"
#include "trees/trees.h"

NucSearchTables nuc_search;
int* nucnumpist = nullptr;
int total_xtomin = 0;

namespace {

// The complexes whose terminals break the rules: each counted once,
// however many of its terminals break them.
int complexes_with_violations() {
  int count = 0;
  for (int k = 0; k < inappnucs; ++k) {
    const NucleusRecord& x = xnuc[k];
    bool broken = false;
    for (int v = 0; v < ntax && !broken; ++v) {
      const int t = backfrompack[v];
      bool some = false;
      for (int s = 0; s < x.combinations && !some; ++s) some = nucleus_taxon_may_have(k, t, s);
      broken = !some;
    }
    if (broken) ++count;
  }
  return count;
}

// One field of every node from first to end, per complex a buffer of
// size(k) elements carved from one block per complex.
template <class T, class Size>
void lay_out_field(NucSearchNode<T>* table, T** NucSearchNode<T>::*field, int first, int end, Size size) {
  const int n = inappnucs;
  for (int v = first; v < end; ++v) table[v].*field = zloram_of<T*>(static_cast<uint64_t>(n));
  for (int k = 0; k < n; ++k) {
    const uint64_t per = static_cast<uint64_t>(size(k));
    T* block = zloram_of<T>(sat_mul(per, static_cast<uint64_t>(end - first)));
    for (int v = first; v < end; ++v) (table[v].*field)[k] = block + per * static_cast<uint64_t>(v - first);
  }
}

int* zints(int n) { return zloram_of<int>(static_cast<uint64_t>(std::max(n, 1))); }
int** int_rows(int rows, int n) {
  int** r = zloram_of<int*>(static_cast<uint64_t>(std::max(rows, 1)));
  for (int i = 0; i < rows; ++i) r[i] = zints(n);
  return r;
}

}  // namespace

void do_nuc_pack() {
  nuc_search = NucSearchTables{};
  nucnumpist = nullptr;
  total_xtomin = 0;
  if (!xlinks_allowed || !LinkList || disable_existing_links) {
    inappnucs = 0;
    return;
  }
  {
    // The search packing set aside the states that only one taxon has;
    // the members of complexes take them back while the complexes are
    // recoded, so that every terminal keeps its combination and its cost.
    find_nuclei();
    std::list<Keep<int32_t>> observed;
    for (int c = 0; c < linked_characters(); ++c)
      if (isinnuc && isinnuc[c] >= 0 && uninf_states && uninf_states[c])
        observed.emplace_back(charcodes[c].states, charcodes[c].states | static_cast<int32_t>(uninf_states[c]));
    const Keep<int> check(recoding.must_chk_triang, 1);
    const Keep<int> for_search(recoding.packing_for_search, 1);
    pack_inapp_nuclei();
  }
  if (!inappnucs) return;
  if (dopiwe && userdef_weighting_func)
    errmsg(
        "\nCannot do implied weights for linked characters\nwith a user-defined weighting function.\nUnlink "
        "characters, or use standard weighting function\n");
  if (doautowt) banlinks("auto-weighted optimization is");
  if (const int broken = complexes_with_violations()) {
    if (report_status) joinem("  ---------------------------------------------------------------\n");
    myerr(
        "\nCannot optimize trees if some terminals violate rules; the\ncurrent rules are violated for %i complex(es). "
        "To fix this,\nyou can (a) change the entries for the offending terminals\nso that they obey the rules you "
        "created; (b) change the rules\nso that all terminals fulfill them; or (c) deactivate the\ncharacters with "
        "the offending combinations.\n\nAlternatively, you can fix the matrix using \"vlinks|;\" --but\nthis will "
        "randomly select some character combination that \nfulfills the current rules, for each offending "
        "terminal.\n",
        broken);
  }
  // Every sum of the search passes must stay below the cost they take as
  // impossible (and within int32): the costliest transformation of each
  // complex on every branch, summed over the complexes, must.
  long long most_length = 0;
  for (int k = 0; k < inappnucs; ++k) {
    const NucleusRecord& x = xnuc[k];
    long long largest = 0;
    for (int a = 0; a < x.combinations; ++a)
      for (int b = 0; b < x.combinations; ++b) largest = std::max(largest, std::llabs(x.costs[a][b]));
    most_length += largest * std::max(hinod, 1);
    if (most_length >= nuc_impossible)
      myerr(
          "Transformation costs of complex %i (up to %lld) are too large to search trees of %i nodes;\nthe lengths of "
          "the complexes must stay below %i. Scale the costs down\n",
          k, largest, hinod, nuc_impossible);
  }
  if (dopiwe)
    for (int k = 0; k < inappnucs; ++k) set_complex_concavity(xnuc[k]);
  NucSearchTables& t = nuc_search;
  const int n = inappnucs;
  have_asym_nuclei = 0;
  for (int k = 0; k < n; ++k) {
    NucleusRecord& x = xnuc[k];
    if (x.asymmetry) have_asym_nuclei = 1;
    total_xtomin += x.mandatory_extra;
    t.smax = std::max(t.smax, x.combinations);
    if (!dopiwe) {
      x.concavity = konk;
      x.fit_factor = 1;
    }
  }
  const int smax = std::max(t.smax, 1);
  for (int32_t** v : {&t.nuctmpup, &t.nuctmpun, &t.nucbufup, &t.nucbufun, &t.tmpoldn, &t.alldess, &t.allinps})
    *v = zloram_of<int32_t>(static_cast<uint64_t>(smax));
  auto words = [](int k) { return xnuc[k].set_width; };
  auto states = [](int k) { return xnuc[k].combinations; };
  t.nodes = hinod;
  t.nucpembas = zloram_of<NucSetNode>(static_cast<uint64_t>(hinod));
  t.nuccostmat = zloram_of<NucCostNode>(static_cast<uint64_t>(hinod));
  for (NucSetNode* v = t.nucpembas; v < t.nucpembas + hinod; ++v) *v = NucSetNode{};
  for (NucCostNode* v = t.nuccostmat; v < t.nuccostmat + hinod; ++v) *v = NucCostNode{};
  lay_out_field(t.nucpembas, &NucSetNode::down, 0, hinod, words);
  lay_out_field(t.nuccostmat, &NucCostNode::down, 0, hinod, states);
  lay_out_field(t.nucpembas, &NucSetNode::branch, 0, hinod, words);
  lay_out_field(t.nuccostmat, &NucCostNode::branch, 0, hinod, states);
  lay_out_field(t.nucpembas, &NucSetNode::final, ntax, hinod, words);
  lay_out_field(t.nuccostmat, &NucCostNode::final, ntax, hinod, states);
  if (have_asym_nuclei) {
    lay_out_field(t.nucpembas, &NucSetNode::rerooted, 0, hinod, words);
    lay_out_field(t.nuccostmat, &NucCostNode::rerooted, 0, hinod, states);
  }
  // The node clusters: per complex an empty union and minima at the cost of
  // an excluded state, in the record and its base.
  t.clusters = maxclustnum;
  t.nucclusmat = zloram_of<NucClusterSets>(static_cast<uint64_t>(std::max(maxclustnum, 1)));
  for (int c = 0; c < maxclustnum; ++c) {
    NucClusterSets& r = t.nucclusmat[c];
    r = NucClusterSets{};
    for (uint32_t*** f : {&r.unionset, &r.unionbase}) {
      *f = zloram_of<uint32_t*>(static_cast<uint64_t>(n));
      for (int k = 0; k < n; ++k) (*f)[k] = zloram_of<uint32_t>(static_cast<uint64_t>(words(k)));
    }
    for (int32_t*** f : {&r.mincost, &r.mincostbase}) {
      *f = zloram_of<int32_t*>(static_cast<uint64_t>(n));
      for (int k = 0; k < n; ++k) {
        (*f)[k] = zloram_of<int32_t>(static_cast<uint64_t>(states(k)));
        std::fill_n((*f)[k], states(k), nuc_impossible);
      }
    }
    if (clusmat) r.members = clusmat[c].members;
  }
  t.nuctbrbufsteps = zints(n);
  t.nucstore_steps_for_sectsch = zints(n);
  t.nuconclip_lendiff = zints(n);
  if (dopiwe) t.nuconclip_fitdiff = zloram_of<double>(static_cast<uint64_t>(n));
  // The terminals: a recoded state the taxon may have costs 0 and is in its set.
  for (int k = 0; k < n; ++k) {
    const NucleusRecord& x = xnuc[k];
    for (int v = 0; v < ntax; ++v) {
      const int taxon = backfrompack[v];
      uint32_t* set = t.nucpembas[v].down[k];
      int32_t* cost = t.nuccostmat[v].down[k];
      for (int s = 0; s < x.combinations; ++s) {
        const bool may = nucleus_taxon_may_have(k, taxon, s);
        cost[s] = may ? 0 : nuc_terminal_excluded;
        if (may) set[s / 32] |= 1u << (s % 32);
      }
    }
  }
  if (have_asym_nuclei) {
    t.nucasymlist = zints(n);
    for (int k = 0; k < n; ++k)
      if (xnuc[k].asymmetry) t.nucasymlist[t.nucnumasym++] = k;
    t.x_lookdn_cost = zints(hinod);
    t.x_lookup_cost = zints(hinod);
    t.nuc_node_minima = int_rows(hinod, n);
    t.nuc_clade_list = zints(hinod);
    if (dopiwe || track_asym_indcosts) {
      if (track_asym_indcosts) {
        t.nucpresplitsteps = zints(n);
        t.nuctrue_diffp = zints(n);
        t.nuctrue_fitdiffp = zloram_of<double>(static_cast<uint64_t>(n));
      }
      t.nucnumpistbas = zints(n);
      t.nucnumpistclust = int_rows(maxclustnum, n);
      t.nuclookdn_indcost = int_rows(hinod, n);
      t.nuclookup_indcost = int_rows(hinod, n);
    }
  }
  t.nucpem = t.nucpembas;
  t.nucwkcostmat = t.nuccostmat;
  t.complexes = n;
}

void keep_nuc_steps() {
  for (int k = 0; k < nuc_search.complexes; ++k) nuc_search.nuctbrbufsteps[k] = static_cast<int>(xnuc[k].current_steps);
}

void give_back_nuc_steps() {
  for (int k = 0; k < nuc_search.complexes; ++k) xnuc[k].current_steps = nuc_search.nuctbrbufsteps[k];
}

void copy_nuclei_root_states() {
  const NucSearchTables& t = nuc_search;
  for (int k = 0; k < t.complexes; ++k) {
    const NucleusRecord& x = xnuc[k];
    std::memcpy(t.nucpem[ntax].final[k], t.nucpem[ntax].down[k], sizeof(uint32_t) * static_cast<size_t>(x.set_width));
    std::memcpy(t.nucwkcostmat[ntax].final[k], t.nucwkcostmat[ntax].down[k],
                sizeof(int32_t) * static_cast<size_t>(x.combinations));
  }
}

void clear_nuclei_final_states(int node) {
  const NucSearchTables& t = nuc_search;
  if (node < ntax) return;
  for (int k = 0; k < t.complexes; ++k)
    std::memset(t.nucpem[node].final[k], 0, sizeof(uint32_t) * static_cast<size_t>(xnuc[k].set_width));
}

// The concavity and fit factor of complex x under implied weighting: under extended
// implied weighting with individual concavities a complex weighted through
// a user set takes none (its set weighs it), any other the concavity that
// all its members share, its fit scaled to the curve of the global one;
// otherwise the global concavity.
void set_complex_concavity(NucleusRecord& x) {
  x.concavity = konk;
  x.fit_factor = 1;
  if (!xdopiwe_stat || !multik_is_on) return;
  if (!x.members || (xdopiwe_isinset_user && xdopiwe_isinset_user[x.chars[0]] >= 0)) {
    x.concavity = -1;
    x.fit_factor = 0;
    return;
  }
  const double k = multik_userk ? multik_userk[x.chars[0]] : -1;
  for (int m = 1; m < x.members; ++m)
    if ((multik_userk ? multik_userk[x.chars[m]] : -1) != k)
      errmsg("\nWith user-specified concavities, all the characters\nin a complex must have the same concavity.\n");
  if (k < 0) return;  // the members take the global concavity
  x.concavity = k;
  x.fit_factor = (1 / (konk + 1)) / (1 / (k + 1));
}

double nuc_weighted_fit(const NucleusRecord& x, double s) {
  // (A complex weighted through its set has no fit of its own.)
  if (s <= x.mincost || x.total_weight <= 0 || x.fit_factor <= 0) return 0;
  const double e = (s - x.mincost) / x.total_weight;
  return x.total_weight * x.fit_factor * (e / (x.concavity + e));
}
