// The loaded dataset: its globals, the layout of everything sized by it
// (datamem), the memory estimate printed before it is laid out (datasize),
// how it is discarded (wipe_dataset, xwipe) and the small helpers shared by
// every matrix reader.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "core/core.h"
#include "data/data.h"
#include "data/data_private.h"

DataSet data_set;  // the data set: its sizes, taxa, characters, names, matrix rows, character settings and groups
unsigned datatag = 0, datonlytag = 0, cnamestag = 0;
int celldim = 2;
uint32_t MISSING = 0xffff;
uint64_t INAPPSET = 0x7fff;
int maxstate = 16;
uint8_t* taxisperm = nullptr;
int datisperm = 0;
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
char** blockname = nullptr;

int reading_a_new_data_set = 0;
int istripledot = 0;
int allow_shrinkings = 1;
int nexshrink = 0;

void name_data_set(const std::string& name) { dataname = name; }
DataTags data_tags() { return {datatag, datonlytag, cnamestag}; }
void restore_data_tags(const DataTags& tags) {
  datatag = tags.data;
  datonlytag = tags.datonly;
  cnamestag = tags.cnames;
}
void clear_character_names_tag() { cnamestag = 0; }
void set_block_count(int blocks) { nblocks = blocks; }
int active_block = 0;
void set_active_block(int block) { active_block = block; }
void set_cell_format(int type, int cell_bytes) {
  data_type = type;
  celldim = cell_bytes;
  maxstate = 8 * cell_bytes;
}
void set_data_type(int type) { data_type = type; }
int generated_data_type() { return data_type == 2 || data_type == 4 ? data_type : 1; }
Keep<int> keep_data_type(int type) { return Keep<int>(data_type, type); }

Keep<uint8_t> keep_continuous_flag(int c, int on) {
  static uint8_t no_character = 0;
  const bool exists = data_set.charcodes && c >= 0 && c < data_set.nc;
  return Keep<uint8_t>(exists ? data_set.charcodes[c].continuous : no_character, exists ? on : no_character);
}
void set_types_read(int types) { types_read = types; }
Keep<int> keep_types_read(int types) { return Keep<int>(types_read, types); }
void allow_clade_shrinking(bool on) {
  if (on) {
    if (!allow_shrinkings) allow_shrinkings = 2;
  } else {
    allow_shrinkings = data_set.have_some_shrinks = nexshrink = 0;
  }
}
void clear_clade_shrinks() {
  for (int k = 0; k < nt; ++k) tshrink[k].defined = tshrink[k].shown = 0;
  data_set.have_some_shrinks = nexshrink = 0;
}
void set_next_shrink(int record) { nexshrink = record; }
int take_next_shrink() {
  if (nexshrink >= nt) nexshrink = 0;
  return nexshrink++;
}

TaxaInForce keep_taxa_in_force(int taxa) {
  if (taxa < 0) return {Keep<int>(data_set.nt), Keep<int>(data_set.nodz)};
  return {Keep<int>(data_set.nt, taxa), Keep<int>(data_set.nodz, 2 * taxa - 1)};
}
TaxaInForce keep_taxa_in_force(int taxa, int slots) {
  return {Keep<int>(data_set.nt, taxa), Keep<int>(data_set.nodz, slots)};
}
Keep<int> keep_root_node(int node) { return Keep<int>(data_set.root, node); }
void set_data_dimensions(int taxa, int characters) {
  data_set.nt = taxa;
  data_set.nc = characters;
}
void size_trees_for_taxa() {
  data_set.nodz = 2 * nt - 1;
  data_set.root = 2 * nt - 2;
}
Keep<int> keep_taxon_count(int taxa) { return Keep<int>(data_set.nt, taxa); }
Keep<int> keep_character_count(int characters) { return Keep<int>(data_set.nc, characters); }
Keep<char**> keep_taxname(char** names) { return Keep<char**>(data_set.taxname, names); }
void derived_values_out_of_date() { data_set.ccodetag = 0; }
void derived_values_up_to_date() { data_set.ccodetag = 1; }
void clear_character_kinds() {
  data_set.have_sankoff = 0;
  data_set.num_continuous_chars = 0;
}
void count_character_kind(int c) {
  const CharCode& cc = charcodes[c];
  if (cc.sankoff) data_set.have_sankoff = 1;
  if (cc.continuous && cc.active) data_set.num_continuous_chars = c + 1;
}
void set_outgroup(int taxon) { outgroup = taxon; }
void use_taxon_names(int on) { usetaxnames = on; }

void shift_name_tables(ptrdiff_t d, bool states_inside, bool blocks_inside) {
  auto shifted = [d](auto* p) { return reinterpret_cast<decltype(p)>(reinterpret_cast<char*>(p) + d); };
  data_set.charnames = shifted(charnames);
  if (states_inside) data_set.statenames = shifted(statenames);
  if (blocks_inside) blockname = shifted(blockname);
}

Keep<int> keep_have_some_shrinks(int value) { return Keep<int>(data_set.have_some_shrinks, value); }
void recount_shrinks() {
  data_set.have_some_shrinks = 0;
  for (int k = 0; k < nt; ++k)
    if (tshrink[k].defined && tshrink[k].shown) ++data_set.have_some_shrinks;
}

void place_group_words(uint32_t* taxa_words, uint32_t* character_words) {
  data_set.taxgroup = taxa_words;
  data_set.chargroup = character_words;
}

namespace {

uint64_t count_of(int n) { return n > 0 ? static_cast<uint64_t>(n) : 0; }

// How far a reader has come with a new data set that it has not finished:
// its dimensions are declared, or its arrays are laid out in the arena too.
enum class Unfinished { No, Declared, LaidOut };
Unfinished unfinished = Unfinished::No;

uint64_t round8(uint64_t n) { return sat_add(n, 7) & ~uint64_t{7}; }

// The largest arrays that datamem takes, as it takes them: the rows of
// cells, the cost tables and the clade-shrinking sets (nt sets of nt bits,
// the one part that grows with the square of the taxa). What it takes in
// all is never less.
uint64_t layout_floor() {
  const uint64_t t = count_of(nt), c = count_of(nc);
  uint64_t floor = sat_mul(t, round8(sat_mul(c, count_of(celldim))));
  if (data_needs.sankoff_allowed()) {
    const uint64_t m = count_of(maxstate);
    floor = sat_add(floor, sat_mul(2 * c, round8(sat_mul(sat_mul(m, m), sizeof(int32_t)))));
  }
  if (allow_shrinkings) {
    const uint64_t set = round8(sat_mul((t + 31) / 32, sizeof(uint32_t))), name = round8(count_of(Namesize));
    floor = sat_add(floor, sat_mul(t, sat_add(set, name)));
  }
  return floor;
}

}  // namespace

// Takes the typo-matching matrix again, locked, when matching is on and its
// level went with a released lock.
void retake_typo_matrix(bool typos_on) {
  if (typos_on) relock_typo_matrix();
}

void datamem() {
  // A data set that cannot fit is refused before any of it is written.
  if (layout_floor() > vailram()) ramerr();
  if (unfinished == Unfinished::Declared) unfinished = Unfinished::LaidOut;
  on_data_layout_start.run();
  data_set.have_sankoff = 0;
  blocks_were_named = 0;

  data_set.charcodes = loram_of<CharCode>(count_of(nc));
  data_set.oldccodes = loram_of<CharCode>(count_of(nc));
  for (int i = 0; i < nc; ++i) {
    new (&charcodes[i]) CharCode();
    new (&oldccodes[i]) CharCode();
  }

  data_set.taxgroupname = reinterpret_cast<char**>(zloray(32, Namesize, 1));
  data_set.chargroupname = reinterpret_cast<char**>(zloray(32, Namesize, 1));

  if (data_needs.sankoff_allowed())
    for (int i = 0; i < nc; ++i) {
      charcodes[i].contmax = charcodes[i].contmin = -1.0;
      charcodes[i].auxsteps = 0.0;
      charcodes[i].costs = reinterpret_cast<int32_t**>(zloray(maxstate, maxstate, sizeof(int32_t)));
      oldccodes[i].costs = reinterpret_cast<int32_t**>(zloray(maxstate, maxstate, sizeof(int32_t)));
    }

  data_set.matrix = zloram_of<uint16_t*>(count_of(nodz));
  data_set.matrix1 = zloram_of<uint8_t*>(count_of(nodz));
  data_set.matrix4 = zloram_of<uint32_t*>(count_of(nodz));
  const uint64_t rowbytes = sat_mul(count_of(nc), count_of(celldim));
  for (int t = nt - 1; t >= 0; --t) {
    void* row = loram(rowbytes);
    matrix[t] = static_cast<uint16_t*>(row);
    matrix1[t] = static_cast<uint8_t*>(row);
    matrix4[t] = static_cast<uint32_t*>(row);
  }

  data_set.taxname = zloram_of<char*>(count_of(nodz) + 1);
  for (int t = nt - 1; t >= 0; --t) taxname[t] = static_cast<char*>(zloram(count_of(Namesize)));

  data_set.taxact = static_cast<uint8_t*>(zloram(count_of(nodz)));
  taxisperm = static_cast<uint8_t*>(zloram(count_of(nodz)));
  datisperm = 0;
  data_set.ladd = zloram_of<int>(count_of(nodz));

  if (allow_shrinkings) {
    allow_shrinkings = 1;
    data_set.tshrink = loram_of<CladeShrink>(count_of(nt));
    const uint64_t words = (count_of(nt) + 31) / 32;
    for (int i = 0; i < nt; ++i) {
      new (&tshrink[i]) CladeShrink();
      tshrink[i].taxa = zloram_of<uint32_t>(words);
      tshrink[i].name = static_cast<char*>(zloram(count_of(Namesize)));
    }
  }

  on_data_laid_out.run();
  reading_a_new_data_set = 0;
  reset_taxname_reset();
}

DataSet swap_data_set(const DataSet& next) { return std::exchange(data_set, next); }

void reset_data_records() {
  data_set = DataSet{};
  weighting_switches = WeightingSwitches{};
}

void lay_out_stored_settings() {
  data_set.oldccodes = loram_of<CharCode>(count_of(nc));
  for (int i = 0; i < nc; ++i) {
    new (&oldccodes[i]) CharCode(charcodes[i]);
    oldccodes[i].costs = nullptr;
    if (!charcodes[i].costs) continue;
    oldccodes[i].costs = reinterpret_cast<int32_t**>(zloray(maxstate, maxstate, sizeof(int32_t)));
    for (int a = 0; a < maxstate; ++a)
      std::memcpy(oldccodes[i].costs[a], charcodes[i].costs[a], sizeof(int32_t) * count_of(maxstate));
  }
}

namespace {

// The memory estimate of a data set of the current nt, nc, nodz, celldim
// and maxstate.
uint64_t data_estimate() {
  const uint64_t n = count_of(Namesize), c = count_of(nc), z = count_of(nodz), t = count_of(nt), w = count_of(celldim);
  uint64_t e = 512;
  const uint64_t tags = count_of(data_needs.tag_text_size());
  for (uint64_t part : {sat_mul(96, n), sat_mul(112, c), sat_mul(24, z), sat_mul(77, z), sat_mul(tags, z),
                        sat_mul(8, t), sat_mul(n, t), sat_mul(sat_mul(16, n), z), sat_mul(sat_mul(t, c), w)})
    e = sat_add(e, part);
  if (data_needs.sankoff_allowed()) {
    const uint64_t m = count_of(maxstate);
    e = sat_add(e, sat_mul(8, c));
    e = sat_add(e, sat_mul(sat_mul(4 * m, m), c));
  }
  e = e / 4 * 5;
  if (const int links = data_kind(CharKind::links).allowed(); links > 0) {
    const uint64_t x = count_of(links);
    const uint64_t b = sat_mul(sat_mul(sat_mul(8, c), x), w);
    for (uint64_t part : {sat_mul(16, c), sat_mul(sat_mul(12, c), x), sat_mul(8, b), sat_mul(w, b)})
      e = sat_add(e, part);
  }
  if (ram_x_proportion > 0) {
    const double scaled = static_cast<double>(e) * ram_x_proportion;
    e = scaled >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(scaled);
  }
  return e;
}

// A data set of the current dimensions that needs more than the machine can
// ever give (estimate bytes, or the layout's floor if more) is refused.
void refuse_beyond_machine(uint64_t estimate) {
  const uint64_t need = std::max(estimate, layout_floor()), most = most_ram();
  if (need > most)
    errmsg("A matrix of", nc, "characters and", nt, "taxa needs", mbytes_text(need), "- more than the",
           mbytes_text(most), "this machine can give");
}

}  // namespace

uint64_t datasize() {
  const uint64_t e = data_estimate();
  joinem("Matrix (", intvert(nc), "x", intvert(nt), ", ", intvert(maxstate), " states). ");
  joinem("Memory required for data: ");
  writembytes(e, 1);
  if (ram_x_proportion > 0) {
    joinem(fmt("N.B.: allocating no less than %.2f of expected RAM", ram_x_proportion));
    newln();
  }
  return e;
}

void refuse_data_beyond_machine(int taxa, int characters) {
  const Keep<int> kept_taxa(data_set.nt, taxa), kept_characters(data_set.nc, characters);
  const Keep<int> kept_nodes(data_set.nodz, 2 * taxa - 1), kept_root(data_set.root, 2 * taxa - 2);
  refuse_beyond_machine(data_estimate());
}

void erase_data() {
  if (datonlytag) wipe_dataset();
}

void wipe_dataset() {
  // The typo matrix may lie above the data; if it goes with them it is taken again.
  const bool typos_on = admit_typos != 0;
  on_data_erased.run();
  // A tag that no longer names its level (the arena was made anew) releases
  // nothing, but the data set still goes.
  wipetag_held(&datonlytag);
  datonlytag = datatag = cnamestag = 0;
  data_set.ccodetag = 0;
  actlandnc = 0;
  nblocks = 0;
  // Names, groups and scales lived in the released memory.
  blockname = nullptr;
  data_set.charnames = nullptr;
  data_set.statenames = nullptr;
  data_set.cont_scale_back = nullptr;
  data_set.taxgroup = data_set.chargroup = nullptr;
  data_set.taxgroupname = data_set.chargroupname = nullptr;
  retake_typo_matrix(typos_on);
}

void discard_data_set() {
  if (datonlytag) wipe_dataset();
  data_set.nt = data_set.nc = data_set.nodz = data_set.root = 0;
}

void forget_unfinished_data_set() {
  if (datatag || unfinished == Unfinished::No) return;
  // Marked forgotten first, and the counts cleared even when taking the typo
  // matrix again ends in an error: the data set is gone either way.
  const bool wipe = datonlytag || unfinished == Unfinished::LaidOut;
  unfinished = Unfinished::No;
  const auto no_counts = [] { data_set.nt = data_set.nc = data_set.nodz = data_set.root = 0; };
  try {
    if (wipe) wipe_dataset();
  } catch (const XolError&) {
    no_counts();
    throw;
  }
  no_counts();
}

void xwipecom() {
  if (!datatag) return;
  warnem("Data from:\n\n      ", dataname, "\n\nwill be erased from memory");
  discard_data_set();
}

void checkalpha(int symbol, int taxon, int character) {
  switch (symbol) {
    case '?':
    case '*':
    case '[':
    case ']':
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
    case 1:
      return matrix1[node][c];
    case 4:
      return matrix4[node][c];
    default:
      return matrix[node][c];
  }
}

void set_node_row_cell(int node, int c, uint32_t value) {
  switch (celldim) {
    case 1:
      matrix1[node][c] = static_cast<uint8_t>(value);
      break;
    case 4:
      matrix4[node][c] = value;
      break;
    default:
      matrix[node][c] = static_cast<uint16_t>(value);
      break;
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

namespace {
template <class Cell>
void set_row_from(int taxon, const Cell* cells) {
  if (!matrix || taxon < 0 || taxon >= nt || !matrix[taxon]) return;
  switch (celldim) {
    case 1:
      std::transform(cells, cells + nc, matrix1[taxon], [](Cell v) { return static_cast<uint8_t>(v); });
      break;
    case 4:
      std::transform(cells, cells + nc, matrix4[taxon], [](Cell v) { return static_cast<uint32_t>(v); });
      break;
    default:
      std::transform(cells, cells + nc, matrix[taxon], [](Cell v) { return static_cast<uint16_t>(v); });
      break;
  }
}
}  // namespace

void set_matrix_row(int taxon, const uint32_t* cells) { set_row_from(taxon, cells); }
void set_matrix_row(int taxon, const uint16_t* cells) { set_row_from(taxon, cells); }
void set_matrix_row(int taxon, const uint8_t* cells) { set_row_from(taxon, cells); }

void make_landmark_character(int c) {
  CharCode& cc = charcodes[c];
  cc.datatype = 16;
  cc.additive = 1;
  cc.sankoff = 0;
}

void set_read_defaults(int type) {
  ancstates = matrix[0];
  ancstates1 = matrix1[0];
  ancstates4 = matrix4[0];
  blockname = nullptr;
  data_set.statenames = nullptr;
  data_set.charnames = nullptr;
  data_set.cont_scale_back = nullptr;
  for (int i = 0; i < nc; ++i) {
    CharCode& cc = charcodes[i];
    cc.weight = 1;
    cc.internal = 0;
    cc.additive = cc.sankoff = cc.cstree = cc.ancestral = cc.continuous = cc.autosank = cc.permuted = 0;
    cc.usermin = 0;
    cc.former_costs = -1;
    cc.former_sankoff = 0;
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
  data_set.ccodetag = 0;
  set_charcodes();
  // The settings read with the data become the stored ones (store_ccode asks
  // for the character records, not for a loaded data set, so that an error
  // here leaves the data set as not loaded).
  store_ccode();
  outgroup = 0;
  set_ancstates_ptrs();
  lockram(&datonlytag);
  // Every taxon and character group of a new data set is named "Group_%i".
  data_set.taxgroupdef = data_set.chargroupdef = 0;
  for (int g = 0; g < 32; ++g) {
    std::snprintf(taxgroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
    std::snprintf(chargroupname[g], static_cast<size_t>(Namesize), "Group_%i", g);
  }
  on_data_read.run();
  lockram(&datatag);
  unfinished = Unfinished::No;
  retake_typo_matrix(typos_on);
}

void start_new_data_set() {
  unfinished = Unfinished::Declared;
  nexshrink = data_set.have_some_shrinks = data_set.num_continuous_chars = 0;
  on_new_data_set.run();
}

int generating_from_tree = 0;

uint64_t size_arena_for_data() {
  size_trees_for_taxa();
  const uint64_t estimate = datasize();
  // A data set that needs more than the machine can ever give is refused
  // before the arena is touched.
  refuse_beyond_machine(estimate);
  const uint64_t floor = layout_floor(), most = most_ram();
  const uint64_t wanted = std::min(sat_mul(4, estimate), most);
  if (iamslave || !autoset_ram || wanted <= vailram()) return estimate;
  // Data generated on a tree of the old data set are made in the arena as it is.
  if (generating_from_tree)
    myerr(
        "Too much RAM needed for generating data from existing tree...\nYou must read initial dataset allocating %u "
        "MBytes or more...",
        static_cast<unsigned>(sat_mul(4, estimate) / 1000000 + 1));
  // An arena that could not hold the layout is not made at all.
  if (floor > wanted) ramerr();
  ram_autoreset(wanted);
  return estimate;
}

void lay_out_data_set() {
  size_arena_for_data();
  datamem_for_new_data_set();
}

void datamem_for_new_data_set() {
  reading_a_new_data_set = 1;
  datamem();
  reading_a_new_data_set = 0;
}
