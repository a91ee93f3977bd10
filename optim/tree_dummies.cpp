// Trees as dummy characters: the groups of a reference tree coded as binary
// characters (1 inside the group, 0 outside, missing for left-out taxa) and
// scored on other trees with the bit-parallel down pass of the light
// packing, 16 groups per word. From their steps come the distortion
// coefficient (the retention index of the reference tree's dummies on
// another tree) and the symmetric coefficient of two trees.
#include "optim/tree_dummies.h"

#include <new>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "optim/optim.h"
#include "optim/packing.h"
#include "trees/trees.h"

uint32_t** dpsets = nullptr;
uint32_t** dpunions = nullptr;
int dpwords = 0;
int dpnchars = 0;
int* dpfieldchar = nullptr;
int* dpfieldsteps = nullptr;
uint32_t* dpslices = nullptr;
int dpmaxsteps = 0;
CharCode* dummy_charcodes = nullptr;
int isteomax = 0;

void set_isteomax(bool from_taxa) { isteomax = from_taxa ? 1 : 0; }

namespace {

constexpr int DUMMY_TYPE = 1;
constexpr uint32_t OUTSIDE = 1;  // bit 0 of a field: state 0
constexpr uint32_t INSIDE = 2;   // bit 1 of a field: state 1

// The light packing and data view, replaced by the dummies for one pass and
// put back on every way out, an error inside the pass included.
struct DummyView {
  Keep<uint32_t**> sets{lpsets, dpsets};
  Keep<uint32_t**> unions{lpunions, dpunions};
  Keep<uint32_t*> slices{lpslices, dpslices};
  Keep<int*> fieldchar{lpfieldchar, dpfieldchar};
  Keep<int*> fieldsteps{lpfieldsteps, dpfieldsteps};
  Keep<int> words2{lpwords2, dpwords};
  Keep<int> words4{lpwords4, 0};
  Keep<int> words8{lpwords8, 0};
  Keep<int> words32{lpwords32, 0};
  Keep<int> nfields{lpnfields, dpnchars};
  Keep<int> used2{lpused2, dpnchars};
  Keep<int> used{lpused, 16 * dpwords};
  Keep<int> used8{lpused8, 16 * dpwords};
  // The dummies' own characters: unweighted, none continuous, and no landmark
  // configurations (the landmark taxon check does not apply).
  ForeignCharacters characters = keep_foreign_characters(dpnchars, dummy_charcodes);
  // Nor are they linked characters or landmarks to the passes: every kind of
  // character answers as none.
  Keep<std::array<OptimKind, char_kinds>> optional{optim_kinds, std::array<OptimKind, char_kinds>{}};
};

// The current dummy set, kept around the symmetric coefficient (which builds
// its own sets above the caller's), and the low arena it builds them in.
struct DummyPackScope {
  ArenaMark scratch;
  Keep<uint32_t**> sets{dpsets};
  Keep<uint32_t**> unions{dpunions};
  Keep<int> words{dpwords};
  Keep<int> chars{dpnchars};
  Keep<int*> fieldchar{dpfieldchar};
  Keep<int*> fieldsteps{dpfieldsteps};
  Keep<uint32_t*> slices{dpslices};
  Keep<int> maxsteps{dpmaxsteps};
  Keep<CharCode*> records{dummy_charcodes};
};

void set_field(uint32_t* row, int field, uint32_t code) {
  const int shift = 2 * (field % 16);
  uint32_t& word = row[field / 16];
  word = (word & ~(3u << shift)) | code << shift;
}

// Steps of the dummies on tree, root in state 0, a dummy without steps
// counting one (the pass and the last two steps of both coefficients).
double dummy_steps(const int* tree) {
  if (!dpnchars || !dpsets) return 0;
  {
    DummyView view;
    packdownpass(const_cast<int*>(tree));
  }
  return ricost_at_root();
}

[[noreturn]] void no_homoplasy_possible() {
  errmsg("Tree coefficient undefined: the groups of the reference tree cannot show homoplasy");
}

}  // namespace

void tree_2_dummies(const int* tree, const unsigned char* excluded) {
  const int nodes = tree[nt];
  const int words = (nodes - nt + 15) / 16;
  dpsets = static_cast<uint32_t**>(zloram(static_cast<uint64_t>(nodz) * sizeof(uint32_t*)));
  lp_lay_out_rows(dpsets, 0, nodz, words, 0);
  for (int i = 0; i < nt; ++i)
    for (int w = 0; w < words; ++w) dpsets[i][w] = 0xFFFFFFFFu;
  dummy_charcodes = new (loram(static_cast<uint64_t>(nodes - nt + 1) * sizeof(CharCode))) CharCode[nodes - nt + 1];

  // Included taxa below each internal node.
  auto included = [&](int t) { return tree[t] && !(excluded && excluded[t]); };
  std::vector<int> below(nodz, 0);
  int all = 0;
  for (int t = nt - 1; t >= 0; --t) {
    if (!included(t)) continue;
    ++all;
    for (int v = tree[t]; v != nt; v = tree[v]) ++below[v];
    ++below[nt];
  }
  // Every group that differs from its parent's becomes a dummy; included
  // taxa start outside all of them.
  std::vector<int> dummy_of(nodz, -1);
  int d = 0;
  for (int j = nt + 1; j < nodes; ++j) {
    if (below[j] == below[tree[j]]) continue;
    dummy_of[j] = d;
    CharCode& rec = dummy_charcodes[d];
    rec.weight = 1;
    rec.packed = 1;
    rec.datatype = DUMMY_TYPE;
    rec.continuous = 0;
    rec.active = 1;
    rec.changed = 0;
    ++d;
  }
  dpnchars = d;
  dpwords = (d + 15) / 16;
  const uint32_t spare = d % 16 ? 0xFFFFFFFFu << 2 * (d % 16) : 0;
  for (int t = 0; t < nt; ++t) {
    if (!included(t)) continue;
    for (int w = 0; w < dpwords; ++w) dpsets[t][w] = 0x55555555u;  // every field outside
    if (spare) dpsets[t][dpwords - 1] |= spare;
    for (int v = tree[t]; v != nt; v = tree[v])
      if (dummy_of[v] >= 0) set_field(dpsets[t], dummy_of[v], INSIDE);
  }
  dpmaxsteps = 0;
  for (int j = nt + 1; j < nodes; ++j) {
    if (dummy_of[j] < 0) continue;
    const int inside = below[j], outside = all - below[j];
    dpmaxsteps += outside + 1 < inside ? outside + 1 : inside;
  }

  // Field tables cover the spare fields of the last word too (character 0, no steps).
  const int fields = 16 * (dpwords > 0 ? dpwords : 1);
  dpfieldsteps = zloram_of<int>(static_cast<uint64_t>(fields));
  dpfieldchar = zloram_of<int>(static_cast<uint64_t>(fields));
  for (int f = 0; f < d; ++f) dpfieldchar[f] = f;
  dpslices = lp_lay_out_slices();
  dpunions = static_cast<uint32_t**>(zloram(static_cast<uint64_t>(nodz + 1) * sizeof(uint32_t*)));
  lp_lay_out_rows(dpunions, nt, nodz + 1, dpwords, 0);
}

double ricost_at_root() {
  double sum = 0;
  for (int f = 0; f < dpnchars; ++f) {
    int steps = dpfieldsteps[f];
    if (!(dpsets[nt][f / 16] >> (2 * (f % 16)) & OUTSIDE)) ++steps;
    sum += steps ? steps : 1;
  }
  return sum;
}

double one_sym_coeff(const int* tree) { return dummy_steps(tree); }

double calculate_discoeff(const int* tree) {
  if (dpmaxsteps == dpnchars) no_homoplasy_possible();
  const double s = dummy_steps(tree);
  return (dpmaxsteps - s) / (dpmaxsteps - dpnchars);
}

double calculate_sym_coeff(const int* first, const int* second, const unsigned char* excluded) {
  DummyPackScope scope;
  tree_2_dummies(first, excluded);
  const double a = dpmaxsteps;
  const int p = dpnchars;
  const double b = one_sym_coeff(second);
  tree_2_dummies(second, excluded);
  const int q = dpnchars;
  double c;
  if (isteomax) {
    const int m = terminals_in(first);
    const int most = m < 4 ? 3 : m * m / 4 + 1;
    dpmaxsteps = most;
    c = 2.0 * most;
  } else {
    c = dpmaxsteps + a;
  }
  if (c == p + q) no_homoplasy_possible();
  const double e = one_sym_coeff(first);
  return (c - (e + b)) / (c - (q + p));
}
