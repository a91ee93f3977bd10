// The loaded dataset: its globals, the layout of everything sized by it
// (datamem), the memory estimate printed before it is laid out (datasize),
// how it is discarded (wipe_dataset, xwipe) and the small helpers shared by
// every matrix reader.
#include "data/data.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "compare/compare.h"
#include "core/core.h"
#include "landmarks/landmarks.h"
#include "links/links.h"
#include "optim/optim.h"
#include "output/output.h"
#include "parallel/parallel.h"
#include "search/search.h"
#include "trees/trees.h"

int nt = 0, nc = 0, nodz = 0, root = 0;
unsigned datatag = 0, datonlytag = 0, cnamestag = 0;
int ccodetag = 0;
int celldim = 2;
uint32_t MISSING = 0xffff;
uint64_t INAPPSET = 0x7fff;
int maxstate = 16;
uint16_t** matrix = nullptr;
uint8_t** matrix1 = nullptr;
uint32_t** matrix4 = nullptr;
uint8_t* taxact = nullptr;
uint8_t* taxisperm = nullptr;
int datisperm = 0;
CharCode* charcodes = nullptr;
CharCode* oldccodes = nullptr;
std::string dataname;
int data_type = 1;
int types_read = 0;
uint16_t* ancstates = nullptr;
uint8_t* ancstates1 = nullptr;
uint32_t* ancstates4 = nullptr;
int nblocks = 0;
int outgroup = 0;
int usetaxnames = 0;
int hidden_chars = 0;
char** taxname = nullptr;
char** charnames = nullptr;
char*** statenames = nullptr;
char** blockname = nullptr;


int reading_a_new_data_set = 0;
int istripledot = 0;
int* ladd = nullptr;
CladeShrink* tshrink = nullptr;
int allow_shrinkings = 1;
int have_some_shrinks = 0, nexshrink = 0;
uint32_t *taxgroup = nullptr, *chargroup = nullptr;
char **taxgroupname = nullptr, **chargroupname = nullptr;

namespace {

uint64_t count_of(int n) { return n > 0 ? static_cast<uint64_t>(n) : 0; }

// nodz 32-bit entries, zeroed.
int* node_ints() { return zloram_of<int>(count_of(nodz)); }

// Sums and products of the estimate, saturating instead of wrapping.
uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t sat_mul(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

// True while the typo-matching matrix is held at its own lock level.
bool typo_matrix_locked() {
  return admit_typos >= 1 && admit_typos <= static_cast<unsigned>(numramlocks) &&
         ramlocks[admit_typos].tag == &admit_typos;
}

}  // namespace

// Takes the typo-matching matrix again, locked, when matching is on and its
// level went with a released lock.
void retake_typo_matrix(bool typos_on) {
  if (!typos_on || typo_matrix_locked()) return;
  admit_typos = 1;
  alloc_needwunsch_mem(26, 26);
  lockram(&admit_typos);
}

void datamem() {
  have_sankoff = 0;
  multik_is_on = 0;
  blocks_were_named = 0;
  have_vault = 0;
  set_parallel_mem();
  inappnucs = 0;
  have_xlinks = 0;
  n_comp_defd = 0;
  constree = nullptr;

  charcodes = loram_of<CharCode>(count_of(nc));
  oldccodes = loram_of<CharCode>(count_of(nc));
  for (int i = 0; i < nc; ++i) {
    new (&charcodes[i]) CharCode();
    new (&oldccodes[i]) CharCode();
  }

  if (!(iamslave && !reading_a_new_data_set)) {
    treegroupdef = static_cast<uint32_t*>(zloram(8 * count_of(treegroupcells)));
    treegroupname = reinterpret_cast<char**>(zloray(num_treegroups, Namesize, 1));
    reading_a_new_data_set = 0;
  }
  taxgroupname = reinterpret_cast<char**>(zloray(32, Namesize, 1));
  chargroupname = reinterpret_cast<char**>(zloray(32, Namesize, 1));

  if (allow_sankoff)
    for (int i = 0; i < nc; ++i) {
      charcodes[i].contmax = charcodes[i].contmin = -1.0;
      charcodes[i].auxsteps = 0.0;
      charcodes[i].costs = reinterpret_cast<int32_t**>(zloray(maxstate, maxstate, sizeof(int32_t)));
      oldccodes[i].costs = reinterpret_cast<int32_t**>(zloray(maxstate, maxstate, sizeof(int32_t)));
    }

  matrix = zloram_of<uint16_t*>(count_of(nodz));
  matrix1 = zloram_of<uint8_t*>(count_of(nodz));
  matrix4 = zloram_of<uint32_t*>(count_of(nodz));
  const uint64_t rowbytes = sat_mul(count_of(nc), count_of(celldim));
  for (int t = nt - 1; t >= 0; --t) {
    void* row = loram(rowbytes);
    matrix[t] = static_cast<uint16_t*>(row);
    matrix1[t] = static_cast<uint8_t*>(row);
    matrix4[t] = static_cast<uint32_t*>(row);
  }

  set_value_for_inapps_as_sankoff(0);

  taxname = zloram_of<char*>(count_of(nodz) + 1);
  undo_tree = reinterpret_cast<int**>(zloray(10, nodz, sizeof(int)));
  for (int t = nt - 1; t >= 0; --t) taxname[t] = static_cast<char*>(zloram(count_of(Namesize)));

  taxact = static_cast<uint8_t*>(zloram(count_of(nodz)));
  taxisperm = static_cast<uint8_t*>(zloram(count_of(nodz)));
  datisperm = 0;

  bufprvtree = node_ints();
  lef = zloram_of<int>(count_of(nodz) + 1);
  rig = zloram_of<int>(count_of(nodz) + 1);
  anx = node_ints();
  sis = node_ints();
  issupp = node_ints();
  nodfork = node_ints();
  waglist = node_ints();
  nodlist = node_ints();
  ladd = node_ints();
  htulist = node_ints();

  ref_steps = zloram_of<double>(count_of(nc));
  ref_fit = zloram_of<double>(count_of(nc));
  uninf_states = zloram_of<uint32_t>(count_of(nc));
  MarkedNod = static_cast<unsigned char*>(zloram(count_of(nodz)));
  avgtermvals = zloram_of<double>(count_of(nodz));

  if (allow_shrinkings) {
    allow_shrinkings = 1;
    tshrink = loram_of<CladeShrink>(count_of(nt));
    const uint64_t words = (count_of(nt) + 31) / 32;
    for (int i = 0; i < nt; ++i) {
      new (&tshrink[i]) CladeShrink();
      tshrink[i].taxa = zloram_of<uint32_t>(words);
      tshrink[i].name = static_cast<char*>(zloram(count_of(Namesize)));
    }
  }

  allocate_shrinkthenod();

  taxnum = node_ints();
  lineof = node_ints();
  doat = node_ints();
  drawat = zloram_of<int>(count_of(nt));
  branchlen = node_ints();
  tmpspace = node_ints();

  nodmsg = reinterpret_cast<char**>(zloray(nodz, 2LL * Namesize, 1));

  xpos = node_ints();
  ypos = node_ints();

  initmultvaltree();

  if (dopiwe) {
    const int entries = iamslave && slave_running_a_sector ? userdef_fit_size + 1 : nt * 3 / 4 + 1;
    userdef_fitf = zloram_of<double>(count_of(entries));
    multik_userk = loram_of<double>(count_of(nc));
    for (int i = 0; i < nc; ++i) multik_userk[i] = -1.0;
    xdopiwe_numsets = 0;
    xdopiwe_isinset_user = loram_of<int>(count_of(nc));
    for (int i = 0; i < nc; ++i) xdopiwe_isinset_user[i] = -1;
    xdopiwe_fixwt_user = static_cast<unsigned char*>(zloram(count_of(nc)));
    xdopiwe_setlist = loram_of<WeightingSet>(count_of(nc));
    for (int i = 0; i < nc; ++i) new (&xdopiwe_setlist[i]) WeightingSet();
  } else {
    xdopiwe_stat = 0;
    userdef_fitf = nullptr;
  }

  prepare_ss_recursive_mem();
  record_nodmsg_defaults();
  reset_taxname_reset();
}

uint64_t datasize() {
  const uint64_t n = count_of(Namesize), c = count_of(nc), z = count_of(nodz), t = count_of(nt),
                 w = count_of(celldim);
  uint64_t e = 512;
  for (uint64_t part : {sat_mul(96, n), sat_mul(112, c), sat_mul(24, z), sat_mul(77, z),
                        sat_mul(count_of(maxtxtsz), z), sat_mul(8, t), sat_mul(n, t), sat_mul(sat_mul(16, n), z),
                        sat_mul(sat_mul(t, c), w)})
    e = sat_add(e, part);
  if (allow_sankoff) {
    const uint64_t m = count_of(maxstate);
    e = sat_add(e, sat_mul(8, c));
    e = sat_add(e, sat_mul(sat_mul(4 * m, m), c));
  }
  e = e / 4 * 5;
  if (xlinks_allowed > 0) {
    const uint64_t x = count_of(xlinks_allowed);
    const uint64_t b = sat_mul(sat_mul(sat_mul(8, c), x), w);
    for (uint64_t part : {sat_mul(16, c), sat_mul(sat_mul(12, c), x), sat_mul(8, b), sat_mul(w, b)})
      e = sat_add(e, part);
  }
  if (ram_x_proportion > 0) {
    const double scaled = static_cast<double>(e) * ram_x_proportion;
    e = scaled >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(scaled);
  }
  joinem("Matrix (", intvert(nc), "x", intvert(nt), ", ", intvert(maxstate), " states). ");
  joinem("Memory required for data: ");
  writembytes(e, 1);
  if (ram_x_proportion > 0) {
    joinem(fmt("N.B.: allocating no less than %.2f of expected RAM", ram_x_proportion));
    newln();
  }
  return e;
}

void erase_data() {
  if (datonlytag) wipe_dataset();
}

void wipe_dataset() {
  xunlink(0);
  taxonomic_outgroup = -1;
  automate_taxonomic_rooting = 0;
  have_vault = 0;
  erase_landmatrix();
  // The typo matrix may lie above the data; if it goes with them it is taken again.
  const bool typos_on = admit_typos != 0;
  wipetag(&opttag);
  wipetag(&schtag);
  wipetag(&datonlytag);
  txtdatin = 0;
  datonlytag = datatag = 0;
  nextautotreegroup = 0;
  schtag = sanktag = packtag = consttag = cnamestag = opttag = 0;
  ccodetag = 0;
  totlands = landnc = actlandnc = 0;
  trees_in_mem = 0;
  nblocks = 0;
  // Names and scales lived in the released memory.
  blockname = nullptr;
  charnames = nullptr;
  statenames = nullptr;
  cont_scale_back = nullptr;
  if (treefile) {
    if (tsavemode) {
      std::fputs((";\n\n" + treefile_header()).c_str(), treefile);
    } else {
      joinem("Closing ", treefilename, " (with ", intvert(saved_trees), " trees saved)\n");
      std::fclose(treefile);
      treefile = nullptr;
    }
    saved_trees = 0;
  }
  retake_typo_matrix(typos_on);
}

void xwipecom() {
  if (!datatag) return;
  warnem("Data from:\n\n      ", dataname, "\n\nwill be erased from memory");
  if (datonlytag) wipe_dataset();
}

void checkalpha(int symbol, int taxon, int character) {
  switch (symbol) {
    case '?': case '*': case '[': case ']':
      return;
    case '-':
      if (data_type != 2 && data_type != 4) return;
      break;
    default:
      break;
  }
  CharCode& cc = charcodes[character];
  const bool digit = symbol >= '0' && symbol <= '9';
  if (!cc.datatype) {
    cc.datatype = static_cast<uint8_t>(digit ? 1 : data_type);
    types_read |= cc.datatype;
    return;
  }
  if (cc.datatype == 1 && !digit)
    errmsg("Taxon", taxname[taxon], "- ch.", character, "was alphanumeric for previous taxa!");
  if (cc.datatype != 1 && digit)
    errmsg("Taxon", taxname[taxon], "- ch.", character, "was non-alphanumeric for previous taxa!");
}

int name_lengther(const char* name) {
  istripledot = 0;
  int cut = -1, dots = 0, underscores = 0, i = 0;
  for (; name[i]; ++i) {
    dots = name[i] == '.' ? dots + 1 : 0;
    underscores = name[i] == '_' ? underscores + 1 : 0;
    if (dots == 3 && !istripledot) {
      istripledot = 1;
      if (cut < 0) cut = i - 2;
    }
    if (underscores == 4 && cut < 0) cut = i - 3;
  }
  last_cut_value_is = cut < 0 ? i : cut;
  return i;
}

uint32_t is_it_an_ok_state(int symbol, int taxon, int character) {
  const uint32_t set = symbol >= 0 && symbol < 257 ? tmpmask[symbol] : 0;
  if (!set && symbol != ']') {
    // The end of the input inside a bracket: the matrix was cut short.
    if (symbol < 0 || (symbol == ';' && curproc->ended))
      errmsg("Unexpected end of file (possibly missing \"procedure/;\")");
    myerr("Unexpected state reading char. %i for taxon %s: %c\n", character, taxname[taxon],
          symbol >= 0 ? symbol : ' ');
  }
  return set;
}

void set_ancstates_ptrs() {
  if (!matrix || outgroup < 0 || outgroup >= nt) return;
  ancstates = matrix[outgroup];
  ancstates1 = matrix1[outgroup];
  ancstates4 = matrix4[outgroup];
}

uint32_t node_row_cell(int node, int c) {
  switch (celldim) {
    case 1: return matrix1[node][c];
    case 4: return matrix4[node][c];
    default: return matrix[node][c];
  }
}

void set_node_row_cell(int node, int c, uint32_t value) {
  switch (celldim) {
    case 1: matrix1[node][c] = static_cast<uint8_t>(value); break;
    case 4: matrix4[node][c] = value; break;
    default: matrix[node][c] = static_cast<uint16_t>(value); break;
  }
}

uint32_t matrix_cell(int taxon, int c) {
  if (!matrix || taxon < 0 || taxon >= nt || c < 0 || c >= nc || !matrix[taxon]) return MISSING;
  return node_row_cell(taxon, c);
}

void set_matrix_cell(int taxon, int c, uint32_t value) {
  if (!matrix || taxon < 0 || taxon >= nt || c < 0 || c >= nc || !matrix[taxon]) return;
  set_node_row_cell(taxon, c, value);
}

void set_read_defaults(int type) {
  ancstates = matrix[0];
  ancstates1 = matrix1[0];
  ancstates4 = matrix4[0];
  blockname = nullptr;
  statenames = nullptr;
  charnames = nullptr;
  cont_scale_back = nullptr;
  for (int i = 0; i < nc; ++i) {
    CharCode& cc = charcodes[i];
    cc.weight = 1;
    cc.internal = 0;
    cc.additive = cc.sankoff = cc.cstree = cc.ancestral = cc.continuous = cc.autosank = cc.permuted = 0;
    cc.usermin = 0;
    cc.readmark = 1;
    cc.active = 1;
    cc.changed = 1;
    cc.datatype = static_cast<uint8_t>(type);
    cc.shared_states = 0;
    cc.block = 0;
    for (CharCode* rec : {&charcodes[i], &oldccodes[i]})
      if (rec->costs)
        for (int a = 0; a < maxstate; ++a)
          for (int b = 0; b < maxstate; ++b) rec->costs[a][b] = a == b ? 0 : 1;
  }
}

void finish_data_read(bool typos_on) {
  set_taxonomy(0);
  ccodetag = 0;
  set_charcodes();
  datatag = 1;
  store_ccode();
  datatag = 0;
  outgroup = 0;
  set_ancstates_ptrs();
  realntax = realnt = ntax = nt;
  lockram(&datonlytag);
  // Every taxon and character group of a new data set is named "Group_%i".
  taxgroupdef = chargroupdef = 0;
  for (int g = 0; g < 32; ++g) {
    std::snprintf(taxgroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
    std::snprintf(chargroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
  }
  lay_out_tree_buffer();
  lockram(&datatag);
  defined_ref = 0;
  ban_userdef_weighting_func();
  initialize_autoset();
  init_clustersize();
  retake_typo_matrix(typos_on);
}

void release_typo_matrix() {
  if (admit_typos >= 1 && admit_typos <= static_cast<unsigned>(numramlocks) && ramlocks[admit_typos].tag == &admit_typos)
    wipetag(&admit_typos);
  admit_typos = 1;
  admit_inner_typos = 2;
}

void lay_out_data_set() {
  nodz = 2 * nt - 1;
  root = 2 * nt - 2;
  const uint64_t estimate = datasize();
  const uint64_t wanted = estimate > UINT64_MAX / 4 ? UINT64_MAX : 4 * estimate;
  if (!iamslave && autoset_ram && wanted > vailram()) ram_autoreset(wanted);
  reading_a_new_data_set = 1;
  datamem();
  reading_a_new_data_set = 0;
}
