// How many cells differ between the two datasets of a comparison: per pair of
// matched characters, per shared taxon, and, for the taxa that only one
// dataset has, how close each taxon the second dataset added comes to each
// taxon found only in the first (the same taxon under two names shows as a
// pair of mutual best matches).
#include <algorithm>
#include <string>
#include <vector>

#include "compare/dataset/dataset.h"
#include "core/core.h"
#include "data/data.h"

namespace {

// The taxon is marked in a bit set over taxa (an empty set marks none).
bool marked_in(const std::vector<uint32_t>& bits, int taxon) {
  const size_t word = static_cast<size_t>(taxon) / 32;
  return word < bits.size() && (bits[word] >> (taxon % 32)) & 1u;
}

bool unique_to_first(int taxon) { return marked_in(taxuniquetoa, taxon); }

// Continuous characters and landmark configurations are left out of the
// counts of scores.
bool discrete(int c) { return !charcodes[c].continuous && charcodes[c].datatype != 16; }

int partner_of(int c) { return c < static_cast<int>(chartochar.size()) ? chartochar[c] : -1; }

// Differences between two cells: counted when they differ, as a score
// difference when neither is missing.
struct CellCounts {
  int total = 0;
  int scores = 0;
  void add(uint32_t a, uint32_t b) {
    if (a == b) return;
    ++total;
    if (a != MISSING && b != MISSING) ++scores;
  }
};

std::string cut_name(const char* name, size_t n) {
  std::string s = name ? name : "";
  if (s.size() > n) s.resize(n);
  return s;
}

// Per pair of characters of the first dataset: the differing cells of the
// taxa both datasets have.
void per_character_table() {
  joinem(fmt("\n\nNumber of cell-scoring differences in %s\nand %s, per character:\n\n", nam1pt(), nam2pt()));
  joinem("  Character name                                    numbers   Total  Scores Missing/Not\n\n");
  for (int c = 0; c < nc; ++c) {
    const int p = partner_of(c);
    if (!isfromfirst(c) || !discrete(c) || p < 0) continue;
    joinem(fmt("  %-48s %4i-", shorcharnam(c), curtoora(c)));
    joinem(fmt("%-4i  ", curtoorb(p)));
    CellCounts n;
    for (int t = 0; t < firstax; ++t)
      if (!unique_to_first(t)) n.add(matrix_cell(t, c), matrix_cell(t, p));
    joinem(fmt("%4i ", n.total));
    joinem(fmt(" %4i %4i\n", n.scores, n.total - n.scores));
  }
}

// Per shared taxon: its differing cells over every paired character, each
// pair seen from both of its members.
void per_taxon_table() {
  joinem(fmt("\n\nNumber of cell-scoring differences in %s\nand %s, per taxon:\n\n", nam1pt(), nam2pt()));
  joinem("    Taxon                                               Total Scores Missing/Not\n\n");
  for (int t = 0; t < firstax; ++t) {
    if (unique_to_first(t)) continue;
    joinem(fmt("    %-50s  ", cut_name(taxname[t], 50)));
    CellCounts n;
    for (int c = 0; c < nc; ++c) {
      const int p = partner_of(c);
      if (p >= 0 && discrete(c)) n.add(matrix_cell(t, c), matrix_cell(t, p));
    }
    joinem(fmt("%5i ", n.total));
    joinem(fmt("%5i %5i\n", n.scores, n.total - n.scores));
  }
}

// Differences between taxon l in every paired character and taxon k in the
// character's partner; only the discrete characters when discrete_only.
CellCounts taxon_distance(int l, int k, bool discrete_only) {
  CellCounts n;
  for (int m = 0; m < nc; ++m) {
    const int p = partner_of(m);
    if (p < 0 || (discrete_only && !discrete(m))) continue;
    n.add(matrix_cell(l, m), matrix_cell(k, p));
  }
  return n;
}

// Taxa only in the first dataset against the taxa the second added: each
// one's closest partner, and the table of differences.
void closest_taxa_table() {
  std::vector<int> unique;
  for (int t = 0; t < firstax; ++t)
    if (unique_to_first(t)) unique.push_back(t);
  if (nt <= firstax || firstax <= 0 || unique.empty()) return;
  std::vector<int> best(nt, 100000000), partner(nt, -1);
  for (int k = firstax; k < nt; ++k)
    for (int l : unique) {
      const int d = taxon_distance(l, k, true).total;
      // Only a smaller distance replaces a best: ties keep the earlier candidate.
      if (d < best[l]) best[l] = d, partner[l] = k;
      if (d < best[k]) best[k] = d, partner[k] = l;
    }
  joinem("\n\nMinimum scoring differences, for unmatched taxa\n(total/actual scores; * = mutual best matches)\n\n");
  std::string bars;
  for (int l : unique) {
    joinem("       ", bars, fmt("%s\n", taxname[l]));
    bars += "  |       ";
  }
  joinem("       ", bars, "\n");
  for (int g = firstax; g < nt; ++g) {
    joinem("     ");
    for (int l : unique) {
      const CellCounts n = taxon_distance(l, g, false);
      if (partner[l] == g && partner[g] == l) {
        // The star takes the place of a leading blank.
        const char* lead = n.total <= 9 ? "  " : n.total <= 99 ? " " : "";
        joinem(lead, fmt("*%i/%-4i ", n.total, n.scores));
      } else {
        joinem(fmt("%4i/%-4i ", n.total, n.scores));
      }
    }
    joinem(fmt(" %s\n", taxname[g]));
  }
}

}  // namespace

std::string shorcharnam(int c) {
  const char* name = charnames && charnames[c] ? charnames[c] : "";
  return cut_name(name, std::string_view(name).size() <= 44 ? 44 : 45);
}

void extra_report_scoring_diffs() {
  if (!show_scoring_diffs) return;
  // The settings comparison that follows marks the state order afresh.
  std::fill(dcomp_run.stateseq_mark.begin(), dcomp_run.stateseq_mark.end(), 0);
  // The report goes to the outputs the user had open.
  const Keep<unsigned char> loud = keep_silent(ussilent);
  const Keep<unsigned char> now = keep_tmpsilent(0);
  per_character_table();
  per_taxon_table();
  closest_taxa_table();
  fbuf_flush();
}
