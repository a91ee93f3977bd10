// The search memory laid out after the packer: the rows of the internal
// nodes, the Sankoff cost vectors of every node, the row tables the scorers
// index (pem, wkcostmat) and the views of the unpacked cells, the sector
// maps, the search buffers, the node clusters, the continuous characters and
// the buffers of implied weighting, asymmetric step matrices and tree
// fusing. Everything is taken from the low end of the arena in the order
// below (sectors rely on it) and is locked under schtag with the packing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/core.h"
#include "data/data.h"
#include "optim/cost_tables.h"
#include "optim/optim.h"
#include "optim/packing.h"

PackedNodeSets* pem = nullptr;
PackedNodeSets *spem16 = nullptr, *xpem32 = nullptr, *spemsan16 = nullptr, *xpemsan32 = nullptr;
SankoffNodeCosts* wkcostmat = nullptr;
ContinuousNodeRows* contmat = nullptr;
ContinuousRecord* contcodes = nullptr;
NodeCluster* clusmat = nullptr;
int maxclustnum = 0;
int cluster_member_room = 0;
CandidateMove* gooddest = nullptr;
int *cladsz = nullptr, *rootlist = nullptr, *deslist = nullptr, *reoplist = nullptr, *tnodsize = nullptr,
    *bufnodsize = nullptr, *distoroot = nullptr, *tmptbuf = nullptr;
int *nodsuprt = nullptr, *tmpsuprt = nullptr;
int *sectonod = nullptr, *nodtosect = nullptr, *xrandseq = nullptr, *tbuf_ratss = nullptr, *buf_pinfij = nullptr,
    *nodzx32bits = nullptr;
uint64_t* nodzx64bits = nullptr;
int *isinclu = nullptr, *buf_isinclu = nullptr, *nodzin = nullptr, *old_isinclu = nullptr, *nuclulist = nullptr;
int *sectree = nullptr, *wholetree = nullptr;
PackedNodeSets* pemsect = nullptr;
SankoffNodeCosts* costmatsect = nullptr;
PackedNodeSets* sectsch_priv_buf = nullptr;
int *secsch_bupiste_out = nullptr, *secsch_bupiste_all = nullptr;
int slacked_char_cells = 0, slacked_totnc = 0;
uint32_t** onlymissmat = nullptr;
int onlymissmat_size = 0;
uint64_t* onlymiss_skip_division = nullptr;
int *and_filter = nullptr, *safe_and_filter = nullptr, *and_list = nullptr, *safe_and_list = nullptr;
int *onclip_lendiff = nullptr, *contclip_lendiff = nullptr;
double *onclip_fitdiff = nullptr, *contclip_fitdiff = nullptr, *xdopiwe_basfit = nullptr, *xdopiwe_contbasfit = nullptr;
double *xdopiwe_nufit = nullptr, *xdopiwe_contnufit = nullptr;
int numasym16 = 0, numasym32 = 0;
int *asymlist16 = nullptr, *asymlist32 = nullptr, *cliclalist = nullptr, *lookdn_cost = nullptr, *lookup_cost = nullptr;
int *presplitsteps = nullptr, *true_diffp = nullptr, *numpistbas = nullptr;
double* true_fitdiffp = nullptr;
int** numpistclust = nullptr;
int **lookdn_indcost = nullptr, **lookup_indcost = nullptr;
double *root_change_cost = nullptr, *cluster_root_change_cost = nullptr;
int *fuse_steps_a = nullptr, *fuse_steps_b = nullptr;
int **fuse_indsteps_a = nullptr, **fuse_indsteps_b = nullptr;
int disable_tfusing = 0;
double *contfuse_steps_a = nullptr, *contfuse_steps_b = nullptr;
int **contfuse_indsteps_a = nullptr, **contfuse_indsteps_b = nullptr;

namespace {

uint64_t count_of(long long n) { return n > 0 ? static_cast<uint64_t>(n) : 0; }

template <class T>
T* records(long long n) {
  T* p = loram_of<T>(count_of(n));
  std::uninitialized_default_construct_n(p, static_cast<size_t>(count_of(n)));
  return p;
}

int* ints(long long n) { return loram_of<int>(count_of(n)); }
int* zints(long long n) { return zloram_of<int>(count_of(n)); }
double* zdoubles(long long n) { return zloram_of<double>(count_of(n)); }

// A row of cells, every field missing.
uint32_t* row_of(int cells) { return static_cast<uint32_t*>(fulloram(4 * count_of(cells))); }

// rows arrays of n ints, zero-filled.
int** int_rows(long long rows, long long n) { return reinterpret_cast<int**>(zloray(rows, n, sizeof(int))); }

// The state counts of the Sankoff fields, in Sankoff-field order (from
// belowsan, skipping the spare record after an odd 16-bit Sankoff group).
int sankoff_states(int k) {
  int rec = belowsan + k;
  if (k >= ncsan16) rec += ncsan16 % 2;
  return std::max<int>(indcc[rec].states, 1);
}

// One cost vector per Sankoff field.
int32_t** sankoff_vectors() {
  int32_t** v = loram_of<int32_t*>(count_of(num_sankoff_chars));
  for (int k = 0; k < num_sankoff_chars; ++k) v[k] = zloram_of<int32_t>(count_of(sankoff_states(k)));
  return v;
}

bool intersection_clusters() { return user_wants_ands && (nc8 || nc16 || nc32); }

// Cell-sized rows of the node records.
void lay_out_node_rows() {
  const int slots_asym = have_asymmetric ? 5 : 4;
  for (int j = ntax - 1; j >= 0; --j) {
    pembas[j].row[ROW_BRANCH] = row_of(char_cells);
    if (have_asymmetric) pembas[j].row[ROW_ASYM] = row_of(char_cells);
  }
  for (int v = ntax; v < hinod; ++v)
    for (int s = 0; s < slots_asym; ++s) pembas[v].row[s] = row_of(char_cells);
}

void lay_out_sankoff_costs() {
  if (!num_sankoff_chars) return;
  for (int j = ntax - 1; j >= 0; --j) {
    costmat[j].vec[COST_BRANCH] = sankoff_vectors();
    if (have_asymmetric) costmat[j].vec[COST_ASYM] = sankoff_vectors();
  }
  for (int v = ntax; v < hinod; ++v)
    for (int s = 0; s < (have_asymmetric ? 4 : 3); ++s) costmat[v].vec[s] = sankoff_vectors();
}

// Step 10: the cells of each terminal all of whose fields are missing.
void lay_out_only_missing() {
  onlymissmat_size = (char_cells + (nc16 + 1) / 2 + nc32 + 31) / 32;
  onlymissmat = reinterpret_cast<uint32_t**>(zloray(hinod, std::max(onlymissmat_size, 1), sizeof(uint32_t)));
  // The all-zero mask stands in for a cluster's mask of onlymissmat_size
  // words, however many cells the rows have.
  onlymiss_skip_division = zloram_of<uint64_t>(count_of(std::max(hinod, (onlymissmat_size + 1) / 2)));
  for (int j = 0; j < ntax; ++j) {
    const uint32_t* row = pem[j].row[ROW_DOWN];
    uint32_t* bits = onlymissmat[j];
    // Bit c stands for cell c of the rows (bit-packed, 16-bit and 32-bit
    // cells alike), as the cluster updates read it.
    for (int c = 0; c < type32shift + nc32; ++c)
      if (row[c] == 0xFFFFFFFFu) bits[c / 32] |= 1u << (c % 32);
  }
}

void lay_out_clusters() {
  const bool ands = intersection_clusters();
  const int inter_cells = char_cells + nc16 + 1;
  cluster_member_room = clustersize + 17;
  for (int k = maxclustnum - 1; k >= 0; --k) {
    NodeCluster& cl = clusmat[k];
    cl.members = ints(cluster_member_room);
    cl.unionrow = row_of(char_cells);
    cl.unionsave = row_of(char_cells);
    if (ands) {
      cl.missmask = zloram_of<uint32_t>(count_of(std::max(onlymissmat_size, 1)));
      cl.interrow = row_of(inter_cells);
      cl.intersave = row_of(inter_cells);
      cl.interexact = static_cast<uint8_t*>(zloram(count_of(inter_cells)));
      cl.interexact16 = cl.interexact + nc8;
      cl.interexact32 = cl.interexact + type32shift;
      cl.unionexact = static_cast<uint8_t*>(zloram(count_of(inter_cells)));
      cl.unionexact16 = cl.unionexact + nc8;
      cl.unionexact32 = cl.unionexact + type32shift;
    }
    if (num_sankoff_chars) {
      cl.sankmin = sankoff_vectors();
      cl.sankminsave = sankoff_vectors();
    }
  }
  if (ands) {
    and_filter = zints(nc8);
    safe_and_filter = zints(nc8);
    and_list = zints(inter_cells);
    safe_and_list = zints(inter_cells);
    optim_hooks.alloc_and_ord_list();
  }
}

// Step 12: the values of the non-constant continuous characters at the
// terminals and their records.
void lay_out_continuous() {
  if (num_cont <= 0) return;
  have_unpacked = 1;
  contmat = records<ContinuousNodeRows>(2LL * ntax);
  for (int v = 0; v < 2 * ntax; ++v) {
    contmat[v].row[0] = zloram_of<uint32_t>(count_of(num_cont));
    if (v >= ntax) contmat[v].row[1] = zloram_of<uint32_t>(count_of(num_cont));
    contmat[v].row[2] = zloram_of<uint32_t>(count_of(num_cont));
  }
  contcodes = records<ContinuousRecord>(num_cont);
  for (int k = 0; k < maxclustnum; ++k) {
    clusmat[k].contrange = zloram_of<uint32_t>(count_of(num_cont));
    clusmat[k].contsave = zloram_of<uint32_t>(count_of(num_cont));
  }
  const bool sector_task_here = iamslave && optim_hooks.sector_task();
  const bool unscaled = scoring_a_sector();
  int col = 0;
  for (int c = 0; c < nc && col < num_cont; ++c) {
    const CharCode& cc = charcodes[c];
    if (!cc.active || !cc.continuous || cc.weight == 0) continue;
    if (cc.contmin == cc.contmax && !sector_task_here) continue;
    for (int j = 0; j < ntax; ++j) contmat[j].row[0][col] = matrix_cell(backfrompack[j], c);
    ContinuousRecord& r = contcodes[col];
    r.min_steps = static_cast<int32_t>(std::floor((cc.contmin + 0.00001) * 1000));
    r.weight = cc.weight;
    r.internal_steps = unscaled ? cc.internal : cc.internal * 1000;
    r.set_code = 0;
    if (dopiwe && xdopiwe_stat) {
      const int set = xdopiwe_isinset_true ? xdopiwe_isinset_true[c] : -1;
      if (xdopiwe_fixwt_user && xdopiwe_fixwt_user[c])
        r.set_code = 0x10000001;
      else if (set >= 0)
        r.set_code = 0x30000000 + set;
      const double k = multik_userk && multik_userk[c] > 0 ? multik_userk[c] : konk;
      r.k = k;
      r.k_ratio = (k + 1) / (konk + 1);
    }
    ++col;
  }
}

void lay_out_clip_differences() {
  onclip_lendiff = zints(totnc);
  if (num_cont) contclip_lendiff = zints(num_cont);
  if (dopiwe) {
    onclip_fitdiff = xdopiwe_basfit = zdoubles(totnc);
    if (num_cont) contclip_fitdiff = xdopiwe_contbasfit = zdoubles(num_cont);
    if (xdopiwe_numpacksets > 0) {
      xdopiwe_nufit = zdoubles(totnc);
      if (num_cont) xdopiwe_contnufit = zdoubles(num_cont);
    }
  }
}

void lay_out_asymmetric() {
  numasym16 = numasym32 = 0;
  if (!have_asymmetric) {
    if (data_kind(CharKind::links).find_units() > 0) {
      lookdn_cost = zints(hinod);
      lookup_cost = ints(hinod);
      // Complexes with asymmetric costs price the rootings of clipped
      // subtrees into these as step matrices do.
      cliclalist = zints(hinod);
      root_change_cost = zdoubles(hinod);
      cluster_root_change_cost = zdoubles(maxclustnum);
    }
    return;
  }
  asymlist16 = zints(std::max(ncsan16, 1));
  asymlist32 = zints(std::max(ncsan32, 1));
  for (int i = 0; i < ncsan16; ++i)
    if (indcc[belowsan + i].asymmetric) asymlist16[numasym16++] = i;
  const int first32 = belowsan + ncsan16 + ncsan16 % 2;
  for (int i = 0; i < ncsan32; ++i)
    if (indcc[first32 + i].asymmetric) asymlist32[numasym32++] = i;
  cliclalist = zints(hinod);
  lookdn_cost = zints(hinod);
  lookup_cost = zints(hinod);
  const int per_char = num_sankoff_chars + 1;
  if (dopiwe || track_asym_indcosts) {
    if (track_asym_indcosts) {
      presplitsteps = zints(per_char);
      true_diffp = zints(per_char);
      true_fitdiffp = zdoubles(per_char);
    }
    numpistbas = zints(per_char);
    numpistclust = int_rows(maxclustnum, per_char);
    lookdn_indcost = int_rows(hinod, std::max(num_sankoff_chars, 1));
    lookup_indcost = int_rows(hinod, std::max(num_sankoff_chars, 1));
  }
  root_change_cost = zdoubles(hinod);
  cluster_root_change_cost = zdoubles(maxclustnum);
}

void lay_out_fusing() {
  fuse_steps_a = zints(hinod);
  fuse_steps_b = zints(hinod);
  disable_tfusing = 0;
  if (dopiwe) {
    const uint64_t need = (static_cast<uint64_t>(totnc + 2) * count_of(hinod) + count_of(num_cont) + 2) * 8;
    if (!ram_room(sat_add(need, 1))) {
      disable_tfusing = 1;
      warnem(
          "Tree-fusing under implied weights uses a lot of RAM\nNot enough RAM is available: tree-fusing will be "
          "disabled!");
    } else {
      fuse_indsteps_a = int_rows(hinod, std::max(totnc, 1));
      fuse_indsteps_b = int_rows(hinod, std::max(totnc, 1));
    }
  }
  if (num_cont) {
    contfuse_steps_a = zdoubles(hinod);
    contfuse_steps_b = zdoubles(hinod);
    if (dopiwe && !disable_tfusing) {
      contfuse_indsteps_a = int_rows(hinod, num_cont);
      contfuse_indsteps_b = int_rows(hinod, num_cont);
    }
  }
}

// The view of a row table from a first cell on (null rows stay null).
void view_of(PackedNodeSets* view, int first, bool sankoff_view) {
  auto at = [first](uint32_t* row) { return row ? row + first : nullptr; };
  for (int v = 0; v < hinod; ++v) {
    const PackedNodeSets& p = pem[v];
    PackedNodeSets& w = view[v];
    w = PackedNodeSets{};
    w.row[ROW_DOWN] = at(p.row[ROW_DOWN]);
    w.row[ROW_BRANCH] = at(p.row[ROW_BRANCH]);
    if (v >= ntax) {
      w.row[ROW_FINAL] = at(p.row[ROW_FINAL]);
      w.row[ROW_UNION] = at(p.row[ROW_UNION]);
    }
    if (sankoff_view) w.row[ROW_ASYM] = have_asymmetric ? at(p.row[ROW_ASYM]) : w.row[ROW_BRANCH];
  }
}

void reset_all_pointers() {
  pem = spem16 = xpem32 = spemsan16 = xpemsan32 = nullptr;
  wkcostmat = nullptr;
  contmat = nullptr;
  contcodes = nullptr;
  onlymissmat = nullptr;
  onlymiss_skip_division = nullptr;
  and_filter = safe_and_filter = and_list = safe_and_list = nullptr;
  contclip_lendiff = nullptr;
  onclip_fitdiff = contclip_fitdiff = xdopiwe_basfit = xdopiwe_contbasfit = xdopiwe_nufit = xdopiwe_contnufit = nullptr;
  asymlist16 = asymlist32 = cliclalist = lookdn_cost = lookup_cost = nullptr;
  presplitsteps = true_diffp = numpistbas = nullptr;
  true_fitdiffp = nullptr;
  numpistclust = lookdn_indcost = lookup_indcost = nullptr;
  root_change_cost = cluster_root_change_cost = nullptr;
  fuse_indsteps_a = fuse_indsteps_b = contfuse_indsteps_a = contfuse_indsteps_b = nullptr;
  contfuse_steps_a = contfuse_steps_b = nullptr;
  sectsch_priv_buf = nullptr;
  secsch_bupiste_out = secsch_bupiste_all = nullptr;
}

}  // namespace

int cluster_count() {
  packing_settings.clustersize = std::min(clustersize, ntax);
  if (search_hooks.recursion_level()) {
    packing_settings.clustersize = std::min(clustersize, ntax / 15);
    if (clustersize <= 9) {
      packing_settings.clustersize = 10;
      return std::max(15, hinod / 3 + hinod / 15);
    }
  }
  const int d = std::clamp(clustersize - 7, 1, 20);
  const int q = hinod / d;
  int count = q + q / 5;
  if (clustersize > 15 && ntax / clustersize < 20) count += 3 + (clustersize * 100 / ntax) * count / 100;
  return std::max(15, count);
}

void final_search_mem() {
  reset_all_pointers();
  // 1 to 3: rows, cost vectors and the tables the scorers index.
  lay_out_node_rows();
  lay_out_sankoff_costs();
  pem = records<PackedNodeSets>(hinod);
  std::copy(pembas, pembas + hinod, pem);
  if (num_sankoff_chars) {
    wkcostmat = records<SankoffNodeCosts>(hinod);
    std::copy(costmat, costmat + hinod, wkcostmat);
  }
  // 4, 5: the constraints and the views of the unpacked cells.
  pack_constraints();
  if (have_unpacked) {
    if (nc16) spem16 = records<PackedNodeSets>(hinod);
    if (nc32) xpem32 = records<PackedNodeSets>(hinod);
    if (ncsan16) spemsan16 = records<PackedNodeSets>(hinod);
    if (ncsan32) xpemsan32 = records<PackedNodeSets>(hinod);
    pem_layout();
  }
  // 6: sectors.
  sectree = zints(ntax);
  wholetree = zints(hinod);
  pemsect = records<PackedNodeSets>(ntax);
  for (int i = 0; i + 1 < ntax; ++i) {
    const PackedNodeSets& p = pembas[ntax + i];
    for (int s = 0; s < (have_asymmetric ? 5 : 4); ++s) pemsect[i].row[s] = p.row[s];
  }
  costmatsect = records<SankoffNodeCosts>(ntax);
  // 7, 8: search buffers and cluster bookkeeping.
  cladsz = zints(hinod);
  rootlist = zints(hinod);
  deslist = zints(hinod);
  reoplist = zints(hinod);
  tnodsize = zints(hinod);
  bufnodsize = zints(hinod);
  gooddest = records<CandidateMove>(hinod);
  distoroot = zints(hinod);
  tmptbuf = zints(hinod);
  nodsuprt = zints(nodz);
  tmpsuprt = zints(nodz);
  sectonod = zints(hinod);
  nodtosect = zints(hinod);
  xrandseq = zints(ntax);
  tbuf_ratss = zints(hinod);
  buf_pinfij = zints(hinod);
  nodzx32bits = zints(hinod);
  nodzx64bits = zloram_of<uint64_t>(count_of(hinod));
  for (int j = 0; j < ntax; ++j) tnodsize[j] = 1;
  isinclu = zints(hinod);
  buf_isinclu = zints(hinod);
  nodzin = zints(hinod);
  old_isinclu = zints(hinod);
  nuclulist = zints(hinod);
  // 9 to 11: node clusters.
  maxclustnum = cluster_count();
  clusmat = records<NodeCluster>(maxclustnum);
  if (intersection_clusters()) {
    if (num_sankoff_chars || num_cont) errmsg("Cannot use intersections/unions with sankoff/continuous characters");
    lay_out_only_missing();
  }
  lay_out_clusters();
  // 12 to 15.
  lay_out_continuous();
  lay_out_clip_differences();
  lay_out_asymmetric();
  lay_out_fusing();
  // 16: from here on the globals hold the counts without the sector slack.
  slacked_char_cells = char_cells;
  slacked_totnc = totnc;
  if (mem_slack_for_sectors > 0) {
    char_cells = unslacked_char_cells;
    totnc = unslacked_totnc;
  }
}

void pem_layout() {
  if (spem16) view_of(spem16, nc8, false);
  if (xpem32) view_of(xpem32, type32shift, false);
  if (spemsan16) view_of(spemsan16, san16shift, true);
  if (xpemsan32) view_of(xpemsan32, san32shift, true);
}

void set_xpems() {
  if (have_unpacked) pem_layout();
}

namespace {
// The rows of the private buffer of sectorial searches, one block; filled
// when a sector first takes them.
char *priv_rows_start = nullptr, *priv_rows_end = nullptr;
bool priv_rows_filled = false;
}  // namespace

void get_sectsch_priv_buf() {
  const int n = 2 * sectsch_priv_bufsize;
  sectsch_priv_buf = records<PackedNodeSets>(n);
  // The rows are only laid out here: a search that cuts no sector never
  // touches them, and their pages (megabytes on large data) then never take
  // memory; the first sector fills them as laying them out did.
  const uint64_t row_bytes = 4 * count_of(slacked_char_cells);
  priv_rows_start = priv_rows_end = losegis();
  priv_rows_filled = false;
  for (int i = 0; i < n; ++i) {
    PackedNodeSets& p = sectsch_priv_buf[i];
    p.row[ROW_DOWN] = static_cast<uint32_t*>(loram(row_bytes));
    p.row[ROW_BRANCH] = static_cast<uint32_t*>(loram(row_bytes));
    p.row[ROW_UNION] = static_cast<uint32_t*>(loram(row_bytes));
    p.row[ROW_FINAL] = static_cast<uint32_t*>(loram(row_bytes));
    if (have_asymmetric) p.row[ROW_ASYM] = static_cast<uint32_t*>(loram(row_bytes));
  }
  priv_rows_end = losegis();
  if (dopiwe) {
    secsch_bupiste_out = zints(slacked_totnc);
    secsch_bupiste_all = zints(slacked_totnc);
  }
}

PackedNodeSets* ready_sectsch_priv_buf() {
  if (!priv_rows_filled && priv_rows_end > priv_rows_start)
    std::memset(priv_rows_start, 0xff, static_cast<size_t>(priv_rows_end - priv_rows_start));
  priv_rows_filled = true;
  return sectsch_priv_buf;
}
