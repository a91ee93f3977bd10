// The layout of the combined dataset (which column holds which dataset's
// character), the small operations every step of the comparison shares, and
// the two ways the comparison talks: commands run on its own behalf and
// lines printed for the user while everything else is silenced.
#include <string>

#include "compare/compare.h"
#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"
#include "trees/trees.h"

// Columns run: continuous of the first dataset, continuous of the second, the rest of the first,
// the rest of the second. With firstnc 10, firstcont 3 and seccont 2, character 3 of the first
// dataset moves to column 5.
int ortucura(int i) {
  if (totcont && i >= firstcont) return i + seccont;
  return i;
}

int curtoora(int w) {
  if (totcont && w >= firstcont) return w - seccont;
  return w;
}

// With the same numbers, character 1 of the second dataset is column 3 + 1 = 4 and character 2 is
// column 10 + 2 = 12.
int ortucurb(int k) {
  if (totcont && k < seccont) return firstcont + k;
  return firstnc + k;
}

// Valid only for columns of the second dataset; curtoora likewise expects one of the first.
int curtoorb(int w) {
  if (totcont && w < totcont) return w - firstcont;
  return w - firstnc;
}

int isfromfirst(int column) {
  if (!totcont) return column < firstnc;
  return column < firstcont || (column >= totcont && column < firstnc + seccont);
}

int isfromsecond(int column) { return !isfromfirst(column); }

namespace {

bool bit_is_set(const std::vector<uint32_t>& set, int t) {
  const size_t word = static_cast<size_t>(t) / 32;
  return t >= 0 && word < set.size() && (set[word] >> (t % 32)) & 1;
}

}  // namespace

int tax_from_one_matrix(int taxon) {
  if (bit_is_set(taxuniquetoa, taxon)) return 1;
  if (bit_is_set(taxuniquetob, taxon)) return 2;
  return 0;
}

// Each range includes its start and excludes its end, so neighbours share a bound and an empty
// range has both equal.
void set_layout_ranges() {
  DatasetComparison& r = dcomp_run;
  const int all = r.firstnc + r.secnc;
  if (!r.totcont) {
    r.contnita = r.contenda = r.contnitb = r.contendb = 0;
    r.discnita = 0;
    r.discenda = r.discnitb = r.firstnc;
    r.discendb = all;
    return;
  }
  r.contnita = 0;
  r.contenda = r.contnitb = r.firstcont;
  r.contendb = r.discnita = r.totcont;
  r.discenda = r.discnitb = r.firstnc + r.seccont;
  r.discendb = all;
}

void report(const std::string& text) {
  const Keep<unsigned char> loud = keep_silent(ussilent);
  const Keep<unsigned char> lines = keep_tmpsilent(0);
  joinem(text);
}

void chk_if_sank_chars() {
  for (int c = 0; c < nc; ++c) {
    CharCode& code = charcodes[c];
    if (!code.sankoff) continue;
    // Inactive Sankoff characters are converted as well, but without a warning.
    if (code.active && !dcomp_run.warned_sank_chars) {
      dcomp_run.warned_sank_chars = 1;
      const Keep<unsigned char> loud = keep_silent(ussilent);
      const Keep<unsigned char> lines = keep_tmpsilent(0);
      warnem(
          "Sankoff characters in matrix combination/comparison not yet implemented.\nSankoff characters will be "
          "converted to non-additive");
    }
    code.sankoff = 0;
    code.additive = 0;
    code.changed = 1;
  }
}

void skiptread() {
  // Quotes are ignored so that a quote mark in the skipped text cannot hide the closing ";".
  const Keep<int> quotes = keep_ignore_quotes(1);
  for (int c = gtch(); c != ';' && c != EOF && c != 0; c = gtch()) {
  }
}

void fake_a_tree(int k) {
  fullerr();
  int* tree = mem_tree[trees_in_mem];
  for (int n = 0; n < nodz; ++n) tree[n] = 0;
  // Each entry holds the node's ancestor. With nt 4, taxon 0 hangs from root 4, taxa 1 to 3 from
  // node 5, and node 5 from the root.
  tree[0] = nt;
  for (int t = 1; t < nt; ++t) tree[t] = nt + 1;
  tree[nt] = nt + 2;
  tree[nt + 1] = nt;
  take_next_tree_slot();
  dcomp_run.trees_are_fake |= k == 0 ? 1 : 2;
}

void wipepath(std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Only a three-letter extension goes: "dir/ab.tnt" becomes "ab", while "ab.nexus" and a bare
  // ".tnt" stay whole.
  if (name.size() >= 5 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
}

void getpathin(const std::string& path, std::string& dir) {
  const size_t slash = path.rfind('/');
  // The final slash is kept; a path without one leaves dir untouched.
  if (slash != std::string::npos) dir = path.substr(0, slash + 1);
}

void run_quietly(const std::string& text, bool loud) {
  const Keep<unsigned char> quiet = keep_tmpsilent(loud ? 0 : 1);
  // The joined text is a temporary that lives until the call returns.
  fake_cmd_loop_for_dcomp((text + NESTED_TEXT_END).c_str());
}
